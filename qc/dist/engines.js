'use strict';
// `engines list|install|cancel|remove`. Downloadable builds (chromium, webkit, firefox) are told
// by the browsers folder and three job files each in engine-jobs/: <id>.json (the last install,
// cancel or removal), <id>.metadata (what an install left) and <id>.probe.json (the last probe).
// The application fingerprints these nine files and refreshes its list when they change, so they
// are rewritten only when their content changes. Built-in engines are asked through the provider
// program's `status` verb. This build cannot download browsers: an install fails with
// "download_unavailable" unless a test scenario scripts it, and the list then says so
// ("downloads": {"available": false, "message": …}).

const fs = require('fs');
const path = require('path');
const { DataFolder, writeJSONFile, readJSONFile } = require('./datafolder');
const { QCError, Exit, usageError, invalidArgument } = require('./errors');
const { encode, decode, isObject } = require('./json');
const { isAlive } = require('./proc');
const { builtInEngineIDs, providerEntry, runProvider } = require('./providers');
const scenario = require('./scenario');

const installableEngineIDs = ['chromium', 'webkit', 'firefox'];

const engineNames = {
    chromium: 'Chromium',
    webkit: 'WebKit',
    firefox: 'Firefox',
    'system-webkit': 'Safari (System WebKit)',
    'ios-simulator': 'Safari (iOS Simulator)',
    'android-emulator': 'Chrome (Android Emulator)',
};

const renders = { chromium: ['blink'], webkit: ['webkit'], firefox: ['gecko'] };

const statusTimeoutMs = 10000;
const completeMarker = 'INSTALLATION_COMPLETE';

function engineName(id) {
    return engineNames[id] || id;
}

function requireInstallable(id) {
    if (id === undefined)
        throw usageError('usage: lumora-qc engines install|cancel|remove <chromium|webkit|firefox> --json');
    if (!installableEngineIDs.includes(id))
        throw invalidArgument(`"${id}" is not an engine that can be installed; choose chromium, webkit or firefox.`, 'unknown_engine');
}

class EngineJobs {
    constructor(dataFolder) {
        this.data = dataFolder;
    }

    file(id, suffix) {
        return this.data.path('engine-jobs', `${id}.${suffix}`);
    }

    read(id, suffix = 'json') {
        const value = readJSONFile(this.file(id, suffix));
        return isObject(value) ? value : {};
    }

    // Rewrites a job file only when its content changes, so that a listing never looks like news.
    write(id, suffix, value) {
        this.data.ensure('engine-jobs');
        const file = this.file(id, suffix);
        let current;
        try {
            current = fs.readFileSync(file, 'utf8');
        } catch {
            current = undefined;
        }
        if (current === encode(value, true) + '\n')
            return;
        writeJSONFile(file, value);
    }

    remove(id, suffix) {
        fs.rmSync(this.file(id, suffix), { force: true });
    }

    cancelRequested(id) {
        return fs.existsSync(this.file(id, 'cancel'));
    }

    browserFolder(id) {
        return path.join(this.data.browsersFolder(), id);
    }

    // An install counts as running while its job says so and the process that wrote it lives.
    runningInstall(id) {
        const job = this.read(id);
        return job.status === 'installing' && isAlive(job.pid) && job.pid !== process.pid ? job : undefined;
    }
}

function folderSize(folder) {
    let total = 0;
    let entries;
    try {
        entries = fs.readdirSync(folder, { withFileTypes: true });
    } catch {
        return 0;
    }
    for (const entry of entries) {
        const full = path.join(folder, entry.name);
        if (entry.isDirectory())
            total += folderSize(full);
        else if (entry.isFile())
            total += fs.statSync(full).size;
    }
    return total;
}

function isFile(file) {
    try {
        return fs.lstatSync(file).isFile();
    } catch {
        return false;
    }
}

function isDirectory(folder) {
    try {
        return fs.lstatSync(folder).isDirectory();
    } catch {
        return false;
    }
}

// MARK: Listing

