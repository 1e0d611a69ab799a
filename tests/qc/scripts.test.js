'use strict';
// The runtime's scripts: every file parses, and the lens turns collected facts into quirk results.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { spawn, spawnSync } = require('child_process');
const { sourceDir, qcRoot, fakeProvider } = require('./support');

function scripts(folder) {
    const found = [];
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
        const full = path.join(folder, entry.name);
        if (entry.isDirectory() && entry.name !== 'node_modules')
            found.push(...scripts(full));
        else if (/\.(c?js|mjs)$/.test(entry.name))
            found.push(full);
    }
    return found;
}

function check(file) {
    return new Promise((resolve) => {
        const child = spawn(process.execPath, ['--check', file], { stdio: ['ignore', 'ignore', 'pipe'] });
        let stderr = '';
        child.stderr.on('data', (d) => { stderr += d; });
        child.on('close', (status) => resolve({ file, status, stderr }));
    });
}

test('node --check passes for every script of the runtime root and the fake provider; sh -n for the launcher', async () => {
    const files = [...scripts(path.join(sourceDir, 'qc')), fakeProvider];
    assert.ok(files.length >= 12, files.join('\n'));
    for (const result of await Promise.all(files.map(check)))
        assert.strictEqual(result.status, 0, `${result.file}: ${result.stderr}`);
    assert.strictEqual(spawnSync('sh', ['-n', path.join(qcRoot, 'lumora-qc')]).status, 0);
    for (const name of ['lumora-qc', 'node'])
        fs.accessSync(path.join(qcRoot, name), fs.constants.X_OK);
    for (const name of ['parent-guard.cjs', 'dist/cli.js', 'collector.js', 'lens.js'])
        assert.ok(fs.statSync(path.join(qcRoot, name)).isFile(), name);
});

const LumoraLens = require(path.join(qcRoot, 'lens.js'));
const LumoraCollector = require(path.join(qcRoot, 'collector.js'));

const phone = { viewport: { small: { w: 402, h: 716 }, large: { w: 402, h: 748 } } };
const desktop = { viewport: { small: { w: 1280, h: 720 }, large: { w: 1280, h: 720 } } };

function vh(selector, amount, value = `${amount}vh`) {
    return { selector, property: 'min-height', value, amount, height: 748, source: 'stylesheet' };
}

test('the 100vh lens: when it warns, about what, and with which selectors', () => {
    const cases = [
        { name: 'hero at 100vh', resolved: phone, units: [vh('section.hero', 100)], status: 'warn', subject: 'hero', selectors: ['section.hero'] },
        { name: 'other element', resolved: phone, units: [vh('#main', 100)], status: 'warn', subject: 'element', selectors: ['#main'] },
        { name: 'rewritten by the emulation, amount unknown', resolved: phone, units: [vh('.full', null, '')], status: 'warn', selectors: ['.full'] },
        { name: 'half height is no problem', resolved: phone, units: [vh('.half', 50)], status: 'pass', selectors: [] },
        { name: 'no vh at all', resolved: phone, units: [], status: 'pass', selectors: [] },
        { name: 'no toolbar that hides anything', resolved: desktop, units: [vh('.hero', 100)], status: 'pass', selectors: [] },
        { name: 'no geometry', resolved: {}, units: [vh('.hero', 100)], status: 'pass', selectors: [] },
    ];
    for (const item of cases) {
        const rules = LumoraLens.quirkRules({ resolved: item.resolved, target: { browser: 'safari-ios' }, collected: { viewportUnits: item.units } });
        const rule = rules[0];
        assert.deepStrictEqual([rule.id, rule.status, rule.selectors], ['100vh-under-toolbar', item.status, item.selectors], item.name);
        if (item.subject)
            assert.match(rule.finding, new RegExp(`this 100vh ${item.subject} is 32 px taller`), item.name);
        assert.strictEqual(rule.items.length, item.selectors.length, item.name);
    }
    const skipped = LumoraLens.quirkRules({ resolved: phone })[0];
    assert.strictEqual(skipped.status, 'skip');
    assert.deepStrictEqual(LumoraLens.quirkRules(undefined)[0].status, 'skip');
});

