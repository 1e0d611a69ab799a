'use strict';
// `mcp install|uninstall --client …`: Lumora registered in each agent client's own configuration
// (a temporary HOME, the fake `claude` first on PATH), everything else in those files kept byte
// for byte, installs.json following only what succeeded, and the refusals that leave every file
// as it was.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { sourceDir, dataFolder, tempFolder, qc, mode, readJSONLines } = require('./support');

const fakeClients = path.join(sourceDir, 'tests', 'fakes', 'agent-clients');
const launcher = "/opt/Lumora's \"qc\"/lumora-qc";

// A private HOME, and the environment of an engine command that uses it.
function home(t, { claude = true } = {}) {
    const folder = tempFolder('lumora-home-');
    t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
    const log = path.join(path.dirname(folder), `${path.basename(folder)}-claude.jsonl`);
    t.after(() => fs.rmSync(log, { force: true }));
    const env = {
        HOME: folder,
        LUMORA_QC_LAUNCHER: launcher,
        FAKE_CLAUDE_LOG: log,
        PATH: claude ? `${fakeClients}:${process.env.PATH}` : '/usr/bin:/bin',
    };
    return { folder, env, log, claudeCalls: () => (fs.existsSync(log) ? readJSONLines(log) : []) };
}

function write(folder, relative, text, fileMode = 0o644) {
    const file = path.join(folder, relative);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, text, { mode: fileMode });
    return file;
}

function read(folder, relative) {
    return fs.readFileSync(path.join(folder, relative), 'utf8');
}

// Every file (and symbolic link) below a folder, as relative path → content.
function snapshot(folder) {
    const out = {};
    const walk = (dir) => {
        for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
            const full = path.join(dir, entry.name);
            if (entry.isSymbolicLink())
                out[path.relative(folder, full)] = `-> ${fs.readlinkSync(full)}`;
            else if (entry.isDirectory())
                walk(full);
            else
                out[path.relative(folder, full)] = fs.readFileSync(full, 'utf8');
        }
    };
    walk(folder);
    return out;
}

function installed(data) {
    const file = path.join(data, 'installs.json');
    return fs.existsSync(file) ? Object.keys(JSON.parse(fs.readFileSync(file, 'utf8')).clients).sort() : undefined;
}

const codexBefore = `# my settings
model = "o3"

[mcp_servers.docs]
command = "docs-server"
args = [
  "--port", # the port
  "[not a table]",
]

[profiles.fast]
description = """
[mcp_servers.lumora]
is only text here
"""
`;

const cursorBefore = `{
    "mcpServers": {
        "github": { "command": "gh-mcp", "args": [] }
    },
    "theme": "dark"
}
`;

const codexTable = `[mcp_servers.lumora]
command = "/opt/Lumora's \\"qc\\"/lumora-qc"
args = ["mcp"]
tool_timeout_sec = 900
`;

