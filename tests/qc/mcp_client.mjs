// An MCP client for the QC engine's tests, built on the same pinned SDK that the engine ships
// (loaded from the staged runtime root), so the tests speak to the servers as real agent clients do.
//
//   import { connectStdio, connectHTTP } from './mcp_client.mjs';
//   const { client, transport } = await connectStdio({ env });        // lumora-qc mcp
//   const { client } = await connectHTTP(url, { token });             // lumora-qc mcp --http
//
// Run directly, it lists the tools of a server: node mcp_client.mjs stdio | http URL TOKEN

import path from 'node:path';
import { pathToFileURL } from 'node:url';

const root = process.env.LUMORA_QC_ROOT || path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'build', 'share', 'lumora', 'qc');
const sdk = (file) => import(pathToFileURL(path.join(root, 'node_modules', '@modelcontextprotocol', 'sdk', 'dist', 'esm', file)).href);

const { Client } = await sdk('client/index.js');
const { StdioClientTransport } = await sdk('client/stdio.js');
const { StreamableHTTPClientTransport } = await sdk('client/streamableHttp.js');

export const launcher = path.join(root, 'lumora-qc');

function newClient() {
    return new Client({ name: 'lumora-qc-tests', version: '1.0.0' });
}

// `lumora-qc mcp` as a child process; its standard error is collected in `stderr()`.
export async function connectStdio({ env = process.env } = {}) {
    const transport = new StdioClientTransport({ command: launcher, args: ['mcp'], env, stderr: 'pipe' });
    let stderr = '';
    transport.stderr.on('data', (data) => { stderr += data; });
    const client = newClient();
    await client.connect(transport);
    return { client, transport, stderr: () => stderr };
}

// The HTTP endpoint at `url`, with the token as a bearer token when one is given.
export async function connectHTTP(url, { token } = {}) {
    const headers = token === undefined ? {} : { Authorization: `Bearer ${token}` };
    const transport = new StreamableHTTPClientTransport(new URL(url), { requestInit: { headers } });
    const client = newClient();
    await client.connect(transport);
    return { client, transport };
}

// The JSON of a tool's text result.
export function toolJSON(result) {
    if (result.isError)
        throw new Error(`tool error: ${result.content.map((item) => item.text).join(' ')}`);
    return JSON.parse(result.content[0].text);
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) {
    const [mode, url, token] = process.argv.slice(2);
    const { client } = mode === 'http' ? await connectHTTP(url, { token }) : await connectStdio();
    const { tools } = await client.listTools();
    console.log(tools.map((tool) => tool.name).sort().join('\n'));
    await client.close();
}
