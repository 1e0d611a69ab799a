'use strict';
// Projects, presets and agent registration as the application's projects store and installer use
// them: a project file saved, listed, shown, replaced and deleted; refused files; installs.json.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { sourceDir, dataFolder, qc, mode, tempFolder, scenarioFile } = require('./support');

// A project file as the application writes it: one line, sorted keys, slashes not escaped.
const projectFile = {
    name: 'Shop checkout', title: 'Shop checkout', urls: ['https://shop.example/cart', 'http://127.0.0.1:8080/'],
    themes: ['light', 'dark'], notes: 'Check the pay button.', preset: 'phones',
    targets: [{ device: 'iphone-17', browser: 'safari-ios', orientation: 'portrait', exact: { os: '27', version: '27', layout: 'compact', posture: 'default', navigationMode: 'gesture' } }],
};

function writeFile(t, value) {
    const folder = tempFolder('lumora-project-');
    t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
    const file = path.join(folder, 'project.json');
    fs.writeFileSync(file, typeof value === 'string' ? value : JSON.stringify(value), { mode: 0o600 });
    return file;
}

function json(result) {
    assert.strictEqual(result.code, 0, result.stderr);
    assert.strictEqual(result.lines.length, 1);
    return JSON.parse(result.lines[0]);
}

test('a project is saved, listed, shown (by name or title), refused a second time, replaced and deleted', async (t) => {
    const data = dataFolder(t);
    const file = writeFile(t, projectFile);
    const saved = json(await qc(['projects', 'save', file, '--json'], { data }));
    assert.deepStrictEqual([saved.name, saved.title, saved.version, saved.target_count], ['shop-checkout', 'Shop checkout', 1, 4]);
    const stored = path.join(data, 'projects', 'shop-checkout.json');
    assert.strictEqual(mode(path.join(data, 'projects')), 0o700);
    assert.strictEqual(mode(stored), 0o600);

    const listed = json(await qc(['projects', 'list', '--json'], { data }));
    assert.deepStrictEqual(listed.projects.map((p) => [p.name, p.urls, p.themes, p.preset, p.notes]),
        [['shop-checkout', projectFile.urls, ['light', 'dark'], 'phones', 'Check the pay button.']]);
    assert.deepStrictEqual(listed.skipped, []);
    for (const query of ['shop-checkout', 'Shop checkout'])
        assert.strictEqual(json(await qc(['projects', 'show', query, '--json'], { data })).name, 'shop-checkout', query);

    const again = await qc(['projects', 'save', file, '--json'], { data });
    assert.deepStrictEqual([again.code, again.errors[0].code], [1, 'project_exists']);
    const replaced = json(await qc(['projects', 'save', writeFile(t, { ...projectFile, title: 'Checkout' }), '--replace', '--json'], { data }));
    assert.deepStrictEqual([replaced.title, replaced.created], ['Checkout', saved.created]);

    assert.deepStrictEqual(json(await qc(['projects', 'delete', 'shop-checkout', '--json'], { data })), { deleted: 'shop-checkout' });
    assert.ok(!fs.existsSync(stored));
    for (const verb of ['show', 'delete']) {
        const missing = await qc(['projects', verb, 'shop-checkout', '--json'], { data });
        assert.deepStrictEqual([missing.code, missing.errors[0].code], [1, 'not_found'], verb);
    }
});

