'use strict';
// Registering Lumora with an agent client in that client's own configuration, the way each client
// documents it, and taking it out again:
//   Claude Code  `claude mcp add --scope user lumora -- LAUNCHER mcp` (its own command line, found
//                on PATH); the skill ~/.claude/skills/lumora/SKILL.md
//   Codex        the table [mcp_servers.lumora] in ~/.codex/config.toml; the skill
//                ~/.agents/skills/lumora/SKILL.md
//   Cursor       the member "lumora" of "mcpServers" in ~/.cursor/mcp.json
// Only Lumora's own entry changes: every other byte of those files stays as it was, and a file or
// folder that the install created goes again with the uninstall when nothing else is left in it.
//
// Files are the user's: they are written atomically (a private temporary file beside them, then
// renamed over), never through a symbolic link (a link anywhere below the home folder on the way
// to them refuses the change), and only at the fixed places named here below HOME; nothing taken
// from outside input becomes a path.

const fs = require('fs');
const os = require('os');
const path = require('path');
const crypto = require('crypto');
const { spawn } = require('child_process');
const { QCError } = require('./errors');
const { writeFileAtomic, isTestOrQARun } = require('./datafolder');
const { TomlShapeError, tableSpans, withTable, withoutTable, tomlString } = require('./tomltables');
const { objectAt, withMember, withoutMember, skipSpace } = require('./jsonmembers');

const claudeTimeLimitMs = 60000;

function refused(message) {
    return new QCError('client_config', message);
}

// MARK: Places

// A test or QA run never changes the agent clients of the user who runs it: it must be given a
// HOME of its own.
function homeFolder(env, testRun = isTestOrQARun(env, process.argv)) {
    const home = env.HOME || os.homedir();
    if (!home || !path.isAbsolute(home))
        throw refused('The home folder is unknown (HOME is not an absolute path), so no agent client can be configured.');
    if (testRun && path.resolve(home) === path.resolve(os.userInfo().homedir))
        throw refused("A test run does not change the agent clients in the user's own home folder; give it a HOME of its own.");
    return home;
}

// Each place is a list of names below HOME; `shown` writes it as the user knows it (~/.codex/…).
function shown(parts) {
    return ['~', ...parts].join('/');
}

function lstatOrUndefined(file) {
    try {
        return fs.lstatSync(file);
    } catch (error) {
        if (error.code === 'ENOENT')
            return undefined;
        throw refused(`${file} cannot be read (${error.code}).`);
    }
}

// Makes the folders `parts` below HOME (0700), refusing any that is a symbolic link or not a
// folder. Returns the ones it made, as keys of `created`.
function ensureFolders(home, parts, created, keyOf) {
    for (let depth = 1; depth <= parts.length; depth++) {
        const sub = parts.slice(0, depth);
        const folder = path.join(home, ...sub);
        const stat = lstatOrUndefined(folder);
        if (stat === undefined) {
            fs.mkdirSync(folder, { mode: 0o700 });
            if (keyOf(sub))
                created.add(keyOf(sub));
        } else if (stat.isSymbolicLink()) {
            throw refused(`${shown(sub)} is a symbolic link; Lumora does not write through it. Add the connection snippet by hand.`);
        } else if (!stat.isDirectory()) {
            throw refused(`${shown(sub)} is not a folder.`);
        }
    }
}

// {text, mode} of a file below HOME, or undefined when it is missing. A symbolic link (at the file
// or on the way to it) or anything but a plain file is refused.
function readOwnFile(home, parts) {
    for (let depth = 1; depth < parts.length; depth++) {
        const stat = lstatOrUndefined(path.join(home, ...parts.slice(0, depth)));
        if (stat === undefined)
            return undefined;
        if (stat.isSymbolicLink() || !stat.isDirectory())
            throw refused(`${shown(parts.slice(0, depth))} is a symbolic link or not a folder; Lumora does not write through it. Add the connection snippet by hand.`);
    }
    let fd;
    try {
        fd = fs.openSync(path.join(home, ...parts), fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW);
    } catch (error) {
        if (error.code === 'ENOENT')
            return undefined;
        if (error.code === 'ELOOP')
            throw refused(`${shown(parts)} is a symbolic link; Lumora does not write through it. Add the connection snippet by hand.`);
        throw refused(`${shown(parts)} cannot be read (${error.code}).`);
    }
    try {
        const stat = fs.fstatSync(fd);
        if (!stat.isFile())
            throw refused(`${shown(parts)} is not a plain file.`);
        return { text: fs.readFileSync(fd, 'utf8'), mode: stat.mode & 0o777 };
    } finally {
        fs.closeSync(fd);
    }
}

