'use strict';
// The parent guard: an engine command whose application died ends itself and what it started.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const { spawn, spawnSync } = require('child_process');
const { launcher, dataFolder, scenarioFile } = require('./support');

function stat(pid) {
    try {
        const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
        const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
        return { state: fields[0], ppid: Number(fields[1]), pgid: Number(fields[2]) };
    } catch {
        return undefined;
    }
}

function alive(pid) {
    const s = stat(pid);
    return s !== undefined && s.state !== 'Z';
}

// Members of a process group that still run. Orphans are reaped by init, which on some machines
// takes seconds; a zombie has ended and counts as gone.
function groupMembers(pgid) {
    const result = spawnSync('pgrep', ['-g', String(pgid)], { encoding: 'utf8' });
    return result.stdout.split('\n').filter(Boolean).map(Number).filter(alive);
}

function childrenOf(pid) {
    return fs.readdirSync('/proc').filter((e) => /^\d+$/.test(e)).map(Number).filter((p) => (stat(p) || {}).ppid === pid);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(condition, what, ms = 5000) {
    for (const start = Date.now(); Date.now() - start < ms; await sleep(20)) {
        if (condition())
            return;
    }
    assert.fail(`timed out waiting for ${what}`);
}

// A shell that starts lumora-qc in the background with LUMORA_PARENT_PID set to the shell, prints
// the command's pid and waits. The shell leads a group of its own, away from the test runner.
function startUnderShell(t, prefix, scenario, data) {
    const script = `LUMORA_PARENT_PID=$$ ${prefix} "$0" run http://127.0.0.1:9/ --json & echo $!; wait`;
    const shell = spawn('sh', ['-c', script, launcher], {
        detached: true, stdio: ['ignore', 'pipe', 'ignore'],
        env: { ...process.env, LUMORA_TEST_RUN: '1', LUMORA_DATA_DIR: data, LUMORA_QC_SCENARIO: scenario },
    });
    t.after(() => {
        try {
            process.kill(-shell.pid, 'SIGKILL');
        } catch {
            // Already gone.
        }
    });
    return new Promise((resolve) => shell.stdout.once('data', (d) => resolve({ shell, pid: Number(String(d).split('\n')[0]) })));
}

// The guard looks for its parent every 200 ms, so on a quiet machine the group is gone within a
// second; a loaded one can starve it for longer. The fault to catch is a group that lives on with
// its 60 s pipe holder, so the tests wait well short of that instead of a quiet machine's second.
const GONE_WITHIN_MS = 20000;

test('setsid lumora-qc under a shell that is SIGKILLed: its whole process group ends', async (t) => {
    const data = dataFolder(t);
    const scenario = scenarioFile(t, [{ match: '^run ', hang: true, holdPipes: 60 }]);
    const { shell, pid } = await startUnderShell(t, 'setsid', scenario, data);
    await until(() => (stat(pid) || {}).pgid === pid && groupMembers(pid).length >= 2, 'the command and its pipe holder');
    process.kill(shell.pid, 'SIGKILL');
    await until(() => groupMembers(pid).length === 0, 'the whole process group to end', GONE_WITHIN_MS);
});

test('a command that does not lead its group ends its children and itself when the parent dies', async (t) => {
    const data = dataFolder(t);
    const scenario = scenarioFile(t, [{ match: '^run ', hang: true, holdPipes: 60 }]);
    const { shell, pid } = await startUnderShell(t, '', scenario, data);
    await until(() => childrenOf(pid).length === 1, 'the pipe holder');
    const holder = childrenOf(pid)[0];
    assert.notStrictEqual((stat(pid) || {}).pgid, pid);
    process.kill(shell.pid, 'SIGKILL');
    await until(() => !alive(pid) && !alive(holder), 'the command and its child to end', GONE_WITHIN_MS);
});
