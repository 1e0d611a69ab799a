'use strict';
// The QC engine as an MCP server ("lumora"), for agent clients:
//   mcp                      over standard input and output; standard output carries protocol
//                            messages only, diagnostics go to standard error; ends when standard
//                            input closes or on SIGTERM
//   mcp --http --port N      Streamable HTTP at /mcp on 127.0.0.1 (N = 0: any free port); prints
//                            {"url":"http://127.0.0.1:PORT/mcp"} once it listens
// Tools: run_qc, list_engines, list_presets, list_projects, show_project; their results are the
// JSON of the matching commands as text, their failures tool errors with the command's message.
// While agent access is off in settings.json every tool call is refused (see createServer).
//
// The HTTP endpoint is reachable by every process of the machine and by every web page in the
// user's browser (cross-site requests, DNS rebinding), so before a request reaches the MCP package
// its Host must name this endpoint, an Origin (when sent) must be this endpoint's, and it must
// carry the agent token of settings.json as a bearer token (compared in constant time over
// SHA-256 digests). The token is read from the private settings file only, never from the
// command line or the environment, and is never printed.

const http = require('http');
const util = require('util');
const crypto = require('crypto');
const { createRequire } = require('module');
const { DataFolder } = require('./datafolder');
const { QCError, Exit, usageError } = require('./errors');
const { encode } = require('./json');
const { listEngines } = require('./engines');
const { parseRunArguments, runQC } = require('./run');
const { presets, ProjectStore } = require('./projects');
const { installsCommand } = require('./installs');
const packageInfo = require('../package.json');

const maxBodyBytes = 1024 * 1024;
// After a refused body: how much more is read and dropped, and for how long, before the
// connection is cut.
const maxDrainBytes = 64 * 1024 * 1024;
const drainLimitMs = 10000;
const minTokenLength = 32;
const shutdownLimitMs = 1500;

function loadSDK() {
    try {
        const sdkRequire = createRequire(require.resolve('@modelcontextprotocol/sdk/server/mcp.js'));
        return {
            McpServer: require('@modelcontextprotocol/sdk/server/mcp.js').McpServer,
            StdioServerTransport: require('@modelcontextprotocol/sdk/server/stdio.js').StdioServerTransport,
            StreamableHTTPServerTransport: require('@modelcontextprotocol/sdk/server/streamableHttp.js').StreamableHTTPServerTransport,
            z: sdkRequire('zod'),
        };
    } catch (error) {
        throw new QCError('mcp_unavailable', `The MCP package of the QC engine is not installed (${error.message}); scripts/setup.sh installs it.`);
    }
}

// MARK: Tools

function joined(value) {
    return Array.isArray(value) ? value.join(',') : value;
}

const accessOffMessage = "Agent access is off in Lumora's settings.";

function failure(text) {
    return { isError: true, content: [{ type: 'text', text }] };
}

// The user's switch in Lumora governs every agent, whichever way it connects: each tool call reads
// it anew from settings.json, so switching access off stops a client that is already connected
// at its next call, and switching it on lets the next call run. Connecting and listing the tools
// stay possible, so that a client can show why its calls are refused.
function createServer(sdk, dataFolder = new DataFolder()) {
    const { McpServer, z } = sdk;
    const server = new McpServer({ name: 'lumora', version: packageInfo.version });
    const answer = (produce) => async (input) => {
        if (!dataFolder.settings().agentAccess)
            return failure(accessOffMessage);
        try {
            return { content: [{ type: 'text', text: encode(await produce(input || {})) }] };
        } catch (error) {
            return failure(String((error && error.message) || error));
        }
    };
    const list = z.union([z.string(), z.array(z.string())]).optional();

    server.registerTool('run_qc', {
        title: 'Run QC',
        description: 'Checks a page with Lumora on emulated devices: renders it, checks viewport, horizontal overflow, '
            + 'assets, console errors and browser quirks, and returns {run_id, url, targets}. Devices and browsers are '
            + 'catalogue identifiers (default iphone-17 with safari-ios); themes light and/or dark; engine auto, '
            + 'system-webkit, real-mobile, chromium, webkit or firefox.',
        inputSchema: { url: z.string(), devices: list, browsers: list, themes: list, engine: z.string().optional() },
    }, answer(async (input) => {
        const words = [input.url];
        for (const key of ['devices', 'browsers', 'themes']) {
            if (input[key] !== undefined)
                words.push(`--${key}`, joined(input[key]));
        }
        if (input.engine !== undefined)
            words.push('--engine', input.engine);
        return runQC(parseRunArguments(words), { tool: 'run_qc', progress: (line) => process.stderr.write(line + '\n') });
    }));
    server.registerTool('list_engines', {
        title: 'List engines',
        description: 'The browser engines Lumora can render with, whether each is available, and install progress.',
    }, answer(() => listEngines(dataFolder, false)));
    server.registerTool('list_presets', {
        title: 'List presets',
        description: 'Named sets of device and browser targets that projects can use.',
    }, answer(() => ({ presets })));
    server.registerTool('list_projects', {
        title: 'List projects',
        description: 'The projects shared with the Lumora application: addresses, themes and device targets.',
    }, answer(() => new ProjectStore(dataFolder).list()));
    server.registerTool('show_project', {
        title: 'Show project',
        description: 'One project by its name or title.',
        inputSchema: { name: z.string() },
    }, answer((input) => new ProjectStore(dataFolder).show(input.name)));
    return server;
}

