'use strict';
// `mcp install|uninstall --client claude|codex|cursor [--skill]`: keeps the list of agent clients
// registered with Lumora in installs.json ({"version":1,"clients":{…}}) and prints plain lines to
// show the user. It never edits a client's own configuration: the lines say how to connect, the
// same text the application's connection snippets give.

const path = require('path');
const { DataFolder, writeJSONFile, readJSONFile } = require('./datafolder');
const { Exit, usageError, invalidArgument } = require('./errors');
const { isObject } = require('./json');
const { runtimeRoot } = require('./catalogue');

const clients = {
    claude: { name: 'Claude Code', skill: true },
    codex: { name: 'Codex', skill: true },
    cursor: { name: 'Cursor', skill: false },
};

function shellQuoted(text) {
    return `'${text.replace(/'/g, `'"'"'`)}'`;
}

// How a user connects the client to this launcher.
function connectionLines(id, launcher) {
    switch (id) {
    case 'claude':
        return [`Connect it with: claude mcp add lumora -- ${shellQuoted(launcher)} mcp`];
    case 'codex':
        return ['Add to ~/.codex/config.toml:', '[mcp_servers.lumora]', `command = ${JSON.stringify(launcher)}`, 'args = ["mcp"]',
            'tool_timeout_sec = 900'];
    default:
        return ["Add to Cursor's mcp.json:", JSON.stringify({ mcpServers: { lumora: { args: ['mcp'], command: launcher } } })];
    }
}

function readInstalls(file) {
    const value = readJSONFile(file);
    if (isObject(value) && value.version === 1 && isObject(value.clients))
        return value;
    return { version: 1, clients: {} };
}

function parse(args) {
    let client;
    let skill = false;
    for (let i = 0; i < args.length; i++) {
        if (args[i] === '--client' && i + 1 < args.length)
            client = args[++i];
        else if (args[i] === '--skill')
            skill = true;
        else if (args[i] !== '--json')
            throw usageError(`unknown argument ${args[i]}; usage: lumora-qc mcp install|uninstall --client claude|codex|cursor [--skill]`);
    }
    if (client === undefined)
        throw usageError('usage: lumora-qc mcp install|uninstall --client claude|codex|cursor [--skill]');
    if (!Object.prototype.hasOwnProperty.call(clients, client))
        throw invalidArgument(`"${client}" is not a supported agent client; choose claude, codex or cursor.`, 'unknown_client');
    return { client, skill };
}

async function installsCommand(verb, args, { out = process.stdout, dataFolder = new DataFolder(), env = process.env } = {}) {
    const { client, skill } = parse(args);
    const { name } = clients[client];
    const file = dataFolder.path('installs.json');
    const installs = readInstalls(file);
    const launcher = env.LUMORA_QC_LAUNCHER && path.isAbsolute(env.LUMORA_QC_LAUNCHER) ? env.LUMORA_QC_LAUNCHER : path.join(runtimeRoot, 'lumora-qc');
    const lines = [];
    if (verb === 'install') {
        installs.clients[client] = { launcher, skill: skill && clients[client].skill, installed: new Date().toISOString() };
        lines.push(`Registered Lumora for ${name}.`, ...connectionLines(client, launcher));
        if (skill && clients[client].skill)
            lines.push(`Skill: ask ${name} to "QC http://localhost:3000 on phones" and it runs Lumora's run_qc tool.`);
    } else {
        const known = Object.prototype.hasOwnProperty.call(installs.clients, client);
        delete installs.clients[client];
        lines.push(known ? `Removed Lumora from ${name}'s registration.` : `Lumora was not registered for ${name}.`);
        if (known)
            lines.push(`If ${name} still lists the lumora server, remove it there as well.`);
    }
    dataFolder.ensure();
    writeJSONFile(file, installs);
    await new Promise((resolve) => out.write(lines.join('\n') + '\n', resolve));
    return Exit.ok;
}

module.exports = { installsCommand, clients, connectionLines, shellQuoted };
