'use strict';
// `run <url> --devices … --browsers … --themes … --orientations … --toolbar … --engine … --json
// [--profile P]`: one QC run. The address must be an absolute http(s) URL without credentials
// (loopback only in test runs); it is checked before anything is written. The run gets its own
// folder runs/<YYYYMMDD-HHMMSS-xxxx>/ (UTC) with log.jsonl, report.json and the same report for
// people in report.md; every target (one per device, browser, theme and orientation) is rendered
// through the provider program and checked.
// Progress goes to standard error as "QC <target id>: rendering" and "QC <target id>: checking";
// the result is one line {"run_id","url","targets"} on standard output.

const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { DataFolder, writeJSONFile, writeFileAtomic } = require('./datafolder');
const { Exit, usageError, invalidArgument } = require('./errors');
const { encode, decode, isObject } = require('./json');
const { providerEntry, runProvider, launchProblem } = require('./providers');
const catalogue = require('./catalogue');
const { checkTarget, worst } = require('./checks');
const { engineName } = require('./engines');
const { parseSolid, solidPNG } = require('./png');
const scenario = require('./scenario');
const { reportMarkdown } = require('./reportmd');

const engines = ['auto', 'system-webkit', 'real-mobile', 'ios-simulator', 'android-emulator', 'chromium', 'webkit', 'firefox'];
const themes = ['light', 'dark'];
const orientations = ['portrait', 'landscape'];
const toolbars = ['expanded', 'collapsed'];
const identifier = /^[a-z0-9][a-z0-9._-]{0,63}$/;
const collectorPath = path.join(catalogue.runtimeRoot, 'collector.js');

const defaults = Object.freeze({
    devices: ['iphone-17'], browsers: ['safari-ios'], themes: ['light'], orientations: ['portrait'],
    toolbar: 'expanded', engine: 'auto',
});

// MARK: Arguments

// The loopback hosts of test runs, the same three the provider program and the panes accept:
// exactly 127.0.0.1, localhost and [::1]. The hostname is the URL parser's, so other spellings of
// these addresses (2130706433, 0x7f.1, [0:0::1]) arrive here already in this form, and the
// address handed on to the provider is written the same way.
const loopbackHosts = new Set(['127.0.0.1', 'localhost', '[::1]']);

function isLoopbackHost(hostname) {
    return loopbackHosts.has(hostname.toLowerCase());
}