function writeOwnFile(home, parts, text, mode) {
    writeFileAtomic(path.join(home, ...parts), text, mode);
}

function removeOwnFile(home, parts) {
    fs.rmSync(path.join(home, ...parts), { force: true });
}

// Removes the folders among `parts` (deepest first) that the install made and that are empty now.
function removeCreatedFolders(home, parts, created, keyOf) {
    for (let depth = parts.length; depth >= 1; depth--) {
        const key = keyOf(parts.slice(0, depth));
        if (!key || !created.has(key))
            continue;
        try {
            fs.rmdirSync(path.join(home, ...parts.slice(0, depth)));
        } catch {
            return; // not empty (or already gone): what is in it is not ours to remove
        }
    }
}

// MARK: Skill

const skillText = `---
name: lumora
description: Check a web page with Lumora on emulated phones, tablets and desktops (viewport, horizontal overflow, assets, console errors, browser quirks). Use when asked to QC a page, check it on devices, or look for mobile layout problems.
---

# Lumora QC

Use the \`lumora\` MCP server's tools:

1. \`run_qc\` with the page's address (http or https). Name devices and browsers with catalogue
   identifiers when the user asks for them (for example \`iphone-17\` with \`safari-ios\`,
   \`pixel-9\` with \`chrome-android\`); \`list_presets\` and \`list_projects\` give ready-made sets.
   Themes are \`light\` and/or \`dark\`.
2. Report each target's status (pass, warn, fail, error), its findings and the screenshot paths.
3. When Lumora answers that agent access is off, ask the user to turn on "Let coding agents use
   Lumora" in Lumora's settings; do not retry until they have.
`;

function digest(text) {
    return crypto.createHash('sha256').update(text, 'utf8').digest('hex');
}

// Writes the skill into the client's documented place for a user's own skills.
function writeSkill(home, folder, created, keyOf) {
    ensureFolders(home, folder, created, keyOf);
    const file = [...folder, 'SKILL.md'];
    const before = readOwnFile(home, file);
    writeOwnFile(home, file, skillText, before ? before.mode : 0o600);
}

// Removes the skill when it is the text Lumora wrote (one the user changed is kept); returns a
// line to show, or undefined when there was none.
function removeSkill(home, folder, created, keyOf) {
    const file = [...folder, 'SKILL.md'];
    const before = readOwnFile(home, file);
    if (!before)
        return undefined;
    if (digest(before.text) !== digest(skillText))
        return `Kept ${shown(file)}: it was changed after Lumora wrote it.`;
    removeOwnFile(home, file);
    removeCreatedFolders(home, folder, created, keyOf);
    return `Removed the skill ${shown(file)}.`;
}

// MARK: Claude Code

// The absolute path of `name` on PATH, or undefined.
function onPath(name, env) {
    for (const folder of String(env.PATH || '').split(':')) {
        if (!path.isAbsolute(folder))
            continue;
        const candidate = path.join(folder, name);
        try {
            fs.accessSync(candidate, fs.constants.X_OK);
            if (fs.statSync(candidate).isFile())
                return candidate;
        } catch {
            // Not here.
        }
    }
    return undefined;
}

