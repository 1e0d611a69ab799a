'use strict';
// The MCP servers: tools over standard input and output, and the HTTP endpoint behind the agent
// token with its Host, Origin, path and size checks.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const net = require('net');
const path = require('path');
const { spawn, spawnSync } = require('child_process');
const { launcher, dataFolder, writeProviders, fixtureServer, qc, readJSONLines } = require('./support');

const toolNames = ['list_engines', 'list_presets', 'list_projects', 'run_qc', 'show_project'];
const token = 'Kq7'.repeat(21) + 'Z'; // 64 characters

function writeSettings(data, agentAccess) {
    fs.mkdirSync(data, { recursive: true, mode: 0o700 });
    fs.writeFileSync(path.join(data, 'settings.json'), JSON.stringify({ agentAccess }), { mode: 0o600 });
}

function env(data, extra = {}) {
    const out = { ...process.env, LUMORA_TEST_RUN: '1', LUMORA_DATA_DIR: data, ...extra };
    delete out.LUMORA_QC_SCENARIO;
    return out;
}

test('over standard input and output: the five tools, run_qc into the run history, tool errors', async (t) => {
    const { connectStdio, toolJSON } = await import('./mcp_client.mjs');
    const data = dataFolder(t);
    writeProviders(data);
    writeSettings(data, { enabled: true, token });
    const server = await fixtureServer(t);
    const { client, stderr } = await connectStdio({ env: env(data) });
    t.after(() => client.close());

    const { tools } = await client.listTools();
    assert.deepStrictEqual(tools.map((tool) => tool.name).sort(), toolNames);
    assert.deepStrictEqual(client.getServerVersion().name, 'lumora');

    const result = toolJSON(await client.callTool({ name: 'run_qc', arguments: { url: server.url, themes: ['light', 'dark'] } }));
    assert.match(result.run_id, /^\d{8}-\d{6}-[a-z0-9]{4}$/);
    assert.deepStrictEqual(result.targets.map((target) => target.status), ['warn', 'warn']);
    const log = readJSONLines(path.join(data, 'runs', result.run_id, 'log.jsonl'));
    assert.ok(log.length >= 3 && log.every((line) => line.tool === 'run_qc'), JSON.stringify(log));
    assert.match(stderr(), /QC iphone-17--safari-ios--light--portrait: rendering/);

    const engines = toolJSON(await client.callTool({ name: 'list_engines', arguments: {} }));
    assert.strictEqual(engines.engines.length, 6);
    assert.ok(toolJSON(await client.callTool({ name: 'list_presets', arguments: {} })).presets.length > 0);
    assert.deepStrictEqual(toolJSON(await client.callTool({ name: 'list_projects', arguments: {} })), { projects: [], skipped: [] });

    const refused = await client.callTool({ name: 'run_qc', arguments: { url: 'file:///etc/passwd' } });
    assert.deepStrictEqual([refused.isError, refused.content[0].text], [true, 'Only http and https URLs can be checked.']);
    const missing = await client.callTool({ name: 'show_project', arguments: { name: 'nothing' } });
    assert.deepStrictEqual([missing.isError, missing.content[0].text], [true, 'No project is named "nothing".']);
});

test('agent access off in settings.json: a stdio client connects, every tool call is refused, until access is on', async (t) => {
    const { connectStdio, toolJSON } = await import('./mcp_client.mjs');
    const refusal = "Agent access is off in Lumora's settings.";
    const cases = [
        { name: 'switched off', settings: { enabled: false, token } },
        { name: 'no settings file', settings: undefined },
        { name: 'enabled not a boolean', settings: { enabled: 'true', token } },
    ];
    for (const item of cases) {
        const data = dataFolder(t);
        writeProviders(data);
        if (item.settings)
            writeSettings(data, item.settings);
        const server = await fixtureServer(t);
        const { client } = await connectStdio({ env: env(data) });
        t.after(() => client.close());
        assert.strictEqual(client.getServerVersion().name, 'lumora', item.name);
        assert.strictEqual((await client.listTools()).tools.length, 5, item.name);
        for (const [name, args] of [['run_qc', { url: server.url }], ['list_engines', {}], ['list_projects', {}]]) {
            const refused = await client.callTool({ name, arguments: args });
            assert.deepStrictEqual([refused.isError, refused.content.map((c) => c.text)], [true, [refusal]], `${item.name}: ${name}`);
        }
        assert.ok(!fs.existsSync(path.join(data, 'runs')), `${item.name}: no run was started`);
        if (item !== cases[0])
            continue;

        // Switched on while connected: the next call runs; switched off again: refused again.
        writeSettings(data, { enabled: true, token });
        const result = toolJSON(await client.callTool({ name: 'run_qc', arguments: { url: server.url } }));
        assert.ok(fs.existsSync(path.join(data, 'runs', result.run_id, 'report.json')));
        writeSettings(data, { enabled: false, token });
        const again = await client.callTool({ name: 'list_presets', arguments: {} });
        assert.deepStrictEqual([again.isError, again.content[0].text], [true, refusal]);
    }
});