function downloadableEntry(jobs, id, refresh) {
    const job = jobs.read(id);
    const metadata = jobs.read(id, 'metadata');
    const folder = jobs.browserFolder(id);
    const entry = { id, name: engineName(id), kind: 'download', renders: renders[id] };
    const installed = isFile(path.join(folder, completeMarker));
    if (job.status === 'installing' && isAlive(job.pid)) {
        Object.assign(entry, { status: 'installing', available: false, progress: isObject(job.progress) ? job.progress : {} });
    } else if (installed) {
        Object.assign(entry, { status: 'installed', available: true, installed_size_bytes: folderSize(folder) });
        if (typeof metadata.version === 'string')
            entry.version = metadata.version;
    } else if (isDirectory(folder)) {
        Object.assign(entry, { status: 'damaged', available: false, message: `The ${engineName(id)} build in the browsers folder is incomplete.` });
    } else if (job.status === 'failed' || job.status === 'installing') {
        const message = job.status === 'failed' && isObject(job.error) && typeof job.error.message === 'string'
            ? job.error.message : 'The install stopped before it finished.';
        Object.assign(entry, { status: 'failed', available: false, error: { message }, message });
    } else {
        Object.assign(entry, { status: 'not_installed', available: false });
    }
    if (Number.isFinite(metadata.download_size_bytes))
        entry.download_size_bytes = metadata.download_size_bytes;
    const probe = { available: entry.available, status: entry.status };
    if (refresh || !isFile(jobs.file(id, 'probe.json')))
        jobs.write(id, 'probe.json', probe);
    return entry;
}

async function builtInEntry(dataFolder, id) {
    const provider = providerEntry(dataFolder, id);
    const entry = { id, name: engineName(id), kind: 'built-in' };
    if (!provider)
        return Object.assign(entry, { available: false, status: 'missing', message: `No ${id} provider is registered in providers.json.` });
    Object.assign(entry, { renders: provider.renders, fidelity: provider.fidelity });
    const result = await runProvider(provider, 'status', { timeoutMs: statusTimeoutMs });
    if (result.launchError)
        return Object.assign(entry, { available: false, status: 'error', message: `The provider could not start: ${result.launchError.message}` });
    if (result.timedOut)
        return Object.assign(entry, { available: false, status: 'error', message: 'The provider did not answer within 10 seconds.' });
    if (!result.record)
        return Object.assign(entry, { available: false, status: 'error', message: `The provider gave no status (exit ${result.exitCode}).` });
    const record = result.record;
    const available = record.available === true;
    Object.assign(entry, { available, status: available ? 'available' : typeof record.status === 'string' ? record.status : 'unavailable', details: record });
    for (const key of ['version', 'notes', 'message']) {
        if (typeof record[key] === 'string')
            entry[key] = record[key];
    }
    return entry;
}

const downloadsUnavailable = 'This build of the QC engine cannot download browser engines.';

// Whether an install can happen at all: in this build only one that a test scenario scripts.
function downloadsAvailable() {
    return installableEngineIDs.some((id) => scenario.scripts(['engines', 'install', id, '--json']));
}

// The list; "downloads" says when no engine can be downloaded at all, so that the application
// offers no install that could only fail.
async function listEngines(dataFolder, refresh) {
    const jobs = new EngineJobs(dataFolder);
    const downloadable = installableEngineIDs.map((id) => downloadableEntry(jobs, id, refresh));
    const builtIn = await Promise.all(['system-webkit', 'ios-simulator', 'android-emulator'].map((id) => builtInEntry(dataFolder, id)));
    const list = { engines: [...downloadable, ...builtIn] };
    if (!downloadsAvailable())
        list.downloads = { available: false, message: downloadsUnavailable };
    return list;
}

// MARK: Install, cancel, remove

function lastErrorMessage(lines) {
    for (let i = lines.length - 1; i >= 0; i--) {
        const value = decode(lines[i]);
        if (!isObject(value))
            continue;
        if ((value.phase === 'failed' || value.phase === 'error') && typeof value.message === 'string')
            return value.message;
        if (isObject(value.error) && typeof value.error.message === 'string')
            return value.error.message;
    }
    return undefined;
}

