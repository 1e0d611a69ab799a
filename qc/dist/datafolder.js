'use strict';
// The data folder shared with the application and the provider program, by the application's
// rule: LUMORA_DATA_DIR (the application hands it down; agent clients start `lumora-qc mcp`
// without it); else LUMORA_QA_STORE; else, for an integration-test host run, the parent of
// LUMORA_TEST_BOARD_DIR; else, in any other test or QA run, a private folder of this process;
// else $XDG_DATA_HOME/Lumora. The engine writes runs/, engine-jobs/, browsers/, projects/ and
// installs.json; it only reads settings.json and providers.json, which belong to the
// application. Files are written atomically and privately (0600), folders are created 0700.

const fs = require('fs');
const os = require('os');
const path = require('path');
const crypto = require('crypto');
const { encode, decode, isObject } = require('./json');

// The same test as the application's: a test run, an integration-test host or a QA run.
function isTestOrQARun(env, argv) {
    if (env.LUMORA_TEST_HOST === '1' || env.LUMORA_TEST_RUN === '1')
        return true;
    if (env.LUMORA_QA_STORE !== undefined || env.XCTestConfigurationFilePath !== undefined)
        return true;
    return argv.some((argument) => argument === '--qa-evidence' || argument === '--use-app-session');
}

let privateRunFolder;

function dataFolderPath(env = process.env, argv = process.argv) {
    if (env.LUMORA_DATA_DIR)
        return path.resolve(env.LUMORA_DATA_DIR);
    if (env.LUMORA_QA_STORE)
        return path.resolve(env.LUMORA_QA_STORE);
    if (env.LUMORA_TEST_HOST === '1' && env.LUMORA_TEST_BOARD_DIR)
        return path.dirname(path.resolve(env.LUMORA_TEST_BOARD_DIR));
    if (isTestOrQARun(env, argv)) {
        // A fresh folder only this user can enter, made once for the process: a test run never
        // writes into the user's folders.
        if (privateRunFolder === undefined)
            privateRunFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'lumora-run-'));
        return privateRunFolder;
    }
    const xdg = env.XDG_DATA_HOME;
    const base = xdg && path.isAbsolute(xdg) ? xdg : path.join(env.HOME || os.homedir(), '.local', 'share');
    return path.join(base, 'Lumora');
}

function ensureFolder(folder) {
    fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
    return folder;
}

// A temporary file in the same folder, created with its final mode, flushed, renamed into place:
// a reader sees the old file or the new one, never half of one.
function writeFileAtomic(file, data, mode = 0o600) {
    const folder = path.dirname(file);
    const temporary = path.join(folder, `.${path.basename(file)}.${crypto.randomBytes(6).toString('hex')}.tmp`);
    let fd;
    try {
        fd = fs.openSync(temporary, fs.constants.O_WRONLY | fs.constants.O_CREAT | fs.constants.O_EXCL, mode);
        fs.writeSync(fd, data);
        fs.fsyncSync(fd);
        fs.closeSync(fd);
        fd = undefined;
        fs.renameSync(temporary, file);
    } catch (error) {
        if (fd !== undefined)
            fs.closeSync(fd);
        fs.rmSync(temporary, { force: true });
        throw error;
    }
}

function writeJSONFile(file, value) {
    writeFileAtomic(file, encode(value, true) + '\n');
}

// The parsed document, or undefined when the file is missing, unreadable or not JSON.
function readJSONFile(file) {
    let text;
    try {
        text = fs.readFileSync(file, 'utf8');
    } catch {
        return undefined;
    }
    return decode(text);
}

const settingsDefaults = Object.freeze({ blockAnalytics: true, maxTargets: 24, navigationTimeoutMs: 30000 });

function integerIn(value, low, high) {
    return Number.isInteger(value) && value >= low && value <= high;
}

class DataFolder {
    constructor(root = dataFolderPath()) {
        this.root = root;
    }

    path(...parts) {
        return path.join(this.root, ...parts);
    }

    ensure(...parts) {
        ensureFolder(this.root);
        let folder = this.root;
        for (const part of parts) {
            folder = path.join(folder, part);
            ensureFolder(folder);
        }
        return folder;
    }

    // What the engine takes from the application's settings.json; anything missing or out of
    // range falls back to the defaults.
    settings() {
        const settings = readJSONFile(this.path('settings.json'));
        const out = { ...settingsDefaults, token: undefined, agentAccess: false };
        if (!isObject(settings))
            return out;
        if (typeof settings.block_analytics === 'boolean')
            out.blockAnalytics = settings.block_analytics;
        const limits = isObject(settings.limits) ? settings.limits : {};
        if (integerIn(limits.maxTargets, 1, 24))
            out.maxTargets = limits.maxTargets;
        if (integerIn(limits.navigationTimeoutMs, 1, 300000))
            out.navigationTimeoutMs = limits.navigationTimeoutMs;
        const access = isObject(settings.agentAccess) ? settings.agentAccess : {};
        if (typeof access.token === 'string')
            out.token = access.token;
        // Only the user's switch turns agent access on: a missing file or member leaves it off.
        out.agentAccess = access.enabled === true;
        return out;
    }

    // The folder that holds downloaded browser builds: PLAYWRIGHT_BROWSERS_PATH when the
    // application set it, else browsers/ in the data folder.
    browsersFolder(env = process.env) {
        const given = env.PLAYWRIGHT_BROWSERS_PATH;
        return given && path.isAbsolute(given) ? given : this.path('browsers');
    }
}

module.exports = { DataFolder, dataFolderPath, ensureFolder, writeFileAtomic, writeJSONFile, readJSONFile, isTestOrQARun };
