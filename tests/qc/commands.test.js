'use strict';
// The engine's command line: refused arguments, engine listing, installs (refused and scripted),
// cancel and remove, and the scenario machinery the application's tests rely on.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { dataFolder, writeProviders, qc, scenarioFile, mode, readJSONLines } = require('./support');

test('refused command lines: exit status and error code, nothing written', async (t) => {
    const data = dataFolder(t);
    const url = 'http://127.0.0.1:9/';
    const cases = [
        { args: ['run', '-x', '--json'], code: 2, error: 'invalid_url' },
        { args: ['run', '--help'], code: 2, error: 'invalid_url' },
        { args: ['run', 'file:///etc/passwd', '--json'], code: 2, error: 'invalid_url' },
        { args: ['run', 'http:127.0.0.1/', '--json'], code: 2, error: 'invalid_url' },
        { args: ['run', 'http://u:p@127.0.0.1:9/', '--json'], code: 2, error: 'invalid_argument' },
        { args: ['run', 'http://u@127.0.0.1:9/', '--json'], code: 2, error: 'invalid_argument' },
        { args: ['run', 'http://example.com/', '--json'], code: 2, error: 'loopback_required' },
        // Loopback means exactly 127.0.0.1, localhost and [::1], as for the provider program.
        { args: ['run', 'http://127.0.0.2:9/', '--json'], code: 2, error: 'loopback_required' },
        { args: ['run', 'http://127.1.2.3:9/', '--json'], code: 2, error: 'loopback_required' },
        { args: ['run', 'http://localhost.example:9/', '--json'], code: 2, error: 'loopback_required' },
        { args: ['run', 'http://[::2]:9/', '--json'], code: 2, error: 'loopback_required' },
        { args: ['run', url, '--themes', 'sepia', '--json'], code: 2, error: 'invalid_argument' },
        { args: ['run', url, '--devices', '../x', '--json'], code: 2, error: 'invalid_argument' },
        { args: ['run', url, '--engine', 'netscape', '--json'], code: 2, error: 'unknown_engine' },
        { args: ['run', url, '--profile', '[1]', '--json'], code: 2, error: 'invalid_argument' },
        { args: ['run', url, '--devices', 'a,b,c,d,e', '--browsers', 'f,g,h,i,j', '--json'], code: 2, error: 'too_many_targets' },
        { args: ['run', url, '--frobnicate', '--json'], code: 64, error: 'usage' },
        { args: ['run', url, '--devices'], code: 64, error: 'usage' },
        { args: ['run'], code: 64, error: 'usage' },
        { args: ['frobnicate'], code: 64, error: 'usage' },
        { args: [], code: 64, error: 'usage' },
        { args: ['engines', 'list', '--bogus'], code: 64, error: 'usage' },
        { args: ['engines', 'install', 'system-webkit', '--json'], code: 2, error: 'unknown_engine' },
        { args: ['engines', 'install', 'chromium', '--json'], code: 1, error: 'download_unavailable' },
        { args: ['engines', 'cancel', 'webkit', '--json'], code: 1, error: 'not_installing' },
    ];
    const results = await Promise.all(cases.map(({ args }) => qc(args, { data })));
    for (const [i, { args, code, error }] of cases.entries()) {
        const result = results[i];
        assert.strictEqual(result.code, code, `${args.join(' ')}: ${result.stderr}`);
        assert.strictEqual(result.errors.length, 1, args.join(' '));
        assert.strictEqual(result.errors[0].code, error, args.join(' '));
        assert.strictEqual(typeof result.errors[0].message, 'string');
        assert.strictEqual(result.stdout, '', args.join(' '));
    }
    assert.ok(!fs.existsSync(path.join(data, 'runs')), 'a refused run makes no run folder');
});

test('engines list: six entries; built-in ones from the provider status', async (t) => {
    const data = dataFolder(t);
    let result = await qc(['engines', 'list', '--json', '--refresh'], { data });
    assert.strictEqual(result.code, 0, result.stderr);
    assert.strictEqual(result.lines.length, 1);
    let engines = JSON.parse(result.lines[0]).engines;
    assert.deepStrictEqual(engines.map((e) => e.id), ['chromium', 'webkit', 'firefox', 'system-webkit', 'ios-simulator', 'android-emulator']);
    for (const engine of engines.slice(3))
        assert.deepStrictEqual([engine.available, engine.status], [false, 'missing'], engine.id);
    for (const engine of engines.slice(0, 3))
        assert.deepStrictEqual([engine.available, engine.status], [false, 'not_installed'], engine.id);

    writeProviders(data);
    result = await qc(['engines', 'list', '--json'], { data });
    engines = JSON.parse(result.lines[0]).engines;
    const byID = Object.fromEntries(engines.map((e) => [e.id, e]));
    assert.deepStrictEqual([byID['system-webkit'].available, byID['system-webkit'].status, byID['system-webkit'].version], [true, 'available', '0.0-fake']);
    assert.deepStrictEqual([byID['ios-simulator'].available, byID['ios-simulator'].status], [false, 'unavailable']);
    assert.strictEqual(byID['android-emulator'].fidelity, 'real-mobile');

    // This build downloads no engine: the list says so, unless a scenario scripts an install.
    assert.deepStrictEqual(JSON.parse(result.lines[0]).downloads,
        { available: false, message: 'This build of the QC engine cannot download browser engines.' });
    const scripted = scenarioFile(t, [{ match: '^engines install webkit', stdout: [{ phase: 'done' }] }]);
    result = await qc(['engines', 'list', '--json'], { data, env: { LUMORA_QC_SCENARIO: scripted } });
    assert.strictEqual(JSON.parse(result.lines[0]).downloads, undefined);
});