// Standard output belongs to the protocol: anything the process would log goes to standard error.
function keepStandardOutputForProtocol() {
    for (const name of ['log', 'info', 'debug', 'warn'])
        console[name] = (...args) => process.stderr.write(util.format(...args) + '\n');
}

function exitAfterFlush(code) {
    process.stdout.write('', () => process.exit(code));
}

// MARK: Standard input and output

async function serveStdio(sdk, onSignals) {
    keepStandardOutputForProtocol();
    const server = createServer(sdk, new DataFolder());
    const transport = new sdk.StdioServerTransport();
    let stopping = false;
    const stop = () => {
        if (stopping)
            return;
        stopping = true;
        setTimeout(() => process.exit(Exit.ok), shutdownLimitMs).unref();
        server.close().catch(() => {}).finally(() => exitAfterFlush(Exit.ok));
    };
    onSignals(stop);
    process.stdin.once('end', stop);
    process.stdin.once('close', stop);
    await server.connect(transport);
    return new Promise(() => {});
}

// MARK: Streamable HTTP

function characters(text) {
    return [...new Intl.Segmenter('en', { granularity: 'grapheme' }).segment(text)].length;
}

function agentToken(dataFolder) {
    const token = dataFolder.settings().token;
    if (typeof token !== 'string' || characters(token) < minTokenLength)
        throw new QCError('token_missing', 'Agent access needs a token of at least 32 characters in settings.json (agentAccess.token).', Exit.invalid);
    return token;
}

function digest(text) {
    return crypto.createHash('sha256').update(text, 'utf8').digest();
}

function reply(response, status, text, headers = {}) {
    response.writeHead(status, { 'content-type': 'text/plain; charset=utf-8', ...headers });
    response.end(text + '\n');
}

// The body, or undefined as soon as it grows past the limit (the rest is then left to
// refuseTooLarge).
function readBody(request) {
    return new Promise((resolve, reject) => {
        const chunks = [];
        let size = 0;
        const collect = (chunk) => {
            size += chunk.length;
            if (size <= maxBodyBytes)
                return chunks.push(chunk);
            request.off('data', collect);
            request.pause();
            return resolve(undefined);
        };
        request.on('data', collect);
        request.on('end', () => resolve(Buffer.concat(chunks)));
        request.on('error', reject);
    });
}

// 413, then the connection closes. What the client still sends is read and dropped first (for a
// bounded time and amount): closing a socket with unread data resets the connection, and a reset
// can discard the answer before the client has read it.
function refuseTooLarge(request, response) {
    const socket = request.socket;
    const cut = () => socket.destroy();
    const limit = setTimeout(cut, drainLimitMs);
    limit.unref();
    socket.once('close', () => clearTimeout(limit));
    let dropped = 0;
    request.on('data', (chunk) => {
        dropped += chunk.length;
        if (dropped > maxDrainBytes)
            cut();
    });
    const close = () => socket.end();
    if (request.readableEnded)
        response.once('finish', close);
    else
        request.once('end', close);
    request.resume();
    reply(response, 413, 'Payload too large.');
}