test('install and uninstall for the three clients keep every other entry byte for byte', async (t) => {
    const data = dataFolder(t);
    const { folder, env, claudeCalls } = home(t);
    write(folder, '.codex/config.toml', codexBefore);
    write(folder, '.cursor/mcp.json', cursorBefore);
    write(folder, '.claude/skills/other/SKILL.md', 'not ours');
    const before = snapshot(folder);

    for (const [client, skill] of [['claude', true], ['codex', true], ['cursor', false]]) {
        const result = await qc(['mcp', 'install', '--client', client, ...(skill ? ['--skill'] : [])], { data, env });
        assert.strictEqual(result.code, 0, `${client}: ${result.stderr}`);
        assert.ok(result.lines.length >= 2 && result.lines.every((line) => !line.startsWith('{')), result.stdout);
    }
    assert.deepStrictEqual(claudeCalls(), [
        ['mcp', 'remove', '--scope', 'user', 'lumora'],
        ['mcp', 'add', '--scope', 'user', 'lumora', '--', launcher, 'mcp'],
    ]);
    assert.strictEqual(read(folder, '.codex/config.toml'), `${codexBefore}\n${codexTable}`);
    const cursor = JSON.parse(read(folder, '.cursor/mcp.json'));
    assert.deepStrictEqual(cursor.mcpServers.lumora, { command: launcher, args: ['mcp'] });
    assert.deepStrictEqual(Object.keys(cursor.mcpServers), ['github', 'lumora']);
    assert.ok(read(folder, '.cursor/mcp.json').startsWith(cursorBefore.slice(0, cursorBefore.indexOf('[] }') + 4) + ',\n        "lumora": {\n'));
    for (const skill of ['.claude/skills/lumora/SKILL.md', '.agents/skills/lumora/SKILL.md']) {
        assert.match(read(folder, skill), /^---\nname: lumora\ndescription: /, skill);
        assert.strictEqual(mode(path.join(folder, skill)), 0o600, skill);
    }
    assert.strictEqual(mode(path.join(folder, '.codex/config.toml')), 0o644, 'an existing file keeps its mode');
    assert.deepStrictEqual(installed(data), ['claude', 'codex', 'cursor']);
    assert.strictEqual(mode(path.join(data, 'installs.json')), 0o600);

    // Installing again replaces Lumora's entries instead of adding second ones.
    assert.strictEqual((await qc(['mcp', 'install', '--client', 'codex', '--skill'], { data, env })).code, 0);
    assert.strictEqual((await qc(['mcp', 'install', '--client', 'cursor'], { data, env })).code, 0);
    assert.strictEqual(read(folder, '.codex/config.toml'), `${codexBefore}\n${codexTable}`);
    assert.deepStrictEqual(Object.keys(JSON.parse(read(folder, '.cursor/mcp.json')).mcpServers), ['github', 'lumora']);

    for (const client of ['claude', 'codex', 'cursor']) {
        const result = await qc(['mcp', 'uninstall', '--client', client], { data, env });
        assert.strictEqual(result.code, 0, `${client}: ${result.stderr}`);
    }
    assert.deepStrictEqual(claudeCalls().pop(), ['mcp', 'remove', '--scope', 'user', 'lumora']);
    assert.deepStrictEqual(snapshot(folder), before, 'exactly what the installs added is gone');
    assert.ok(!fs.existsSync(path.join(folder, '.agents')), 'the skill folders the install made are gone');
    assert.deepStrictEqual(installed(data), []);
});

test('a home without any client configuration: the files are made privately and go again', async (t) => {
    const data = dataFolder(t);
    const { folder, env } = home(t);
    for (const client of ['codex', 'cursor'])
        assert.strictEqual((await qc(['mcp', 'install', '--client', client, '--skill'], { data, env })).code, 0, client);
    assert.strictEqual(read(folder, '.codex/config.toml'), codexTable);
    assert.deepStrictEqual(JSON.parse(read(folder, '.cursor/mcp.json')), { mcpServers: { lumora: { command: launcher, args: ['mcp'] } } });
    for (const [file, expected] of [['.codex', 0o700], ['.codex/config.toml', 0o600], ['.cursor', 0o700], ['.cursor/mcp.json', 0o600], ['.agents/skills/lumora', 0o700]])
        assert.strictEqual(mode(path.join(folder, file)), expected, file);
    assert.ok(!fs.existsSync(path.join(folder, '.cursor/skills')), 'Cursor takes no skill');

    // An entry the user adds meanwhile stays, and so does the file that holds it.
    const withOther = read(folder, '.cursor/mcp.json').replace('"mcpServers": {', '"mcpServers": {\n    "mine": {"command": "m"},');
    write(folder, '.cursor/mcp.json', withOther);
    for (const client of ['codex', 'cursor'])
        assert.strictEqual((await qc(['mcp', 'uninstall', '--client', client], { data, env })).code, 0, client);
    assert.deepStrictEqual(fs.readdirSync(folder), ['.cursor']);
    assert.deepStrictEqual(JSON.parse(read(folder, '.cursor/mcp.json')), { mcpServers: { mine: { command: 'm' } } });
});