// Runs the claude command line (argv, no shell); resolves to {code, output}.
function runClaude(program, args, env) {
    return new Promise((resolve) => {
        const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
        let output = '';
        child.stdout.on('data', (d) => { output += d; });
        child.stderr.on('data', (d) => { output += d; });
        const limit = setTimeout(() => child.kill('SIGTERM'), claudeTimeLimitMs);
        child.on('error', (error) => {
            clearTimeout(limit);
            resolve({ code: -1, output: error.message });
        });
        child.on('close', (code, signal) => {
            clearTimeout(limit);
            resolve({ code: code === null ? 128 + (os.constants.signals[signal] || 0) : code, output: output.trim() });
        });
    });
}

function claudeProgram(env) {
    const program = onPath('claude', env);
    if (!program)
        throw refused("Claude Code's command line (claude) is not on PATH, so Lumora cannot register with Claude Code. Install Claude Code, or run the connection snippet where claude works.");
    return program;
}

const claudeSkill = ['.claude', 'skills', 'lumora'];
const claudeFolders = (parts) => (parts.length === 3 ? 'skillFolder' : parts.length === 2 ? 'skillsFolder' : parts.length === 1 ? 'claudeFolder' : undefined);

const claude = {
    async install({ home, launcher, skill, env, created }) {
        const program = claudeProgram(env);
        // A server of that name in the user's scope is replaced: `add` refuses to overwrite one.
        await runClaude(program, ['mcp', 'remove', '--scope', 'user', 'lumora'], env);
        const added = await runClaude(program, ['mcp', 'add', '--scope', 'user', 'lumora', '--', launcher, 'mcp'], env);
        if (added.code !== 0)
            throw refused(`claude mcp add did not finish (exit ${added.code})${added.output ? `: ${added.output}` : '.'}`);
        const lines = ['Added the lumora server for every project: claude mcp add --scope user lumora.'];
        if (skill) {
            writeSkill(home, claudeSkill, created, claudeFolders);
            lines.push(`Added the /lumora skill: ${shown([...claudeSkill, 'SKILL.md'])}.`);
        }
        return lines;
    },
    async uninstall({ home, env, created }) {
        const program = claudeProgram(env);
        const removed = await runClaude(program, ['mcp', 'remove', '--scope', 'user', 'lumora'], env);
        if (removed.code !== 0)
            throw refused(`claude mcp remove did not finish (exit ${removed.code})${removed.output ? `: ${removed.output}` : '.'}`);
        const lines = ['Removed the lumora server: claude mcp remove --scope user lumora.'];
        const skillLine = removeSkill(home, claudeSkill, created, claudeFolders);
        if (skillLine)
            lines.push(skillLine);
        return lines;
    },
};

// MARK: Codex

const codexConfig = ['.codex', 'config.toml'];
const codexTable = ['mcp_servers', 'lumora'];
const codexSkill = ['.agents', 'skills', 'lumora'];
const codexFolders = (parts) => {
    if (parts[0] === '.codex')
        return parts.length === 1 ? 'codexFolder' : undefined;
    return parts.length === 3 ? 'skillFolder' : parts.length === 2 ? 'skillsFolder' : 'agentsFolder';
};

function codexBlock(launcher) {
    return `[mcp_servers.lumora]\ncommand = ${tomlString(launcher)}\nargs = ["mcp"]\ntool_timeout_sec = 900\n`;
}

function tomlRefusal(error) {
    if (error instanceof TomlShapeError)
        return refused(`${shown(codexConfig)} defines mcp_servers.lumora in a form Lumora does not edit, or cannot be read as TOML (${error.message}); add the connection snippet by hand.`);
    return error;
}

