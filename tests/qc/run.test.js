'use strict';
// QC runs: the run folder and its files, renders through the provider registry (the fake
// provider), checks, failures per target, real-device pictures and scripted targets.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { qcRoot, dataFolder, writeProviders, qc, scenarioFile, fixtureServer, mode, readJSONLines } = require('./support');

const runID = /^\d{8}-\d{6}-[a-z0-9]{4}$/;

function runArgs(url, { devices = 'iphone-17', browsers = 'safari-ios', themes = 'light', engine = 'system-webkit', extra = [] } = {}) {
    return ['run', url, '--devices', devices, '--browsers', browsers, '--themes', themes, '--orientations', 'portrait',
        '--toolbar', 'expanded', '--engine', engine, '--json', ...extra];
}

function onlyResult(result) {
    assert.strictEqual(result.code, 0, result.stderr);
    assert.strictEqual(result.lines.length, 1, result.stdout);
    const value = JSON.parse(result.lines[0]);
    assert.match(value.run_id, runID);
    return value;
}

test('a run through the system-webkit provider: one result line, run folder, log, report and checked targets', async (t) => {
    const data = dataFolder(t);
    writeProviders(data);
    const server = await fixtureServer(t);
    const providerLog = path.join(path.dirname(data), 'provider.jsonl');
    const result = await qc(runArgs(server.url, { themes: 'light,dark' }), { data, env: { LUMORA_FAKE_PROVIDER_LOG: providerLog } });
    const value = onlyResult(result);
    assert.deepStrictEqual(Object.keys(value).sort(), ['run_id', 'targets', 'url']);
    assert.strictEqual(value.url, server.url);
    const folder = path.join(data, 'runs', value.run_id);
    assert.strictEqual(mode(path.join(data, 'runs')), 0o700);
    assert.strictEqual(mode(folder), 0o700);
    assert.strictEqual(mode(path.join(folder, 'log.jsonl')), 0o600);
    assert.strictEqual(mode(path.join(folder, 'report.json')), 0o600);

    const ids = ['iphone-17--safari-ios--light--portrait', 'iphone-17--safari-ios--dark--portrait'];
    assert.deepStrictEqual(value.targets.map((target) => target.id), ids);
    for (const target of value.targets) {
        assert.strictEqual(path.dirname(target.screenshot), folder);
        assert.strictEqual(path.dirname(target.screenshot_with_chrome), folder);
        assert.ok(fs.existsSync(target.screenshot));
        assert.deepStrictEqual([target.engine, target.engine_fidelity, target.browser_version_label], ['system-webkit', 'real-engine', '27']);
        assert.deepStrictEqual(target.viewport.page, { width: 402, height: 716, devicePixelRatio: 3 });
        assert.deepStrictEqual(target.checks.map((c) => [c.id, c.status]),
            [['viewport', 'pass'], ['overflow', 'pass'], ['assets', 'pass'], ['console', 'pass'], ['quirks', 'warn']]);
        const quirk = target.checks[4].items[0];
        assert.deepStrictEqual([quirk.rule_id, quirk.label], ['100vh-under-toolbar', '.hero']);
        assert.match(quirk.detail, /100vh hero is 32 px taller/);
        assert.strictEqual(target.status, 'warn');
    }
    assert.deepStrictEqual(result.stderr.trim().split('\n'),
        ids.flatMap((id) => [`QC ${id}: rendering`, `QC ${id}: checking`]));

    const log = readJSONLines(path.join(folder, 'log.jsonl'));
    assert.ok(log.every((line) => typeof line.time === 'string'));
    assert.strictEqual(log[0].url, server.url);
    assert.deepStrictEqual(log.filter((line) => line.device).map((line) => line.device), ['iphone-17', 'iphone-17']);
    assert.strictEqual(log[log.length - 1].outcome, 'warn');
    const report = JSON.parse(fs.readFileSync(path.join(folder, 'report.json'), 'utf8'));
    assert.deepStrictEqual([report.url, report.targets.length, report.targets[0].status], [server.url, 2, 'warn']);

    // The same report for people: what was checked, each target's status, findings with the
    // rule's title, and the picture's file name in the run folder.
    const markdown = fs.readFileSync(path.join(folder, 'report.md'), 'utf8');
    assert.strictEqual(mode(path.join(folder, 'report.md')), 0o600);
    assert.ok(markdown.startsWith('# QC report: http://127.0.0.1:'), markdown);
    assert.match(markdown, /^- Outcome: warn$/m);
    assert.match(markdown, /^## iphone-17 · safari-ios · dark · portrait: warn$/m);
    assert.match(markdown, /^### Browser quirks: warn$/m);
    assert.match(markdown, /^- 100vh under the browser toolbar · \.hero: With the browser toolbar expanded/m);
    assert.ok(markdown.includes(`Screenshot: ${path.basename(value.targets[0].screenshot)}`), markdown);

    // The provider got the whole resolved pane, the run folder and the engine's own collector.
    const jobs = readJSONLines(providerLog).filter((line) => line.job);
    assert.strictEqual(jobs.length, 2);
    assert.strictEqual(jobs[1].job.outDir, folder);
    assert.strictEqual(jobs[1].job.target.theme, 'dark');
    assert.deepStrictEqual([jobs[1].job.target.family, jobs[1].job.target.os], ['phone', 'ios']);
    assert.strictEqual(jobs[1].job.resolved.selection.device, 'iphone-17');
    assert.ok(jobs[1].job.resolved.viewport && jobs[1].job.resolved.ua);
    assert.strictEqual(jobs[1].collector, path.join(qcRoot, 'collector.js'));
});

test('test runs take the three loopback hosts in any spelling the URL parser reads as them, and nothing else', () => {
    const { checkAddress } = require(path.join(qcRoot, 'dist', 'run.js'));
    const testRun = { LUMORA_TEST_RUN: '1' };
    const accepted = [
        ['http://127.0.0.1:8080/a', 'http://127.0.0.1:8080/a'],
        ['http://LOCALHOST/', 'http://localhost/'],
        ['https://[::1]:8443/', 'https://[::1]:8443/'],
        ['http://[0:0:0:0:0:0:0:1]/', 'http://[::1]/'],
        ['http://2130706433/', 'http://127.0.0.1/'],
    ];
    for (const [given, handedOn] of accepted)
        assert.strictEqual(checkAddress(given, testRun), handedOn, given);
    for (const refused of ['http://127.0.0.2/', 'http://127.255.255.254/', 'http://0.0.0.0/', 'http://[::ffff:127.0.0.1]/', 'http://localhost.localdomain/'])
        assert.throws(() => checkAddress(refused, testRun), (error) => error.code === 'loopback_required', refused);
    assert.strictEqual(checkAddress('http://127.0.0.2/', {}), 'http://127.0.0.2/', 'outside test runs any host');
});

test('without a registered provider every target fails to launch and the run still ends normally', async (t) => {
    const data = dataFolder(t);
    const server = await fixtureServer(t);
    const value = onlyResult(await qc(runArgs(server.url, { themes: 'light,dark' }), { data }));
    assert.deepStrictEqual(value.targets.map((target) => [target.status, target.error.code]),
        [['error', 'engine_launch_failed'], ['error', 'engine_launch_failed']]);
    const log = readJSONLines(path.join(data, 'runs', value.run_id, 'log.jsonl'));
    assert.strictEqual(log[log.length - 1].outcome, 'error');
});

test('target failures: provider errors, missing provider program, unknown device, unavailable engine, HTTP errors', async (t) => {
    const data = dataFolder(t);
    writeProviders(data);
    const server = await fixtureServer(t);
    const failing = onlyResult(await qc(runArgs(server.url), { data, env: { LUMORA_FAKE_PROVIDER_FAIL: 'navigation_timeout:Navigation or capture timed out' } }));
    assert.deepStrictEqual(failing.targets[0].error, { code: 'navigation_timeout', message: 'Navigation or capture timed out' });

    const unknown = onlyResult(await qc(runArgs(server.url, { devices: 'no-such-phone' }), { data }));
    assert.deepStrictEqual([unknown.targets[0].status, unknown.targets[0].error.code], ['error', 'unknown_device']);

    const chromium = onlyResult(await qc(runArgs(server.url, { engine: 'chromium' }), { data }));
    assert.deepStrictEqual([chromium.targets[0].status, chromium.targets[0].error.code], ['error', 'engine_unavailable']);

    // A page answering 404 is rendered and checked, and the target carries the HTTP error.
    const missing = onlyResult(await qc(runArgs(server.url + 'missing'), { data }));
    assert.deepStrictEqual([missing.targets[0].status, missing.targets[0].error.code], ['fail', 'http_404']);
    assert.strictEqual(missing.targets[0].checks.length, 5);

    writeProviders(data, path.join(path.dirname(data), 'not-there'));
    const absent = onlyResult(await qc(runArgs(server.url), { data }));
    assert.deepStrictEqual([absent.targets[0].status, absent.targets[0].error.code], ['error', 'engine_launch_failed']);
});

test('real-mobile adds the simulator picture for iOS devices and notes its absence elsewhere', async (t) => {
    const data = dataFolder(t);
    writeProviders(data);
    const server = await fixtureServer(t);
    const ios = onlyResult(await qc(runArgs(server.url + 'plain', { engine: 'real-mobile' }), { data })).targets[0];
    assert.deepStrictEqual([ios.engine, ios.engine_fidelity, ios.status], ['ios-simulator', 'real-mobile', 'pass']);
    assert.match(path.basename(ios.screenshot_with_chrome), /--real\.png$/);
    assert.ok(ios.fidelity_notes.includes('Analytics not blocked in real Safari'));
    assert.ok(ios.collected, 'the checked render stays part of the target');

    const android = onlyResult(await qc(runArgs(server.url + 'plain', { devices: 'pixel-9', browsers: 'chrome-android', engine: 'real-mobile' }), { data })).targets[0];
    assert.strictEqual(android.engine, 'system-webkit');
    assert.ok(android.fidelity_notes.some((note) => note.startsWith('The android-emulator picture is unavailable')));
});

test('the profile and the toolbar state reach the resolved pane', async (t) => {
    const data = dataFolder(t);
    writeProviders(data);
    const server = await fixtureServer(t);
    const providerLog = path.join(path.dirname(data), 'provider.jsonl');
    const args = runArgs(server.url, { extra: ['--profile', JSON.stringify({ os: '27', layout: 'compact', tabCount: 3 })] });
    args[args.indexOf('expanded')] = 'collapsed';
    const target = onlyResult(await qc(args, { data, env: { LUMORA_FAKE_PROVIDER_LOG: providerLog } })).targets[0];
    const job = readJSONLines(providerLog).find((line) => line.job).job;
    assert.deepStrictEqual([job.target.toolbar, job.target.tabCount, job.resolved.selection.toolbar], ['collapsed', 3, 'collapsed']);
    assert.deepStrictEqual(target.viewport.page, { width: 402, height: 748, devicePixelRatio: 3 });
});

test('scripted targets: canned results, solid screenshots written as PNG files in the run folder', async (t) => {
    const data = dataFolder(t);
    const server = await fixtureServer(t);
    const scenario = scenarioFile(t, [{
        match: '^run ',
        targets: [
            { id: 'a', device: 'iphone-17', status: 'pass', engine: 'chromium', screenshot: 'solid:FF0000:4x2' },
            { id: 'b', device: 'pixel-9', status: 'fail', screenshot_with_chrome: 'solid:00ff00:3x5' },
        ],
    }]);
    const value = onlyResult(await qc(runArgs(server.url, { engine: 'chromium' }), { data, env: { LUMORA_QC_SCENARIO: scenario } }));
    const folder = path.join(data, 'runs', value.run_id);
    assert.deepStrictEqual(value.targets.map((target) => [target.id, target.status]), [['a', 'pass'], ['b', 'fail']]);
    const png = fs.readFileSync(value.targets[0].screenshot);
    assert.deepStrictEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.deepStrictEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [4, 2]);
    assert.strictEqual(path.dirname(value.targets[1].screenshot_with_chrome), folder);
    const log = readJSONLines(path.join(folder, 'log.jsonl'));
    assert.deepStrictEqual([log[log.length - 1].outcome, log.filter((l) => l.device).length], ['fail', 2]);
});

test('a run asked to end (SIGTERM) ends the render it started', async (t) => {
    const { spawn } = require('child_process');
    const { launcher } = require('./support');
    const data = dataFolder(t);
    const stuck = path.join(path.dirname(data), 'stuck-provider');
    fs.writeFileSync(stuck, '#!/bin/sh\nexec sleep 60\n', { mode: 0o700 });
    writeProviders(data, stuck);
    const server = await fixtureServer(t);
    const child = spawn(launcher, runArgs(server.url), { env: { ...process.env, LUMORA_TEST_RUN: '1', LUMORA_DATA_DIR: data }, stdio: 'ignore' });
    const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    const renderOf = () => fs.readdirSync('/proc').filter((e) => /^\d+$/.test(e)).find((pid) => {
        try {
            const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
            return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === child.pid && stat.includes('(sleep)');
        } catch {
            return false;
        }
    });
    let render;
    for (let i = 0; i < 250 && !render; i++) {
        await new Promise((resolve) => setTimeout(resolve, 20));
        render = renderOf();
    }
    assert.ok(render, 'the provider render started');
    child.kill('SIGTERM');
    assert.strictEqual(await exited, 143);
    await new Promise((resolve) => setTimeout(resolve, 200));
    const state = fs.existsSync(`/proc/${render}/stat`) ? fs.readFileSync(`/proc/${render}/stat`, 'utf8').split(') ')[1][0] : 'gone';
    assert.ok(state === 'gone' || state === 'Z', `the render is ${state}`);
});