test('the stdio server ends when its standard input closes, and on SIGTERM', async (t) => {
    const data = dataFolder(t);
    for (const ending of ['stdin', 'SIGTERM']) {
        const child = spawn(launcher, ['mcp'], { env: env(data), stdio: ['pipe', 'pipe', 'pipe'] });
        let stdout = '';
        const answered = new Promise((resolve) => child.stdout.on('data', (d) => {
            stdout += d;
            if (stdout.includes('\n'))
                resolve();
        }));
        child.stdin.write(JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'initialize',
            params: { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'raw', version: '1' } } }) + '\n');
        await answered;
        const started = Date.now();
        if (ending === 'stdin')
            child.stdin.end();
        else
            child.kill('SIGTERM');
        const code = await new Promise((resolve) => child.on('exit', resolve));
        assert.strictEqual(code, 0, ending);
        // A server that ignores the ending stays up for good; a loaded machine only delays it.
        assert.ok(Date.now() - started < 15000, ending);
        for (const line of stdout.split('\n').filter(Boolean))
            assert.strictEqual(JSON.parse(line).jsonrpc, '2.0', 'nothing but protocol messages on standard output');
    }
});

// `mcp --http --port 0`; resolves to {child, url, port, output()} once the address is announced.
async function startHTTP(t, data) {
    const child = spawn(launcher, ['mcp', '--http', '--port', '0'], { env: env(data), stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, at: Date.now() })));
    t.after(() => child.kill('SIGKILL'));
    const line = await new Promise((resolve, reject) => {
        child.stdout.on('data', (d) => {
            stdout += d;
            if (stdout.includes('\n'))
                resolve(stdout.split('\n')[0]);
        });
        exited.then(() => reject(new Error(`the server ended: ${stderr}`)));
    });
    const url = JSON.parse(line).url;
    return { child, url, port: Number(new URL(url).port), exited, output: () => stdout + stderr };
}

// One raw HTTP request; resolves to the status code. With `chunked` (a byte count) the body is
// that many bytes sent with chunked transfer encoding, without a length up front.
function raw(port, { method = 'POST', target = '/mcp', headers = {}, body = '', chunked }) {
    return new Promise((resolve, reject) => {
        const socket = net.connect(port, '127.0.0.1');
        let answer = '';
        socket.on('data', (d) => {
            answer += d;
            const match = /^HTTP\/1\.1 (\d{3})/.exec(answer);
            if (match) {
                resolve(Number(match[1]));
                socket.destroy();
            }
        });
        // The server may close while the body is still being written; what it answered counts.
        socket.on('error', () => {});
        socket.on('close', () => reject(new Error(`no answer: ${JSON.stringify(answer.slice(0, 200))}`)));
        const length = chunked === undefined ? `content-length: ${Buffer.byteLength(body)}` : 'transfer-encoding: chunked';
        const lines = [`${method} ${target} HTTP/1.1`, ...Object.entries(headers).map(([k, v]) => `${k}: ${v}`), length, '', ''];
        socket.write(lines.join('\r\n'));
        if (chunked === undefined) {
            socket.write(body);
            return;
        }
        const piece = Buffer.alloc(64 * 1024, 'x');
        for (let sent = 0; sent < chunked; sent += piece.length)
            socket.write(`${piece.length.toString(16)}\r\n${piece}\r\n`);
        socket.write('0\r\n\r\n');
    });
}