function parsePort(args) {
    const rest = args.filter((word) => word !== '--http');
    if (rest.length !== 2 || rest[0] !== '--port' || !/^\d{1,5}$/.test(rest[1]) || Number(rest[1]) > 65535)
        throw usageError('usage: lumora-qc mcp --http --port N (0 picks a free port)');
    return Number(rest[1]);
}

async function serveHTTP(sdk, port, onSignals, dataFolder = new DataFolder()) {
    const expected = digest(agentToken(dataFolder));
    const authorized = (header) => {
        // Authentication scheme names are case-insensitive: "bearer" and "BEARER" are Bearer too.
        const match = /^bearer +(.+)$/i.exec(typeof header === 'string' ? header : '');
        return match !== null && crypto.timingSafeEqual(digest(match[1]), expected);
    };

    const handle = async (request, response) => {
        const own = server.address().port;
        const hosts = [`127.0.0.1:${own}`, `localhost:${own}`];
        if (!hosts.includes(String(request.headers.host || '').toLowerCase()))
            return reply(response, 403, 'Forbidden: this endpoint answers only requests addressed to itself.');
        const origin = request.headers.origin;
        if (origin !== undefined && !hosts.map((host) => `http://${host}`).includes(String(origin).toLowerCase()))
            return reply(response, 403, 'Forbidden: requests from other origins are refused.');
        if (!authorized(request.headers.authorization))
            return reply(response, 401, 'Unauthorized: send the agent token as a bearer token.', { 'www-authenticate': 'Bearer' });
        let path;
        try {
            path = new URL(request.url, `http://127.0.0.1:${own}`).pathname;
        } catch {
            path = '';
        }
        if (path !== '/mcp')
            return reply(response, 404, 'Not found: the MCP endpoint is /mcp.');
        if (request.method !== 'POST')
            return reply(response, 405, 'Method not allowed: this endpoint takes POST requests only.', { allow: 'POST' });
        const declared = Number(request.headers['content-length']);
        if (Number.isFinite(declared) && declared > maxBodyBytes)
            return refuseTooLarge(request, response);
        const body = await readBody(request);
        if (body === undefined)
            return refuseTooLarge(request, response);
        let message;
        try {
            message = JSON.parse(body.toString('utf8'));
        } catch {
            response.writeHead(400, { 'content-type': 'application/json' });
            response.end(JSON.stringify({ jsonrpc: '2.0', error: { code: -32700, message: 'Parse error' }, id: null }));
            return undefined;
        }
        // One server and transport per request: requests share no session state.
        const mcp = createServer(sdk, dataFolder);
        const transport = new sdk.StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
        response.on('close', () => {
            transport.close().catch(() => {});
            mcp.close().catch(() => {});
        });
        await mcp.connect(transport);
        await transport.handleRequest(request, response, message);
        return undefined;
    };

    const server = http.createServer((request, response) => {
        handle(request, response).catch(() => {
            if (!response.headersSent)
                reply(response, 500, 'Internal error.');
            else
                response.end();
        });
    });
    server.on('clientError', (error, socket) => socket.destroy());

    await new Promise((resolve, reject) => {
        server.once('error', (error) => reject(new QCError('listen_failed', `The MCP endpoint cannot listen on 127.0.0.1:${port}: ${error.code || error.message}`)));
        server.listen(port, '127.0.0.1', resolve);
    });
    let stopping = false;
    onSignals(() => {
        if (stopping)
            return;
        stopping = true;
        setTimeout(() => process.exit(Exit.ok), shutdownLimitMs).unref();
        server.close(() => exitAfterFlush(Exit.ok));
        server.closeAllConnections();
    });
    // The announced address names 127.0.0.1 exactly: the application accepts no other host.
    process.stdout.write(JSON.stringify({ url: `http://127.0.0.1:${server.address().port}/mcp` }) + '\n');
    return new Promise(() => {});
}

async function mcpCommand(args, { onSignals }) {
    if (args[0] === 'install' || args[0] === 'uninstall')
        return installsCommand(args[0], args.slice(1));
    if (args.length === 0)
        return serveStdio(loadSDK(), onSignals);
    if (args.includes('--http')) {
        const port = parsePort(args);
        const dataFolder = new DataFolder();
        agentToken(dataFolder);
        return serveHTTP(loadSDK(), port, onSignals, dataFolder);
    }
    throw usageError('usage: lumora-qc mcp [--http --port N] | mcp install|uninstall --client claude|codex|cursor [--skill]');
}

module.exports = { mcpCommand, createServer };