test('engines list: a provider that gives no status is an error entry, not a failed listing', async (t) => {
    const data = dataFolder(t);
    const folder = path.dirname(data);
    const silent = path.join(folder, 'silent-provider');
    fs.writeFileSync(silent, '#!/bin/sh\nexit 3\n', { mode: 0o700 });
    writeProviders(data, silent);
    const result = await qc(['engines', 'list', '--json'], { data });
    assert.strictEqual(result.code, 0);
    const builtIn = JSON.parse(result.lines[0]).engines.slice(3);
    assert.deepStrictEqual(builtIn.map((e) => [e.available, e.status]), [[false, 'error'], [false, 'error'], [false, 'error']]);
});

test('a refused install records the failure in the engine job file', async (t) => {
    const data = dataFolder(t);
    await qc(['engines', 'install', 'firefox', '--json'], { data });
    const job = JSON.parse(fs.readFileSync(path.join(data, 'engine-jobs', 'firefox.json'), 'utf8'));
    assert.strictEqual(job.status, 'failed');
    assert.strictEqual(mode(path.join(data, 'engine-jobs')), 0o700);
    assert.strictEqual(mode(path.join(data, 'engine-jobs', 'firefox.json')), 0o600);
    const listed = JSON.parse((await qc(['engines', 'list', '--json'], { data })).lines[0]).engines[2];
    assert.deepStrictEqual([listed.status, listed.error.message], ['failed', 'This build of the QC engine cannot download browser engines.']);
});

const progress = [
    { phase: 'download', received: 50000000, total: 150000000 },
    { phase: 'download', received: 150000000, total: 150000000 },
    { phase: 'extract' },
    { phase: 'done', message: 'Installed' },
];

test('a scripted install prints its progress lines and leaves chromium installed', async (t) => {
    const data = dataFolder(t);
    const scenario = scenarioFile(t, [{ match: '^engines install chromium', stdout: progress, lineDelayMs: 5 }]);
    const result = await qc(['engines', 'install', 'chromium', '--json'], { data, env: { LUMORA_QC_SCENARIO: scenario } });
    assert.strictEqual(result.code, 0, result.stderr);
    assert.deepStrictEqual(result.lines.map((line) => JSON.parse(line)), progress);
    assert.strictEqual(JSON.parse(fs.readFileSync(path.join(data, 'engine-jobs', 'chromium.json'), 'utf8')).status, 'installed');
    const listed = JSON.parse((await qc(['engines', 'list', '--json'], { data })).lines[0]).engines[0];
    assert.deepStrictEqual([listed.id, listed.available, listed.status], ['chromium', true, 'installed']);

    // Removal takes it away again.
    assert.strictEqual((await qc(['engines', 'remove', 'chromium', '--json'], { data })).code, 0);
    const after = JSON.parse((await qc(['engines', 'list', '--json'], { data })).lines[0]).engines[0];
    assert.deepStrictEqual([after.available, after.status], [false, 'not_installed']);
});

test('a scripted install reports "installing" while it runs and stops at a cancel', async (t) => {
    const data = dataFolder(t);
    // Long enough (10 s) that the cancel always arrives while it runs, even on a loaded machine.
    const lines = Array.from({ length: 200 }, (_, i) => ({ phase: 'download', received: i, total: 200 }));
    const scenario = scenarioFile(t, [{ match: '^engines install webkit', stdout: lines, lineDelayMs: 50 }]);
    const env = { LUMORA_QC_SCENARIO: scenario };
    const install = qc(['engines', 'install', 'webkit', '--json'], { data, env });
    const job = path.join(data, 'engine-jobs', 'webkit.json');
    for (let i = 0; i < 400 && !(fs.existsSync(job) && JSON.parse(fs.readFileSync(job, 'utf8')).progress.phase); i++)
        await new Promise((resolve) => setTimeout(resolve, 20));
    const listed = JSON.parse((await qc(['engines', 'list', '--json'], { data, env })).lines[0]).engines[1];
    assert.deepStrictEqual([listed.id, listed.status, listed.progress.phase], ['webkit', 'installing', 'download']);
    assert.strictEqual((await qc(['engines', 'remove', 'webkit', '--json'], { data, env })).errors[0].code, 'install_running');

    const cancel = await qc(['engines', 'cancel', 'webkit', '--json'], { data, env });
    assert.strictEqual(cancel.code, 0, cancel.stderr);
    const result = await install;
    assert.strictEqual(result.code, 1);
    assert.ok(result.lines.length < lines.length + 1, 'the install stopped early');
    assert.deepStrictEqual(JSON.parse(result.lines[result.lines.length - 1]), { phase: 'cancelled' });
    assert.strictEqual(JSON.parse(fs.readFileSync(job, 'utf8')).status, 'cancelled');
    assert.ok(!fs.existsSync(path.join(data, 'engine-jobs', 'webkit.cancel')));
});

