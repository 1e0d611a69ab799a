'use strict';
// What the engine needs of the application's catalogue and resolver. The runtime root is staged as
// share/lumora/qc, so the catalogue lies at share/lumora/catalogue and the resolver's command line
// (lumora-core) at bin/ beside the programs, in a build tree as in an installed one.

const path = require('path');
const { execFile } = require('child_process');
const { readJSONFile } = require('./datafolder');
const { decode, isObject } = require('./json');

const runtimeRoot = path.resolve(__dirname, '..');

function resolverPath() {
    return path.resolve(runtimeRoot, '..', '..', '..', 'bin', 'lumora-core');
}

let cachedCatalogue;

function catalogue() {
    if (cachedCatalogue === undefined) {
        const value = readJSONFile(path.resolve(runtimeRoot, '..', 'catalogue', 'lumora-catalogue.json'));
        cachedCatalogue = isObject(value) ? value : {};
    }
    return cachedCatalogue;
}

function device(id) {
    const devices = Array.isArray(catalogue().devices) ? catalogue().devices : [];
    return devices.find((item) => isObject(item) && item.id === id) || {};
}

function browser(id) {
    const browsers = Array.isArray(catalogue().browsers) ? catalogue().browsers : [];
    return browsers.find((item) => isObject(item) && item.id === id) || {};
}

// The browser version a finding names: the version a measured profile was taken on, else the
// selected one.
function browserVersionLabel(resolved) {
    const source = isObject(resolved.source) ? resolved.source : {};
    for (const section of ['viewport', 'chrome']) {
        const part = isObject(source[section]) ? source[section] : {};
        if (part.kind === 'measured' && isObject(part.measuredOn) && typeof part.measuredOn.browserVersion === 'string' && part.measuredOn.browserVersion)
            return part.measuredOn.browserVersion;
        if (part.kind === 'measured')
            break;
    }
    const selection = isObject(resolved.selection) ? resolved.selection : {};
    return typeof selection.version === 'string' ? selection.version : '';
}

// The whole resolved document of a target's pane, as `lumora-core resolve` prints it.
// Resolves to {resolved} or {error: {code, message}}.
function resolvePane(target, profile = {}) {
    const args = ['resolve', `--device=${target.device}`, `--browser=${target.browser}`, `--theme=${target.theme}`,
        `--orientation=${target.orientation}`];
    const textOptions = { os: '--os', version: '--version', layout: '--layout', posture: '--posture', navigationMode: '--navigation' };
    for (const [key, flag] of Object.entries(textOptions)) {
        if (typeof profile[key] === 'string' && profile[key] !== '')
            args.push(`${flag}=${profile[key]}`);
    }
    if (Number.isInteger(profile.tabCount))
        args.push(`--tab-count=${profile.tabCount}`);
    if (target.toolbar === 'collapsed')
        args.push('--collapsed');
    return new Promise((resolve) => {
        execFile(resolverPath(), args, { timeout: 15000, maxBuffer: 32 * 1024 * 1024 }, (error, stdout, stderr) => {
            const value = decode(String(stdout).trim());
            if (!error && isObject(value)) {
                resolve({ resolved: value });
            } else if (isObject(value) && isObject(value.error)) {
                const code = typeof value.error.code === 'string' && value.error.code ? value.error.code : 'resolve_failed';
                const message = typeof value.error.message === 'string' && value.error.message ? value.error.message
                    : `The pane ${target.device} with ${target.browser} cannot be resolved (${code}).`;
                resolve({ error: { code, message } });
            } else if (error && error.code === 'ENOENT') {
                resolve({ error: { code: 'resolver_unavailable', message: `The pane resolver is missing at ${resolverPath()}.` } });
            } else {
                const detail = String(stderr).trim().split('\n').pop() || (error && error.message) || 'no output';
                resolve({ error: { code: 'resolve_failed', message: `The pane could not be resolved: ${detail}` } });
            }
        });
    });
}

module.exports = { runtimeRoot, resolverPath, catalogue, device, browser, browserVersionLabel, resolvePane };