async function install(dataFolder, id, rule, out) {
    requireInstallable(id);
    const jobs = new EngineJobs(dataFolder);
    if (jobs.runningInstall(id))
        throw new QCError('install_running', `${engineName(id)} is already being installed.`);
    jobs.remove(id, 'cancel');
    const started = new Date().toISOString();
    if (!rule) {
        const message = downloadsUnavailable;
        jobs.write(id, 'json', { id, status: 'failed', started, error: { code: 'download_unavailable', message }, message });
        throw new QCError('download_unavailable', message);
    }

    scenario.applyProcessRules(rule);
    jobs.write(id, 'json', { id, status: 'installing', pid: process.pid, started, progress: {} });
    await scenario.writeItems(process.stderr, scenario.outputItems(rule.stderr), rule);
    const written = [];
    const cancelled = async () => {
        jobs.remove(id, 'cancel');
        fs.rmSync(jobs.browserFolder(id), { recursive: true, force: true });
        jobs.write(id, 'json', { id, status: 'cancelled', started });
        out.write(encode({ phase: 'cancelled' }) + '\n');
        return Exit.failure;
    };
    const finished = await scenario.writeItems(out, scenario.outputItems(rule.stdout), rule, (item) => {
        if (jobs.cancelRequested(id))
            return false;
        written.push(item.text);
        const progress = decode(item.text);
        if (isObject(progress))
            jobs.write(id, 'json', { id, status: 'installing', pid: process.pid, started, progress });
        return true;
    });
    if (!finished || jobs.cancelRequested(id))
        return cancelled();

    const exitCode = Number.isInteger(rule.exit) ? rule.exit : 0;
    if (exitCode === 0) {
        const folder = jobs.browserFolder(id);
        fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
        writeJSONFile(path.join(folder, completeMarker), { id, installed: new Date().toISOString() });
        jobs.write(id, 'metadata', { id, version: 'scripted', installed_size_bytes: folderSize(folder) });
        jobs.write(id, 'json', { id, status: 'installed', started });
    } else {
        const message = lastErrorMessage(written) || `The ${engineName(id)} install failed.`;
        jobs.write(id, 'json', { id, status: 'failed', started, error: { message }, message });
    }
    if (rule.hang === true)
        await scenario.hangForever();
    return exitCode;
}

function cancel(dataFolder, id) {
    requireInstallable(id);
    const jobs = new EngineJobs(dataFolder);
    if (!jobs.runningInstall(id))
        throw new QCError('not_installing', `No install of ${engineName(id)} is running.`);
    dataFolder.ensure('engine-jobs');
    writeJSONFile(jobs.file(id, 'cancel'), { id, requested: new Date().toISOString() });
    return Exit.ok;
}

function remove(dataFolder, id) {
    requireInstallable(id);
    const jobs = new EngineJobs(dataFolder);
    if (jobs.runningInstall(id))
        throw new QCError('install_running', `${engineName(id)} is being installed; cancel the install first.`);
    fs.rmSync(jobs.browserFolder(id), { recursive: true, force: true });
    jobs.remove(id, 'metadata');
    jobs.write(id, 'probe.json', { available: false, status: 'not_installed' });
    jobs.write(id, 'json', { id, status: 'removed' });
    return Exit.ok;
}

// `engines …` with the arguments after "engines".
async function enginesCommand(args, { rule, out = process.stdout } = {}) {
    const [verb, ...rest] = args;
    const flags = rest.filter((word) => word.startsWith('--'));
    const words = rest.filter((word) => !word.startsWith('--'));
    const allowed = verb === 'list' ? ['--json', '--refresh'] : ['--json'];
    const unknown = flags.find((flag) => !allowed.includes(flag));
    if (unknown !== undefined)
        throw usageError(`unknown option ${unknown} for engines ${verb || ''}`.trim());
    const dataFolder = new DataFolder();
    switch (verb) {
    case 'list':
        if (words.length)
            throw usageError('usage: lumora-qc engines list --json [--refresh]');
        out.write(encode(await listEngines(dataFolder, flags.includes('--refresh'))) + '\n');
        return Exit.ok;
    case 'install':
    case 'cancel':
    case 'remove':
        if (words.length > 1)
            throw usageError(`usage: lumora-qc engines ${verb} <engine> --json`);
        if (verb === 'install')
            return install(dataFolder, words[0], rule, out);
        return verb === 'cancel' ? cancel(dataFolder, words[0]) : remove(dataFolder, words[0]);
    default:
        throw usageError('usage: lumora-qc engines list|install|cancel|remove …');
    }
}

module.exports = { enginesCommand, listEngines, engineName, installableEngineIDs, builtInEngineIDs };
