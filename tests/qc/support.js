'use strict';
// Shared helpers of the QC engine tests: the staged runtime root, a private data folder per test,
// a loopback fixture server, providers.json pointing at the fake provider, and a runner of
// lumora-qc that collects its output.

const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const { spawn } = require('child_process');

const sourceDir = process.env.LUMORA_SOURCE_DIR || path.resolve(__dirname, '..', '..');
const qcRoot = process.env.LUMORA_QC_ROOT || path.join(sourceDir, 'build', 'share', 'lumora', 'qc');
const launcher = path.join(qcRoot, 'lumora-qc');
const fakeProvider = path.join(sourceDir, 'tests', 'fakes', 'fake-provider');

function tempFolder(prefix = 'lumora-qc-test-') {
    return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// A fresh data folder (not yet created: the engine makes it 0700 itself).
function dataFolder(t) {
    const parent = tempFolder();
    if (t)
        t.after(() => fs.rmSync(parent, { recursive: true, force: true }));
    return path.join(parent, 'data');
}

function writeProviders(data, command = fakeProvider) {
    fs.mkdirSync(data, { recursive: true, mode: 0o700 });
    const entries = ['ios-simulator', 'system-webkit', 'android-emulator'].map((id) => ({
        id, command, args: [id], renders: [id === 'android-emulator' ? 'blink' : 'webkit'],
        fidelity: id === 'system-webkit' ? 'real-engine' : 'real-mobile',
    }));
    fs.writeFileSync(path.join(data, 'providers.json'), JSON.stringify(entries), { mode: 0o600 });
}

function baseEnv(data, extra = {}) {
    const env = { ...process.env, LUMORA_TEST_RUN: '1', LUMORA_DATA_DIR: data, ...extra };
    for (const key of ['LUMORA_QC_SCENARIO', 'LUMORA_QC_CALL_LOG', 'LUMORA_PARENT_PID', 'PLAYWRIGHT_BROWSERS_PATH']) {
        if (!(key in extra))
            delete env[key];
    }
    return env;
}

// Runs lumora-qc; resolves to {code, signal, stdout, stderr, lines, errors} once it has ended.
function qc(args, { data, env = {}, input } = {}) {
    return new Promise((resolve, reject) => {
        const child = spawn(launcher, args, { env: baseEnv(data, env), stdio: ['pipe', 'pipe', 'pipe'] });
        let stdout = '';
        let stderr = '';
        child.stdout.on('data', (d) => { stdout += d; });
        child.stderr.on('data', (d) => { stderr += d; });
        child.on('error', reject);
        child.on('close', (code, signal) => {
            const lines = stdout.split('\n').filter((line) => line !== '');
            const errors = stderr.split('\n').filter((line) => line.startsWith('{')).map((line) => JSON.parse(line).error);
            resolve({ code, signal, stdout, stderr, lines, errors });
        });
        child.stdin.end(input || '');
    });
}

// A scenario file in a temporary folder; returns its path.
function scenarioFile(t, rules) {
    const folder = tempFolder('lumora-qc-scenario-');
    t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
    const file = path.join(folder, 'scenario.json');
    fs.writeFileSync(file, JSON.stringify(rules));
    return file;
}

const heroPage = '<!doctype html><html><head><meta name="viewport" content="width=device-width">'
    + '<style>body{margin:0}.hero{min-height:100vh;background:#123}</style></head>'
    + '<body><section class="hero"><h1>Hello</h1></section></body></html>';

// A loopback fixture server: "/" is a page with a 100vh hero, "/plain" a page without, anything
// else 404. Resolves to {url, close}.
async function fixtureServer(t) {
    const server = http.createServer((request, response) => {
        const pages = { '/': heroPage, '/plain': '<!doctype html><meta name="viewport" content="width=device-width"><title>plain</title><p>plain</p>' };
        const body = pages[request.url];
        response.writeHead(body ? 200 : 404, { 'content-type': 'text/html' });
        response.end(body || 'missing');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const close = () => new Promise((resolve) => server.close(resolve));
    if (t)
        t.after(close);
    return { url: `http://127.0.0.1:${server.address().port}/`, close };
}

function mode(file) {
    return fs.statSync(file).mode & 0o777;
}

function readJSONLines(file) {
    return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

module.exports = { sourceDir, qcRoot, launcher, fakeProvider, tempFolder, dataFolder, writeProviders, qc, scenarioFile, fixtureServer, mode, readJSONLines, heroPage };
