'use strict';
// The whole chain as the application starts it: `lumora-qc run` of a loopback page with the
// system-WebKit engine, rendered by the real provider program (not the fake one) that
// providers.json names, as the engine's job and collector reach it. Needs the built
// lumora-mac-providers (LUMORA_PROVIDER_PROGRAM) and an X display; CTest runs it with the WebKit
// tests.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { dataFolder, writeProviders, qc, fixtureServer } = require('./support');

const program = process.env.LUMORA_PROVIDER_PROGRAM;

// The pixel size in a PNG file's header.
function pngSize(file) {
    const bytes = fs.readFileSync(file);
    assert.strictEqual(bytes.subarray(1, 4).toString('latin1'), 'PNG', `${file} is a PNG file`);
    assert.strictEqual(bytes.subarray(12, 16).toString('latin1'), 'IHDR');
    return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test('a run of a loopback page through the real system-WebKit provider gives its screenshots', { skip: !program && 'LUMORA_PROVIDER_PROGRAM is not set' }, async (t) => {
    const data = dataFolder(t);
    writeProviders(data, program);
    // A render on a busy machine may take long; the engine's own limit must not end it first.
    fs.writeFileSync(path.join(data, 'settings.json'), JSON.stringify({ limits: { navigationTimeoutMs: 120000 } }), { mode: 0o600 });
    const server = await fixtureServer(t);
    const result = await qc(['run', server.url, '--devices', 'iphone-17', '--browsers', 'safari-ios', '--themes', 'light',
        '--orientations', 'portrait', '--toolbar', 'expanded', '--engine', 'system-webkit', '--json'], { data });
    assert.strictEqual(result.code, 0, result.stderr);
    assert.strictEqual(result.lines.length, 1, result.stdout);
    const [target] = JSON.parse(result.lines[0]).targets;
    assert.ok(target.status !== 'error', JSON.stringify(target.error));
    assert.deepStrictEqual([target.engine, target.http_status, target.final_url], ['system-webkit', 200, server.url]);
    // The viewport of an iPhone 17 in Safari, 402 × 716 points, at 2 pixels per point.
    assert.ok(fs.existsSync(target.screenshot), target.screenshot);
    assert.deepStrictEqual(pngSize(target.screenshot), [804, 1432]);
    // The chrome image is the whole screen, 402 × 874 points.
    assert.deepStrictEqual(pngSize(target.screenshot_with_chrome), [804, 1748]);
});