test('the other quirk rules: each warns about what it flags and only where it applies', () => {
    const ios = { os: 'ios', browser: 'safari-ios' };
    const android = { os: 'android', browser: 'chrome-android' };
    const cases = [
        { id: 'input-focus-zoom', target: ios, collected: { fields: [{ selector: 'input#q', fontSize: 14 }, { selector: 'select#s', fontSize: 16 }] }, selectors: ['input#q'] },
        { id: 'input-focus-zoom', target: android, collected: { fields: [{ selector: 'input#q', fontSize: 14 }] }, selectors: [] },
        { id: 'viewport-zoom-disabled', target: android, collected: { viewportMeta: 'width=device-width, user-scalable=no' }, selectors: ['meta[name="viewport"]'] },
        { id: 'viewport-zoom-disabled', target: ios, collected: { viewportMeta: 'width=device-width, maximum-scale=1.0' }, selectors: ['meta[name="viewport"]'] },
        { id: 'viewport-zoom-disabled', target: ios, collected: { viewportMeta: 'width=device-width, maximum-scale=5' }, selectors: [] },
        { id: 'fixed-bottom-under-toolbar', target: ios, collected: { fixedBottom: [{ selector: 'nav#bar', paddingBottom: 0 }, { selector: 'nav#ok', paddingBottom: 34 }] }, selectors: ['nav#bar'] },
        { id: 'fixed-bottom-under-toolbar', target: ios, resolved: desktop, collected: { fixedBottom: [{ selector: 'nav#bar', paddingBottom: 0 }] }, selectors: [] },
        { id: 'autoplay-without-playsinline', target: ios, collected: { videos: [{ selector: 'video#a', autoplay: true, playsinline: false }, { selector: 'video#b', autoplay: true, playsinline: true }] }, selectors: ['video#a'] },
        { id: 'background-attachment-fixed', target: ios, collected: { fixedBackgrounds: [{ selector: 'div.bg' }] }, selectors: ['div.bg'] },
        { id: 'background-attachment-fixed', target: android, collected: { fixedBackgrounds: [{ selector: 'div.bg' }] }, selectors: [] },
    ];
    for (const item of cases) {
        const name = `${item.id} ${JSON.stringify(item.collected)} on ${item.target.browser}`;
        const rule = LumoraLens.quirkRules({ resolved: item.resolved || phone, target: item.target, collected: item.collected }).find((r) => r.id === item.id);
        assert.deepStrictEqual([rule.status, rule.selectors], [item.selectors.length ? 'warn' : 'pass', item.selectors], name);
        assert.strictEqual(rule.items.length, item.selectors.length, name);
    }
    assert.ok(LumoraLens.quirkRules({ resolved: phone }).every((rule) => rule.status === 'skip'), 'no page data: every rule skips');
});

test('collector and lens load as modules in Node and answer JSON-safe values', () => {
    assert.strictEqual(typeof LumoraCollector.collect, 'function');
    const rules = LumoraLens.quirkRules({ resolved: phone, collected: { viewportUnits: [vh('.hero', 100)] } });
    assert.deepStrictEqual(JSON.parse(JSON.stringify(rules)), rules);
    assert.deepStrictEqual(rules[0].items, [{ label: '.hero', detail: 'min-height: 100vh' }]);
});

test('every quirk rule the lens can report has a title in the catalogue, which the result cards show', () => {
    const { catalogue } = require(path.join(qcRoot, 'dist', 'catalogue.js'));
    const titles = new Map((catalogue().quirks || []).map((quirk) => [quirk.id, quirk.title]));
    const ids = LumoraLens.quirkRules({}).map((rule) => rule.id);
    assert.ok(ids.length >= 6, ids.join(' '));
    for (const id of ids)
        assert.ok(typeof titles.get(id) === 'string' && titles.get(id).length > 0, `no title for ${id}`);
});