test('refused project files: exit 2 and "invalid_project", nothing stored', async (t) => {
    const data = dataFolder(t);
    const cases = [
        { name: 'not JSON', file: '{"name":' },
        { name: 'an array', file: [projectFile] },
        { name: 'no name', file: { ...projectFile, name: undefined } },
        { name: 'a name without letters', file: { ...projectFile, name: '!!!' } },
        { name: 'no addresses', file: { ...projectFile, urls: [] } },
        { name: 'an address with credentials', file: { ...projectFile, urls: ['https://u:p@shop.example/'] } },
        { name: 'a file address', file: { ...projectFile, urls: ['file:///etc/passwd'] } },
        { name: 'an unknown theme', file: { ...projectFile, themes: ['sepia'] } },
        { name: 'notes of 501 characters', file: { ...projectFile, notes: 'n'.repeat(501) } },
        { name: 'an unknown preset', file: { ...projectFile, preset: 'watches' } },
        { name: 'a target without device', file: { ...projectFile, targets: [{ browser: 'safari-ios' }] } },
    ];
    const results = await Promise.all(cases.map((item) => qc(['projects', 'save', writeFile(t, item.file), '--json'], { data })));
    for (const [i, item] of cases.entries()) {
        const result = results[i];
        assert.deepStrictEqual([result.code, result.errors[0] && result.errors[0].code], [2, 'invalid_project'], item.name);
    }
    const notes500 = json(await qc(['projects', 'save', writeFile(t, { ...projectFile, notes: 'é'.repeat(500) }), '--json'], { data }));
    assert.strictEqual(notes500.name, 'shop-checkout', 'notes of exactly 500 characters are fine');
    assert.strictEqual(fs.readdirSync(path.join(data, 'projects')).length, 1);
});

test('projects list skips files that are not projects of the engine', async (t) => {
    const data = dataFolder(t);
    const folder = path.join(data, 'projects');
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'broken.json'), '{');
    fs.writeFileSync(path.join(folder, 'renamed.json'), JSON.stringify({ ...projectFile, name: 'other' }));
    fs.writeFileSync(path.join(folder, 'notes.txt'), 'not a project');
    const listed = json(await qc(['projects', 'list', '--json'], { data }));
    assert.deepStrictEqual(listed.projects, []);
    assert.deepStrictEqual(listed.skipped.map((entry) => entry.file), ['broken.json', 'renamed.json']);
    assert.ok(listed.skipped.every((entry) => typeof entry.reason === 'string' && entry.reason));
});

test('presets name targets the catalogue resolves', async (t) => {
    const data = dataFolder(t);
    const { presets } = json(await qc(['presets', 'list', '--json'], { data }));
    assert.ok(presets.length >= 3);
    const resolver = path.join(process.env.LUMORA_QC_ROOT || path.join(sourceDir, 'build', 'share', 'lumora', 'qc'), '..', '..', '..', 'bin', 'lumora-core');
    for (const preset of presets) {
        assert.ok(preset.id && preset.title, JSON.stringify(preset));
        assert.strictEqual(preset.target_count, preset.targets.length);
        for (const target of preset.targets)
            execFileSync(resolver, ['resolve', `--device=${target.device}`, `--browser=${target.browser}`], { stdio: 'ignore' });
    }
});

test('a scenario rule can hold a command back and then let it do its real work', async (t) => {
    const data = dataFolder(t);
    const scenario = scenarioFile(t, [
        { match: '^projects save', holdMs: 600, passThrough: true, times: 1 },
        { match: '^projects show', holdMs: 300, stdout: ['{"name":"scripted"}'] },
    ]);
    const env = { LUMORA_QC_SCENARIO: scenario };
    const file = writeFile(t, projectFile);
    const started = Date.now();
    const saved = json(await qc(['projects', 'save', file, '--json'], { data, env }));
    assert.ok(Date.now() - started >= 600, 'the save waited for its hold');
    assert.strictEqual(saved.name, 'shop-checkout');
    assert.deepStrictEqual(json(await qc(['projects', 'list', '--json'], { data, env })).projects.map((p) => p.name), ['shop-checkout']);
    // Used up: the next save runs at once and is refused as the engine refuses it.
    const again = await qc(['projects', 'save', file, '--json'], { data, env });
    assert.strictEqual(again.errors[0].code, 'project_exists');
    // A rule without passThrough holds and then plays its own outputs.
    const shownAt = Date.now();
    assert.deepStrictEqual(json(await qc(['projects', 'show', 'shop-checkout', '--json'], { data, env })), { name: 'scripted' });
    assert.ok(Date.now() - shownAt >= 300);
});