const codex = {
    async install({ home, launcher, skill, created }) {
        const before = readOwnFile(home, codexConfig);
        let text;
        try {
            text = withTable(before ? before.text : '', codexTable, codexBlock(launcher));
        } catch (error) {
            throw tomlRefusal(error);
        }
        ensureFolders(home, codexConfig.slice(0, 1), created, codexFolders);
        writeOwnFile(home, codexConfig, text, before ? before.mode : 0o600);
        if (!before)
            created.add('config');
        const lines = [`Added [mcp_servers.lumora] to ${shown(codexConfig)}.`];
        if (skill) {
            writeSkill(home, codexSkill, created, codexFolders);
            lines.push(`Added the lumora skill: ${shown([...codexSkill, 'SKILL.md'])}.`);
        }
        return lines;
    },
    async uninstall({ home, created }) {
        const lines = [];
        const before = readOwnFile(home, codexConfig);
        let spans = [];
        try {
            spans = before ? tableSpans(before.text, codexTable) : [];
        } catch (error) {
            throw tomlRefusal(error);
        }
        if (spans.length > 0) {
            const text = withoutTable(before.text, codexTable);
            if (text.trim() === '' && created.has('config'))
                removeOwnFile(home, codexConfig);
            else
                writeOwnFile(home, codexConfig, text, before.mode);
            removeCreatedFolders(home, codexConfig.slice(0, 1), created, codexFolders);
            lines.push(`Removed [mcp_servers.lumora] from ${shown(codexConfig)}.`);
        } else {
            lines.push(`${shown(codexConfig)} held no [mcp_servers.lumora].`);
        }
        const skillLine = removeSkill(home, codexSkill, created, codexFolders);
        if (skillLine)
            lines.push(skillLine);
        return lines;
    },
};

// MARK: Cursor

const cursorConfig = ['.cursor', 'mcp.json'];
const cursorFolders = (parts) => (parts.length === 1 ? 'cursorFolder' : undefined);

// The document's top-level object and its "mcpServers" object (undefined when absent), from text
// that must be plain JSON holding an object.
function cursorObjects(text) {
    let value;
    try {
        value = JSON.parse(text);
    } catch {
        value = undefined;
    }
    const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
    if (!isObject(value) || (value.mcpServers !== undefined && !isObject(value.mcpServers)))
        throw refused(`${shown(cursorConfig)} is not a JSON object with an "mcpServers" object; Lumora does not edit it. Add the connection snippet by hand.`);
    const top = objectAt(text, skipSpace(text, 0));
    const member = top.members.filter((m) => m.key === 'mcpServers').pop();
    return { top, servers: member ? objectAt(text, member.valueStart) : undefined };
}

const cursor = {
    async install({ home, launcher, created }) {
        const entry = { command: launcher, args: ['mcp'] };
        const before = readOwnFile(home, cursorConfig);
        let text;
        if (!before || before.text.trim() === '') {
            text = JSON.stringify({ mcpServers: { lumora: entry } }, null, 2) + '\n';
            created.add('config');
        } else {
            const { top, servers } = cursorObjects(before.text);
            if (servers) {
                text = withMember(before.text, servers, 'lumora', entry);
            } else {
                text = withMember(before.text, top, 'mcpServers', { lumora: entry });
                created.add('serversMember');
            }
        }
        ensureFolders(home, cursorConfig.slice(0, 1), created, cursorFolders);
        writeOwnFile(home, cursorConfig, text, before ? before.mode : 0o600);
        return [`Added the server "lumora" to ${shown(cursorConfig)}.`];
    },
    async uninstall({ home, created }) {
        const before = readOwnFile(home, cursorConfig);
        if (!before || before.text.trim() === '')
            return [`${shown(cursorConfig)} held no "lumora" server.`];
        const { servers } = cursorObjects(before.text);
        if (!servers || !servers.members.some((m) => m.key === 'lumora'))
            return [`${shown(cursorConfig)} held no "lumora" server.`];
        let text = withoutMember(before.text, servers, 'lumora');
        let left = cursorObjects(text);
        if (created.has('serversMember') && left.servers && left.servers.members.length === 0) {
            text = withoutMember(text, left.top, 'mcpServers');
            left = cursorObjects(text);
        }
        if (created.has('config') && left.top.members.every((m) => m.key === 'mcpServers') && (!left.servers || left.servers.members.length === 0)) {
            removeOwnFile(home, cursorConfig);
            removeCreatedFolders(home, cursorConfig.slice(0, 1), created, cursorFolders);
        } else {
            writeOwnFile(home, cursorConfig, text, before.mode);
        }
        return [`Removed the server "lumora" from ${shown(cursorConfig)}.`];
    },
};

const configurators = { claude, codex, cursor };

module.exports = { configurators, homeFolder, skillText, onPath };