// The page address of a run: only an absolute http or https URL without user name or password,
// and only a loopback one in test runs. Never an option, never a file.
function checkAddress(text, env = process.env) {
    const invalid = () => invalidArgument('Only http and https URLs can be checked.', 'invalid_url');
    if (typeof text !== 'string' || !/^https?:\/\//i.test(text) || /[\s\u0000-\u001f\u007f]/.test(text))
        throw invalid();
    let url;
    try {
        url = new URL(text);
    } catch {
        throw invalid();
    }
    if (!url.hostname)
        throw invalid();
    if (url.username || url.password)
        throw invalidArgument("URLs containing credentials are not accepted. Use the website's sign-in flow.");
    if (env.LUMORA_TEST_RUN === '1' && !isLoopbackHost(url.hostname))
        throw invalidArgument('QA runs require a loopback fixture URL.', 'loopback_required');
    return url.href;
}

function listOption(name, value, allowed) {
    const items = value.split(',').map((item) => item.trim()).filter((item) => item !== '');
    if (!items.length)
        throw invalidArgument(`${name} needs at least one value.`);
    for (const item of items) {
        const valid = allowed ? allowed.includes(item) : identifier.test(item);
        if (!valid)
            throw invalidArgument(`"${item}" is not a valid value of ${name}.`);
    }
    return [...new Set(items)];
}

function parseProfile(text) {
    const profile = decode(text);
    const bad = () => invalidArgument('--profile must be a JSON object describing the pane.');
    if (!isObject(profile))
        throw bad();
    for (const key of ['os', 'version', 'layout', 'posture', 'navigationMode']) {
        if (profile[key] !== undefined && typeof profile[key] !== 'string')
            throw bad();
    }
    if (profile.tabCount !== undefined && !(Number.isInteger(profile.tabCount) && profile.tabCount >= 0 && profile.tabCount <= 1000))
        throw bad();
    return profile;
}

const usage = 'usage: lumora-qc run <url> [--devices D,…] [--browsers B,…] [--themes light,dark] '
    + '[--orientations portrait,landscape] [--toolbar expanded|collapsed] [--engine E] [--profile JSON] --json';

// The options of a run from the words after "run".
function parseRunArguments(words, env = process.env) {
    if (!words.length)
        throw usageError(usage);
    const options = { ...defaults, url: checkAddress(words[0], env), profile: undefined };
    const valued = {
        '--devices': (v) => { options.devices = listOption('--devices', v); },
        '--browsers': (v) => { options.browsers = listOption('--browsers', v); },
        '--themes': (v) => { options.themes = listOption('--themes', v, themes); },
        '--orientations': (v) => { options.orientations = listOption('--orientations', v, orientations); },
        '--toolbar': (v) => { options.toolbar = listOption('--toolbar', v, toolbars)[0]; },
        '--engine': (v) => {
            if (!engines.includes(v))
                throw invalidArgument(`"${v}" is not an engine; choose one of ${engines.join(', ')}.`, 'unknown_engine');
            options.engine = v;
        },
        '--profile': (v) => { options.profile = parseProfile(v); },
    };
    for (let i = 1; i < words.length; i++) {
        const word = words[i];
        if (word === '--json')
            continue;
        if (!Object.prototype.hasOwnProperty.call(valued, word))
            throw usageError(`unknown argument ${word}; ${usage}`);
        if (i + 1 >= words.length)
            throw usageError(`${word} needs a value; ${usage}`);
        valued[word](words[++i]);
    }
    return options;
}

// MARK: The run folder

function newRunID(now = new Date()) {
    const two = (n) => String(n).padStart(2, '0');
    const stamp = `${now.getUTCFullYear()}${two(now.getUTCMonth() + 1)}${two(now.getUTCDate())}-`
        + `${two(now.getUTCHours())}${two(now.getUTCMinutes())}${two(now.getUTCSeconds())}`;
    const alphabet = 'abcdefghijklmnopqrstuvwxyz0123456789';
    const suffix = [...crypto.randomBytes(4)].map((byte) => alphabet[byte % alphabet.length]).join('');
    return `${stamp}-${suffix}`;
}

function makeRunFolder(dataFolder) {
    const runs = dataFolder.ensure('runs');
    for (;;) {
        const id = newRunID();
        const folder = path.join(runs, id);
        try {
            fs.mkdirSync(folder, { mode: 0o700 });
            return { id, folder };
        } catch (error) {
            if (error.code !== 'EEXIST')
                throw error;
        }
    }
}

class RunLog {
    constructor(file) {
        this.file = file;
    }

    append(fields) {
        fs.appendFileSync(this.file, encode({ time: new Date().toISOString(), ...fields }) + '\n', { mode: 0o600 });
    }
}

// The outcome of a run: an "error" target outranks every check status.
function outcomeOf(targets) {
    const statuses = targets.map((target) => (isObject(target) && typeof target.status === 'string' ? target.status : ''));
    if (statuses.includes('error'))
        return 'error';
    return worst(statuses.filter((status) => ['pass', 'warn', 'fail'].includes(status)));
}

// MARK: Rendering

function errorTarget(target, code, message) {
    return { ...target, status: 'error', error: { code, message } };
}

function renderJob(target, resolved, options, settings, outDir, id) {
    const device = catalogue.device(target.device);
    const job = {
        target: {
            id, device: target.device, browser: target.browser, theme: target.theme, orientation: target.orientation,
            toolbar: target.toolbar, keyboard: false,
            family: typeof device.family === 'string' ? device.family : '',
            os: typeof device.os === 'string' ? device.os : '',
        },
        resolved, url: target.url, outDir, blockAnalytics: settings.blockAnalytics,
        timeoutMs: settings.navigationTimeoutMs, chrome: true,
    };
    if (options.profile && Number.isInteger(options.profile.tabCount))
        job.target.tabCount = options.profile.tabCount;
    return job;
}

// One provider render. Resolves to {entry, record} or {error: {code, message}}.
async function renderThrough(providerID, job, dataFolder, settings) {
    const entry = providerEntry(dataFolder, providerID);
    if (!entry)
        return { error: { code: 'engine_launch_failed', message: `No ${providerID} provider is registered in providers.json.` } };
    const problem = launchProblem(entry);
    if (problem)
        return { error: { code: 'engine_launch_failed', message: `The ${providerID} provider cannot start: ${problem}.` } };
    const limitMs = settings.navigationTimeoutMs + 30000;
    const result = await runProvider(entry, 'render', {
        input: JSON.stringify(job), timeoutMs: limitMs, env: { ...process.env, LUMORA_QC_COLLECTOR: collectorPath },
    });
    if (result.launchError)
        return { error: { code: 'engine_launch_failed', message: `The ${providerID} provider could not start: ${result.launchError.message}` } };
    if (result.timedOut)
        return { error: { code: 'provider_timeout', message: `The ${providerID} provider did not finish within ${Math.round(limitMs / 1000)} s.` } };
    const record = result.record;
    if (!record) {
        const detail = result.stderr.trim().split('\n').pop();
        return { error: { code: 'engine_launch_failed', message: `The ${providerID} provider ended without a result (exit ${result.exitCode ?? result.signal})${detail ? `: ${detail}` : ''}.` } };
    }
    const error = isObject(record.error) ? record.error : undefined;
    if (error && !String(error.code || '').startsWith('http_'))
        return { error: { code: typeof error.code === 'string' && error.code ? error.code : 'provider_failed', message: String(error.message || 'The provider failed.') } };
    return { entry, record };
}

function strings(value) {
    return Array.isArray(value) ? value.filter((item) => typeof item === 'string') : [];
}

// The target as the system-WebKit render and the checks leave it.
function renderedTarget(target, entry, record, resolved) {
    const collected = isObject(record.collected) ? record.collected : undefined;
    const out = {
        ...target,
        engine: entry.id,
        engine_fidelity: entry.fidelity || 'real-engine',
        screenshot: typeof record.screenshot === 'string' ? record.screenshot : '',
        screenshot_with_chrome: typeof record.nativeChromeScreenshot === 'string' ? record.nativeChromeScreenshot : '',
        final_url: typeof record.finalUrl === 'string' ? record.finalUrl : target.url,
        http_status: Number.isInteger(record.httpStatus) ? record.httpStatus : null,
        load_ms: Number.isFinite(record.loadMs) ? record.loadMs : null,
        console: Array.isArray(record.console) ? record.console : [],
        failed_requests: Array.isArray(record.failedRequests) ? record.failedRequests : [],
        analytics_blocked_requests: Number.isFinite(record.analyticsBlockedRequests) ? record.analyticsBlockedRequests : 0,
        fidelity_notes: strings(record.fidelityNotes),
        checks: [],
        status: 'pass',
    };
    if (typeof record.chromeUnderlayScreenshot === 'string')
        out.chrome_underlay_screenshot = record.chromeUnderlayScreenshot;
    if (!collected)
        return out;
    out.collected = collected;
    const metrics = isObject(collected.metrics) ? collected.metrics : undefined;
    const viewport = isObject(resolved.viewport) ? resolved.viewport : {};
    out.viewport = {
        page: metrics ? { width: metrics.innerWidth, height: metrics.innerHeight, devicePixelRatio: metrics.devicePixelRatio } : null,
        device: viewport[target.toolbar === 'collapsed' ? 'large' : 'current'] || null,
    };
    const selection = isObject(resolved.selection) ? resolved.selection : {};
    const lensTarget = {
        browser: target.browser, browser_version: String(selection.version || ''), browser_version_label: target.browser_version_label,
        os: String(catalogue.device(target.device).os || ''), device: target.device, navigationMode: String(selection.navigationMode || ''),
    };
    const { checks, status } = checkTarget({ record, collected, resolved, target, lensTarget });
    out.checks = checks;
    out.status = status;
    if (isObject(record.error)) {
        out.error = record.error;
        out.status = worst([status, 'fail']);
    }
    return out;
}

function realDeviceProvider(deviceID) {
    const os = catalogue.device(deviceID).os;
    if (os === 'ios' || os === 'ipados')
        return 'ios-simulator';
    if (os === 'android')
        return 'android-emulator';
    return undefined;
}

// A picture from a real-device provider: no page data, so the target is captured, not checked.
function pictureTarget(target, entry, record) {
    return {
        ...target, engine: entry.id, engine_fidelity: entry.fidelity || 'real-mobile', status: 'pass', checks: [],
        screenshot: typeof record.screenshot === 'string' ? record.screenshot : '',
        screenshot_with_chrome: typeof record.nativeChromeScreenshot === 'string' ? record.nativeChromeScreenshot : '',
        fidelity_notes: strings(record.fidelityNotes),
    };
}

async function renderTarget(target, options, context) {
    const { dataFolder, settings, folder } = context;
    const engine = options.engine;
    if (['chromium', 'webkit', 'firefox'].includes(engine))
        return errorTarget(target, 'engine_unavailable', `${engineName(engine)} rendering is not available in this build of the QC engine.`);
    const direct = engine === 'ios-simulator' || engine === 'android-emulator';
    const first = direct ? engine : 'system-webkit';
    if (!providerEntry(dataFolder, first))
        return errorTarget(target, 'engine_launch_failed', `No ${first} provider is registered in providers.json.`);

    const resolution = await catalogue.resolvePane(target, options.profile || {});
    if (resolution.error)
        return errorTarget(target, resolution.error.code, resolution.error.message);
    const resolved = resolution.resolved;
    target.browser_version_label = catalogue.browserVersionLabel(resolved);

    if (direct) {
        const job = { ...renderJob(target, resolved, options, settings, folder, target.id), blockAnalytics: false };
        const picture = await renderThrough(engine, job, dataFolder, settings);
        return picture.error ? errorTarget(target, picture.error.code, picture.error.message) : pictureTarget(target, picture.entry, picture.record);
    }

    const rendered = await renderThrough('system-webkit', renderJob(target, resolved, options, settings, folder, target.id), dataFolder, settings);
    if (rendered.error)
        return errorTarget(target, rendered.error.code, rendered.error.message);
    const result = renderedTarget(target, rendered.entry, rendered.record, resolved);
    if (engine !== 'real-mobile')
        return result;

    // Real device software adds its own picture of the page beside the checked render.
    const real = realDeviceProvider(target.device);
    if (!real) {
        result.fidelity_notes.push('No real device software exists for this device; the system WebKit render is shown.');
        return result;
    }
    const job = { ...renderJob(target, resolved, options, settings, folder, `${target.id}--real`), blockAnalytics: false };
    const picture = await renderThrough(real, job, dataFolder, settings);
    if (picture.error) {
        result.fidelity_notes.push(`The ${real} picture is unavailable: ${picture.error.message}`);
        result.real_device_error = picture.error;
        return result;
    }
    result.engine = real;
    result.engine_fidelity = picture.entry.fidelity || 'real-mobile';
    result.layout_screenshot = result.screenshot_with_chrome || result.screenshot;
    result.screenshot_with_chrome = typeof picture.record.screenshot === 'string' ? picture.record.screenshot : '';
    result.fidelity_notes.push(...strings(picture.record.fidelityNotes));
    return result;
}

// Canned targets of a scenario; "solid:RRGGBB:WxH" screenshots become real PNG files.
function cannedTarget(canned, index, folder) {
    const target = isObject(canned) ? { ...canned } : {};
    const base = typeof target.id === 'string' && /^[A-Za-z0-9._-]+$/.test(target.id) && !/^\.+$/.test(target.id) ? target.id : `target-${index}`;
    const files = { screenshot: '.png', screenshot_with_chrome: '.native-chrome.png', viewport_screenshot: '.viewport.png' };
    for (const [key, suffix] of Object.entries(files)) {
        const solid = parseSolid(target[key]);
        if (!solid)
            continue;
        const file = path.join(folder, base + suffix);
        writeFileAtomic(file, solidPNG(solid.width, solid.height, solid.rgb));
        target[key] = file;
    }
    return target;
}

// MARK: A run

function quirkTitles() {
    const quirks = Array.isArray(catalogue.catalogue().quirks) ? catalogue.catalogue().quirks : [];
    return new Map(quirks.filter((quirk) => isObject(quirk) && typeof quirk.id === 'string' && typeof quirk.title === 'string')
        .map((quirk) => [quirk.id, quirk.title]));
}

function plannedTargets(options) {
    const targets = [];
    for (const device of options.devices) {
        for (const browser of options.browsers) {
            for (const theme of options.themes) {
                for (const orientation of options.orientations) {
                    targets.push({
                        id: `${device}--${browser}--${theme}--${orientation}`, device, browser, theme, orientation,
                        toolbar: options.toolbar, url: options.url, engine: options.engine === 'auto' ? 'system-webkit' : options.engine,
                        engine_fidelity: '', screenshot: '', screenshot_with_chrome: '', fidelity_notes: [], checks: [],
                    });
                }
            }
        }
    }
    return targets;
}

// Runs QC for the options. `progress(text)` receives the "QC …" lines; `tool` names the agent tool
// that asked for the run. Resolves to the result {run_id, url, targets}.
async function runQC(options, { rule, tool, progress = () => {}, dataFolder = new DataFolder() } = {}) {
    const settings = dataFolder.settings();
    const planned = plannedTargets(options);
    if (planned.length > settings.maxTargets)
        throw invalidArgument(`A run may have at most ${settings.maxTargets} targets; this one has ${planned.length}.`, 'too_many_targets');
    const { id, folder } = makeRunFolder(dataFolder);
    const log = new RunLog(path.join(folder, 'log.jsonl'));
    log.append({ event: 'start', run_id: id, url: options.url, engine: options.engine, tool, targets: planned.map((t) => t.id) });

    const targets = [];
    try {
        if (rule && Array.isArray(rule.targets)) {
            for (let i = 0; i < rule.targets.length; i++) {
                if (i > 0 && scenario.delayOf(rule))
                    await scenario.sleep(scenario.delayOf(rule));
                const target = cannedTarget(rule.targets[i], i, folder);
                const label = typeof target.id === 'string' ? target.id : `target-${i}`;
                progress(`QC ${label}: rendering`);
                progress(`QC ${label}: checking`);
                targets.push(target);
                log.append({ event: 'target', id: label, device: typeof target.device === 'string' ? target.device : undefined, tool, status: target.status });
            }
        } else {
            for (const target of planned) {
                progress(`QC ${target.id}: rendering`);
                const result = await renderTarget(target, options, { dataFolder, settings, folder });
                progress(`QC ${target.id}: checking`);
                targets.push(result);
                log.append({ event: 'target', id: result.id, device: result.device, tool, status: result.status, error: result.error });
            }
        }
    } catch (error) {
        log.append({ event: 'end', url: options.url, tool, outcome: 'error', error: { message: error.message } });
        throw error;
    }
    const outcome = outcomeOf(targets);
    const report = { run_id: id, url: options.url, engine: options.engine, tool, outcome, created: new Date().toISOString(), targets };
    writeJSONFile(path.join(folder, 'report.json'), report);
    writeFileAtomic(path.join(folder, 'report.md'), reportMarkdown(report, quirkTitles()));
    log.append({ event: 'end', url: options.url, tool, outcome });
    return { run_id: id, url: options.url, targets };
}

async function runCommand(words, { rule, out = process.stdout, err = process.stderr } = {}) {
    const options = parseRunArguments(words);
    if (rule)
        scenario.applyProcessRules(rule);
    const result = await runQC(options, { rule, progress: (line) => err.write(line + '\n') });
    await new Promise((resolve) => out.write(encode(result) + '\n', resolve));
    if (rule && rule.hang === true)
        await scenario.hangForever();
    return rule && Number.isInteger(rule.exit) ? rule.exit : Exit.ok;
}

module.exports = { runCommand, runQC, parseRunArguments, checkAddress, newRunID, defaults };