test('scenario rules: first match wins, times are counted across commands, the call log records each command', async (t) => {
    const data = dataFolder(t);
    const scenario = scenarioFile(t, [
        { match: '^engines list', times: 2, stdout: ['{"engines":[]}'], stderr: 'raw-chunk', exit: 0 },
        { match: '^engines list', stdout: [{ raw: 'not json' }], exit: 3 },
    ]);
    const callLog = path.join(path.dirname(data), 'calls.jsonl');
    const env = { LUMORA_QC_SCENARIO: scenario, LUMORA_QC_CALL_LOG: callLog, PLAYWRIGHT_BROWSERS_PATH: '/nowhere' };
    const first = await qc(['engines', 'list', '--json', '--refresh'], { data, env });
    const second = await qc(['engines', 'list', '--json', '--refresh'], { data, env });
    const third = await qc(['engines', 'list', '--json', '--refresh'], { data, env });
    assert.deepStrictEqual([first.code, first.stdout, first.stderr], [0, '{"engines":[]}\n', 'raw-chunk']);
    assert.deepStrictEqual([second.code, second.stdout], [0, '{"engines":[]}\n']);
    assert.deepStrictEqual([third.code, third.stdout], [3, 'not json']);

    const calls = readJSONLines(callLog);
    assert.strictEqual(calls.length, 3);
    assert.deepStrictEqual(calls[0].argv, ['engines', 'list', '--json', '--refresh']);
    assert.deepStrictEqual(calls.map((c) => c.exit), [0, 0, 3]);
    assert.strictEqual(calls[0].env.LUMORA_DATA_DIR, data);
    assert.strictEqual(calls[0].env.PLAYWRIGHT_BROWSERS_PATH, '/nowhere');
    for (const call of calls) {
        assert.ok(Number.isInteger(call.pid) && Number.isInteger(call.pgid));
        assert.ok(Date.parse(call.start) <= Date.parse(call.end));
    }
});

test('an unreadable scenario is an error of its own, never a silent real command', async (t) => {
    const data = dataFolder(t);
    const folder = path.dirname(data);
    const file = path.join(folder, 'broken.json');
    fs.writeFileSync(file, '{');
    const result = await qc(['engines', 'list', '--json'], { data, env: { LUMORA_QC_SCENARIO: file } });
    assert.deepStrictEqual([result.code, result.errors[0].code, result.stdout], [70, 'scenario_invalid', '']);
});

test('scripted process behaviour: hang ends on SIGTERM, ignoreTerm needs SIGKILL, holdPipes keeps the pipes open', async (t) => {
    const { spawn } = require('child_process');
    const { launcher } = require('./support');
    const data = dataFolder(t);
    const scenario = scenarioFile(t, [
        { match: 'hang-polite', stdout: ['started'], hang: true },
        { match: 'hang-stubborn', stdout: ['started'], hang: true, ignoreTerm: true },
        { match: 'hold', stdout: ['done'], holdPipes: 1 },
    ]);
    const callLog = path.join(path.dirname(data), 'calls.jsonl');
    const start = (word) => {
        const child = spawn(launcher, ['engines', 'list', word], {
            env: { ...process.env, LUMORA_DATA_DIR: data, LUMORA_QC_SCENARIO: scenario, LUMORA_QC_CALL_LOG: callLog },
        });
        const events = { output: new Promise((resolve) => child.stdout.once('data', resolve)) };
        events.exit = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal, at: Date.now() })));
        events.close = new Promise((resolve) => child.once('close', () => resolve(Date.now())));
        return { child, events };
    };

    const polite = start('hang-polite');
    await polite.events.output;
    polite.child.kill('SIGTERM');
    const politeExit = await polite.events.exit;
    assert.deepStrictEqual([politeExit.code, politeExit.signal], [143, null]);

    const stubborn = start('hang-stubborn');
    await stubborn.events.output;
    stubborn.child.kill('SIGTERM');
    const survived = await Promise.race([stubborn.events.exit.then(() => false), new Promise((r) => setTimeout(() => r(true), 400))]);
    assert.ok(survived, 'ignoreTerm keeps the command alive after SIGTERM');
    stubborn.child.kill('SIGKILL');
    assert.strictEqual((await stubborn.events.exit).signal, 'SIGKILL');

    const hold = start('hold');
    const exited = await hold.events.exit;
    const closed = await hold.events.close;
    assert.strictEqual(exited.code, 0);
    assert.ok(closed - exited.at >= 700, `pipes closed ${closed - exited.at} ms after the exit`);

    assert.deepStrictEqual(readJSONLines(callLog).map((call) => [call.argv[2], call.exit]), [['hang-polite', 143], ['hold', 0]]);
});