test('refusals name what is missing and leave every file and installs.json as they were', async (t) => {
    const cases = [
        {
            name: 'no claude on PATH', client: 'claude', claude: false,
            message: /Claude Code's command line \(claude\) is not on PATH/,
        },
        {
            name: 'claude mcp add fails', client: 'claude', env: { FAKE_CLAUDE_STATUS_ADD: '1', FAKE_CLAUDE_STDERR: 'config locked' },
            message: /^claude mcp add did not finish \(exit 1\): config locked$/,
        },
        {
            name: 'config.toml is a symbolic link', client: 'codex',
            prepare: (folder) => {
                const target = write(folder, 'dotfiles/config.toml', 'model = "o3"\n');
                fs.mkdirSync(path.join(folder, '.codex'));
                fs.symlinkSync(target, path.join(folder, '.codex', 'config.toml'));
            },
            message: /~\/\.codex\/config\.toml is a symbolic link/,
        },
        {
            name: 'the .cursor folder is a symbolic link', client: 'cursor',
            prepare: (folder) => {
                fs.mkdirSync(path.join(folder, 'elsewhere'));
                fs.symlinkSync(path.join(folder, 'elsewhere'), path.join(folder, '.cursor'));
            },
            message: /~\/\.cursor is a symbolic link/,
        },
        {
            name: 'lumora defined inline in config.toml', client: 'codex',
            prepare: (folder) => write(folder, '.codex/config.toml', 'mcp_servers = { lumora = { command = "x" } }\n'),
            message: /defines mcp_servers\.lumora in a form Lumora does not edit/,
        },
        {
            name: 'mcp.json with comments', client: 'cursor',
            prepare: (folder) => write(folder, '.cursor/mcp.json', '{ // mine\n "mcpServers": {} }\n'),
            message: /mcp\.json is not a JSON object/,
        },
    ];
    for (const item of cases) {
        const data = dataFolder(t);
        const { folder, env, claudeCalls } = home(t, { claude: item.claude !== false });
        if (item.prepare)
            item.prepare(folder);
        const before = snapshot(folder);
        const result = await qc(['mcp', 'install', '--client', item.client, '--skill'], { data, env: { ...env, ...item.env } });
        assert.strictEqual(result.code, 1, item.name);
        assert.strictEqual(result.errors.length, 1, item.name);
        assert.match(result.errors[0].message, item.message, item.name);
        assert.deepStrictEqual(snapshot(folder), before, item.name);
        assert.strictEqual(installed(data), undefined, item.name);
        if (item.claude === false)
            assert.deepStrictEqual(claudeCalls(), [], item.name);
    }
});

test('arguments: other clients and a missing client are refused', async (t) => {
    const data = dataFolder(t);
    const { env } = home(t);
    const other = await qc(['mcp', 'install', '--client', 'other'], { data, env });
    assert.deepStrictEqual([other.code, other.errors.length, other.errors[0].code], [2, 1, 'unknown_client']);
    assert.strictEqual((await qc(['mcp', 'install'], { data, env })).code, 64);
});

test("a test run never configures the clients of the user's own home folder", () => {
    const os = require('os');
    const { qcRoot } = require('./support');
    const { homeFolder } = require(path.join(qcRoot, 'dist', 'clientconfig.js'));
    const own = os.userInfo().homedir;
    assert.throws(() => homeFolder({ HOME: own }, true), /A test run does not change the agent clients/);
    assert.throws(() => homeFolder({ HOME: 'relative/home' }, false), /HOME is not an absolute path/);
    assert.strictEqual(homeFolder({ HOME: own }, false), own);
    assert.strictEqual(homeFolder({ HOME: '/tmp/elsewhere' }, true), '/tmp/elsewhere');
});
