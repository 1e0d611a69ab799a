'use strict';
// `mcp install|uninstall --client claude|codex|cursor [--skill]`: registers Lumora with an agent
// client in that client's own configuration (clientconfig.js), or takes it out again, and keeps
// the list of registered clients in installs.json ({"version":1,"clients":{…}}), which the
// application reads. installs.json follows only what succeeded: a failure leaves it as it was,
// exits non-zero and says in its error line what is missing. Standard output carries plain lines
// for the user.

const path = require('path');
const { DataFolder, writeJSONFile, readJSONFile } = require('./datafolder');
const { Exit, usageError, invalidArgument } = require('./errors');
const { isObject } = require('./json');
const { runtimeRoot } = require('./catalogue');
const { configurators, homeFolder } = require('./clientconfig');

const clients = {
    claude: { name: 'Claude Code', skill: true },
    codex: { name: 'Codex', skill: true },
    cursor: { name: 'Cursor', skill: false },
};

// What an install made (folders, a configuration file, the mcpServers member) and may therefore
// take out again when it is empty; only these words are read back from installs.json.
const createdKeys = ['claudeFolder', 'codexFolder', 'cursorFolder', 'agentsFolder', 'skillsFolder', 'skillFolder', 'config', 'serversMember'];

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
    const home = homeFolder(env);
    const previous = isObject(installs.clients[client]) ? installs.clients[client] : {};
    const created = new Set((Array.isArray(previous.created) ? previous.created : []).filter((key) => createdKeys.includes(key)));
    const withSkill = skill && clients[client].skill;
    const configurator = configurators[client];
    let lines;
    if (verb === 'install') {
        lines = [`Registered Lumora for ${name}.`, ...await configurator.install({ home, launcher, skill: withSkill, env, created })];
        installs.clients[client] = { launcher, skill: withSkill, created: [...created].sort(), installed: new Date().toISOString() };
    } else {
        lines = [`Removed Lumora from ${name}.`, ...await configurator.uninstall({ home, env, created })];
        delete installs.clients[client];
    }
    dataFolder.ensure();
    writeJSONFile(file, installs);
    await new Promise((resolve) => out.write(lines.join('\n') + '\n', resolve));
    return Exit.ok;
}

module.exports = { installsCommand, clients };
