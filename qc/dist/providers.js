'use strict';
// The provider program, as the application registers it in providers.json: an array of entries
// {id, command, args, renders, fidelity}. An entry is started as `command args… verb`, with the
// render job as one JSON object on standard input; it answers with one JSON object on one line.

const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');
const { readJSONFile } = require('./datafolder');
const { decode, isObject } = require('./json');

const builtInEngineIDs = ['system-webkit', 'ios-simulator', 'android-emulator'];

// The registered entry of a provider, or undefined when providers.json does not list a usable one.
function providerEntry(dataFolder, id) {
    const entries = readJSONFile(dataFolder.path('providers.json'));
    if (!Array.isArray(entries))
        return undefined;
    const entry = entries.find((item) => isObject(item) && item.id === id);
    if (!entry || typeof entry.command !== 'string' || !path.isAbsolute(entry.command))
        return undefined;
    const args = Array.isArray(entry.args) ? entry.args.filter((arg) => typeof arg === 'string') : [];
    return {
        id,
        command: entry.command,
        args,
        renders: Array.isArray(entry.renders) ? entry.renders.filter((r) => typeof r === 'string') : [],
        fidelity: typeof entry.fidelity === 'string' ? entry.fidelity : '',
    };
}

const outputLimit = 16 * 1024 * 1024;
const errorTail = 8192;

// Runs one provider verb. Resolves to {record, exitCode, signal, stderr, launchError, timedOut};
// `record` is the JSON object of the last non-empty line of standard output, when there is one.
function runProvider(entry, verb, { input, timeoutMs, env = process.env } = {}) {
    return new Promise((resolve) => {
        let child;
        try {
            child = spawn(entry.command, [...entry.args, verb], { stdio: ['pipe', 'pipe', 'pipe'], env });
        } catch (error) {
            resolve({ launchError: error });
            return;
        }
        const out = [];
        let outLength = 0;
        let err = '';
        let timedOut = false;
        let settled = false;
        let killTimer;
        const timer = setTimeout(() => {
            timedOut = true;
            child.kill('SIGTERM');
            killTimer = setTimeout(() => child.kill('SIGKILL'), 2000);
        }, timeoutMs);
        const finish = (result) => {
            if (settled)
                return;
            settled = true;
            clearTimeout(timer);
            clearTimeout(killTimer);
            resolve(result);
        };
        child.on('error', (error) => finish({ launchError: error }));
        child.stdout.on('data', (data) => {
            if (outLength < outputLimit) {
                out.push(data);
                outLength += data.length;
            }
        });
        child.stderr.on('data', (data) => {
            err = (err + data.toString('utf8')).slice(-errorTail);
        });
        child.on('close', (exitCode, signal) => {
            const lines = Buffer.concat(out).toString('utf8').split('\n').filter((line) => line.trim() !== '');
            const last = lines.length ? decode(lines[lines.length - 1]) : undefined;
            finish({ record: isObject(last) ? last : undefined, exitCode, signal, stderr: err, timedOut });
        });
        child.stdin.on('error', () => {});
        child.stdin.end(input === undefined ? '' : input);
    });
}

// Whether the provider's command can be started at all (exists and is executable).
function launchProblem(entry) {
    try {
        fs.accessSync(entry.command, fs.constants.X_OK);
        if (!fs.statSync(entry.command).isFile())
            return `${entry.command} is not a file`;
        return undefined;
    } catch (error) {
        return error.code === 'ENOENT' ? `${entry.command} does not exist` : `${entry.command} cannot be run (${error.code})`;
    }
}

module.exports = { builtInEngineIDs, providerEntry, runProvider, launchProblem };
