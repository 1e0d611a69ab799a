'use strict';
// report.md: the run's report for people, written beside report.json (which programs read). It
// says what was checked, how each target came out, what each check found and where the pictures
// are (file names in the run folder).

const path = require('path');
const { isObject } = require('./json');

const checkTitles = {
    viewport: 'Viewport', overflow: 'Horizontal overflow', assets: 'Images and assets', console: 'Console errors', quirks: 'Browser quirks',
};

function text(value) {
    return typeof value === 'string' ? value : '';
}

// Markdown that shows the text as it is: no emphasis, links or headings made from its characters,
// and one line.
function plain(value) {
    return text(value).replace(/\s+/g, ' ').replace(/([\\`*_{}[\]<>()#+!|~])/g, '\\$1').trim();
}

function fileName(value) {
    return text(value) ? path.basename(text(value)) : '';
}

function targetLines(target, quirkTitles) {
    const name = [target.device, target.browser, target.theme, target.orientation].map(text).filter(Boolean).join(' · ');
    const lines = [`## ${plain(name || text(target.id) || 'Target')}: ${plain(target.status) || 'no status'}`, ''];
    const facts = [];
    if (text(target.engine))
        facts.push(`Engine: ${plain(target.engine)}${text(target.engine_fidelity) ? ` (${plain(target.engine_fidelity)})` : ''}`);
    if (isObject(target.error))
        facts.push(`Error: ${plain(target.error.message)}`);
    for (const [key, label] of [['screenshot', 'Screenshot'], ['screenshot_with_chrome', 'With browser chrome'], ['layout_screenshot', 'Layout render']]) {
        if (fileName(target[key]))
            facts.push(`${label}: ${plain(fileName(target[key]))}`);
    }
    for (const note of Array.isArray(target.fidelity_notes) ? target.fidelity_notes : [])
        facts.push(`Note: ${plain(note)}`);
    lines.push(...facts.map((fact) => `- ${fact}`));
    for (const check of Array.isArray(target.checks) ? target.checks.filter(isObject) : []) {
        lines.push('', `### ${plain(checkTitles[check.id] || check.id)}: ${plain(check.status)}`, '');
        if (text(check.finding))
            lines.push(plain(check.finding), '');
        for (const item of Array.isArray(check.items) ? check.items.filter(isObject) : []) {
            const rule = quirkTitles.get(text(item.rule_id)) || text(item.rule_id);
            const parts = [rule, text(item.label)].filter(Boolean).map(plain).join(' · ');
            lines.push(`- ${parts ? `${parts}: ` : ''}${plain(item.detail)}`);
        }
    }
    return [...lines, ''];
}

// The Markdown text of a report ({run_id, url, engine, tool, outcome, created, targets}).
// `quirkTitles` maps quirk rule ids to their titles.
function reportMarkdown(report, quirkTitles = new Map()) {
    const lines = [
        `# QC report: ${plain(report.url)}`, '',
        `- Outcome: ${plain(report.outcome)}`,
        `- Run: ${plain(report.run_id)}${text(report.created) ? `, ${plain(report.created)}` : ''}`,
        `- Engine asked for: ${plain(report.engine)}${text(report.tool) ? `; started by ${plain(report.tool)}` : ''}`,
        '',
    ];
    for (const target of Array.isArray(report.targets) ? report.targets : [])
        lines.push(...targetLines(isObject(target) ? target : {}, quirkTitles));
    return lines.join('\n');
}

module.exports = { reportMarkdown };
