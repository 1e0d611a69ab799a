'use strict';
// The checks of one rendered target, made from the provider's render record and the collector's
// data: viewport, overflow, assets, console and quirks (the lens run on the collected data).
// Each check is {id, status, finding, items: [{label, detail, rule_id?}]}; a target's status is
// the worst of its checks ("fail" over "warn" over "pass").

const path = require('path');
const { isObject } = require('./json');

const LumoraLens = require(path.join(__dirname, '..', 'lens.js'));

const rank = { pass: 0, warn: 1, fail: 2 };

function worst(statuses) {
    return statuses.reduce((current, status) => ((rank[status] || 0) > rank[current] ? status : current), 'pass');
}

function check(id, status, finding, items = []) {
    return { id, status, finding, items };
}

function plural(count, word) {
    return `${count} ${word}${count === 1 ? '' : 's'}`;
}

function viewportCheck(collected, resolved, toolbar) {
    const metrics = isObject(collected.metrics) ? collected.metrics : undefined;
    const viewport = isObject(resolved.viewport) ? resolved.viewport : {};
    const expected = isObject(viewport[toolbar === 'collapsed' ? 'large' : 'current']) ? viewport[toolbar === 'collapsed' ? 'large' : 'current'] : undefined;
    if (!metrics || !Number.isFinite(metrics.innerWidth))
        return check('viewport', 'warn', 'The page reported no viewport size.');
    const items = [];
    if (expected && Number.isFinite(expected.w) && Math.abs(metrics.innerWidth - expected.w) > 1) {
        items.push({ label: 'Layout width', detail: `The page lays out ${metrics.innerWidth} CSS px wide; the device shows ${expected.w} CSS px.` });
    }
    if (typeof collected.viewportMeta !== 'string' && isObject(resolved.behaviour) && ['ios', 'android'].includes(resolved.behaviour.platform)) {
        items.push({ label: 'Viewport meta', detail: 'The page has no <meta name="viewport">, so phones lay it out at desktop width.' });
    }
    const size = `${metrics.innerWidth} × ${metrics.innerHeight} CSS px`;
    return items.length ? check('viewport', 'warn', `The page viewport is ${size}.`, items) : check('viewport', 'pass', `The page viewport is ${size}.`);
}

function overflowCheck(collected) {
    const overflow = isObject(collected.overflow) ? collected.overflow : undefined;
    if (!overflow || !Number.isFinite(overflow.documentWidth) || !Number.isFinite(overflow.viewportWidth))
        return check('overflow', 'pass', 'No horizontal overflow was measured.');
    const extra = overflow.documentWidth - overflow.viewportWidth;
    if (extra <= 1)
        return check('overflow', 'pass', 'Nothing is wider than the viewport.');
    const items = (Array.isArray(overflow.elements) ? overflow.elements : []).filter(isObject).map((element) => ({
        label: String(element.selector || ''),
        detail: `Reaches ${element.right} px, ${Math.round(element.right - overflow.viewportWidth)} px past the ${overflow.viewportWidth} px viewport.`,
    }));
    return check('overflow', 'fail', `The page is ${extra} px wider than the viewport and scrolls sideways.`, items);
}

function assetsCheck(collected, record) {
    const items = [];
    for (const image of Array.isArray(collected.images) ? collected.images : []) {
        if (isObject(image) && image.broken === true)
            items.push({ label: String(image.selector || 'img'), detail: `The image ${image.src} did not load.` });
    }
    for (const request of Array.isArray(record.failedRequests) ? record.failedRequests : []) {
        if (!isObject(request) || request.resourceType === 'image')
            continue;
        const why = Number.isFinite(request.status) ? `HTTP ${request.status}` : String(request.errorText || 'failed');
        items.push({ label: String(request.resourceType || 'request'), detail: `${request.url}: ${why}` });
    }
    const blocked = Number.isFinite(record.analyticsBlockedRequests) ? record.analyticsBlockedRequests : 0;
    const note = blocked > 0 ? ` ${plural(blocked, 'analytics request')} blocked.` : '';
    if (!items.length)
        return check('assets', 'pass', `Every image and resource loaded.${note}`);
    return check('assets', 'fail', `${plural(items.length, 'asset')} failed to load.${note}`, items);
}

function consoleCheck(record) {
    const entries = (Array.isArray(record.console) ? record.console : []).filter(isObject);
    if (!entries.length)
        return check('console', 'pass', 'No console errors.');
    const items = entries.map((entry) => ({ label: String(entry.type || 'error'), detail: String(entry.text || '') }));
    return check('console', 'warn', `${plural(entries.length, 'console error')}.`, items);
}

function quirksCheck(context) {
    let rules;
    try {
        rules = LumoraLens.quirkRules(context);
    } catch (error) {
        return check('quirks', 'warn', `The quirk lens failed: ${error.message}`);
    }
    const found = (Array.isArray(rules) ? rules : []).filter((rule) => isObject(rule) && (rule.status === 'warn' || rule.status === 'fail'));
    if (!found.length)
        return check('quirks', 'pass', 'No known browser quirks affect this page.');
    const items = [];
    for (const rule of found) {
        const ruleItems = Array.isArray(rule.items) && rule.items.length ? rule.items : [{ label: '' }];
        for (const item of ruleItems)
            items.push({ rule_id: String(rule.id || ''), label: String((isObject(item) && item.label) || ''), detail: String(rule.finding || '') });
    }
    return check('quirks', worst(found.map((rule) => rule.status)), `${plural(found.length, 'browser quirk')} found.`, items);
}

// The checks of a target and its status.
function checkTarget({ record, collected, resolved, target, lensTarget }) {
    const checks = [
        viewportCheck(collected, resolved, target.toolbar),
        overflowCheck(collected),
        assetsCheck(collected, record),
        consoleCheck(record),
        quirksCheck({ resolved, target: lensTarget, collected }),
    ];
    return { checks, status: worst(checks.map((item) => item.status)) };
}

module.exports = { checkTarget, worst };