test('over HTTP: loopback only, token required, Host/Origin/path/size checks, clean SIGTERM, token never printed', async (t) => {
    const { connectHTTP } = await import('./mcp_client.mjs');
    const data = dataFolder(t);
    writeSettings(data, { enabled: true, token, httpPort: null });
    const server = await startHTTP(t, data);
    assert.match(server.url, /^http:\/\/127\.0\.0\.1:\d+\/mcp$/);

    const good = await connectHTTP(server.url, { token });
    assert.deepStrictEqual((await good.client.listTools()).tools.map((tool) => tool.name).sort(), toolNames);
    await good.client.close();

    for (const wrong of [undefined, 'x'.repeat(token.length)]) {
        await assert.rejects(connectHTTP(server.url, { token: wrong }), (error) => error.code === 401, String(wrong));
    }
    const again = await connectHTTP(server.url, { token });
    assert.strictEqual((await again.client.listTools()).tools.length, 5);
    await again.client.close();

    const host = `127.0.0.1:${server.port}`;
    const auth = { authorization: `Bearer ${token}`, 'content-type': 'application/json', accept: 'application/json, text/event-stream' };
    const ping = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' });
    const cases = [
        { name: 'foreign Host', request: { headers: { ...auth, host: `evil.test:${server.port}` }, body: ping }, status: 403 },
        { name: 'foreign Origin', request: { headers: { ...auth, host, origin: 'http://evil.test' }, body: ping }, status: 403 },
        { name: 'other path', request: { target: '/other', headers: { ...auth, host }, body: ping }, status: 404 },
        { name: '2 MiB body', request: { headers: { ...auth, host }, body: 'x'.repeat(2 * 1024 * 1024) }, status: 413 },
        { name: '9 MiB chunked body', request: { headers: { ...auth, host }, chunked: 9 * 1024 * 1024 }, status: 413 },
        { name: '2 MiB chunked body', request: { headers: { ...auth, host }, chunked: 2 * 1024 * 1024 }, status: 413 },
        { name: 'no token', request: { headers: { host, 'content-type': 'application/json' }, body: ping }, status: 401 },
        // Scheme names are case-insensitive; the token is not.
        { name: 'bearer in lower case', request: { headers: { ...auth, host, authorization: `bearer ${token}` }, body: ping }, status: 200 },
        { name: 'BEARER in capitals', request: { headers: { ...auth, host, authorization: `BEARER ${token}` }, body: ping }, status: 200 },
        { name: 'token in capitals', request: { headers: { ...auth, host, authorization: `Bearer ${token.toUpperCase()}` }, body: ping }, status: 401 },
        { name: 'another scheme', request: { headers: { ...auth, host, authorization: `Basic ${token}` }, body: ping }, status: 401 },
        { name: 'localhost Host and Origin', request: { headers: { ...auth, host: `localhost:${server.port}`, origin: `http://localhost:${server.port}` }, body: ping }, status: 200 },
    ];
    for (const item of cases)
        assert.strictEqual(await raw(server.port, item.request), item.status, item.name);

    const listening = spawnSync('ss', ['-ltnH'], { encoding: 'utf8' }).stdout.split('\n').filter((line) => line.includes(`:${server.port} `));
    assert.strictEqual(listening.length, 1, listening.join('\n'));
    assert.match(listening[0], new RegExp(`\\s127\\.0\\.0\\.1:${server.port}\\s`));

    const stopped = Date.now();
    server.child.kill('SIGTERM');
    const end = await server.exited;
    assert.deepStrictEqual([end.code, end.signal], [0, null]);
    assert.ok(end.at - stopped < 15000, `ended after ${end.at - stopped} ms`);
    assert.strictEqual(server.output().split('\n').filter(Boolean).length, 1, server.output());
    assert.ok(!server.output().includes(token), 'the token is never printed');
});

test('the HTTP server refuses to start without a usable token', async (t) => {
    const cases = [
        { name: 'no settings file', settings: undefined },
        { name: 'no token', settings: { enabled: true } },
        { name: 'a token of 31 characters', settings: { enabled: true, token: 'a'.repeat(31) } },
        { name: 'a token that is not text', settings: { enabled: true, token: 12345678901234567890123456789012 } },
    ];
    for (const item of cases) {
        const data = dataFolder(t);
        if (item.settings)
            writeSettings(data, item.settings);
        const result = await qc(['mcp', '--http', '--port', '0'], { data });
        assert.deepStrictEqual([result.code, result.stdout, result.errors[0].code], [2, '', 'token_missing'], item.name);
        if (item.settings && typeof item.settings.token === 'string')
            assert.ok(!result.stderr.includes(item.settings.token), item.name);
    }
});

test('only the two servers need the MCP package: without it every other command works', async (t) => {
    const { qcRoot } = require('./support');
    const root = path.join(path.dirname(dataFolder(t)), 'share', 'lumora', 'qc');
    fs.cpSync(qcRoot, root, { recursive: true, verbatimSymlinks: true, filter: (source) => !source.includes(`${path.sep}node_modules`) });
    const data = dataFolder(t);
    const home = path.join(path.dirname(data), 'home');
    fs.mkdirSync(home);
    const run = (args) => new Promise((resolve) => {
        const child = spawn(path.join(root, 'lumora-qc'), args, { env: env(data, { HOME: home }), stdio: ['ignore', 'pipe', 'pipe'] });
        let stderr = '';
        child.stderr.on('data', (d) => { stderr += d; });
        child.on('close', (code) => resolve({ code, stderr }));
    });
    for (const args of [['projects', 'list', '--json'], ['presets', 'list', '--json'], ['mcp', 'install', '--client', 'codex'], ['engines', 'list', '--json']])
        assert.strictEqual((await run(args)).code, 0, args.join(' '));
    const server = await run(['mcp']);
    assert.strictEqual(server.code, 1);
    assert.strictEqual(JSON.parse(server.stderr.trim().split('\n').pop()).error.code, 'mcp_unavailable');
});
