'use strict';
// Test scripting of the engine. LUMORA_QC_SCENARIO names a JSON file holding an array of rules;
// the first rule whose `match` (a regular expression) finds the command's arguments joined by
// blanks, and whose `times` are not used up, decides what the command does:
//   stdout, stderr   lines (an array: each string is a line, {"raw": text} a chunk as it is) or
//                    one raw chunk (a string)
//   lineDelayMs      pause before each further line (and between the targets of a run)
//   exit             exit status (default 0); hang: never end by itself
//   ignoreTerm       ignore SIGTERM; holdPipes: a helper in the command's process group keeps
//                    standard output and error open for that many seconds after the command ends
//   targets          a run's canned target results ("screenshot":"solid:RRGGBB:WxH" writes a PNG)
//   holdMs           pause this long before the command does anything (a slow engine)
//   passThrough      after the pause the command does its real work; the rule's outputs, exit
//                    and other keys are not used
// Uses are counted in files beside the scenario file (<file>.counts/), so that separate commands
// share them. LUMORA_QC_CALL_LOG gets one JSON line per command as it ends.

const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');
const { QCError, Exit } = require('./errors');
const { encode } = require('./json');
const { processStat } = require('./proc');

function scenarioError(message) {
    return new QCError('scenario_invalid', message, Exit.internal);
}

function loadRules(file) {
    let rules;
    try {
        rules = JSON.parse(fs.readFileSync(file, 'utf8'));
    } catch (error) {
        throw scenarioError(`The scenario ${file} cannot be read: ${error.message}`);
    }
    if (!Array.isArray(rules))
        throw scenarioError(`The scenario ${file} is not an array of rules`);
    return rules;
}

// Claims one use of a rule: the first of <counts>/<index>.1 … <index>.<times> that can still be
// created exclusively. Exclusive creation keeps concurrent commands from sharing a use.
function claimUse(countsFolder, index, times) {
    fs.mkdirSync(countsFolder, { recursive: true, mode: 0o700 });
    for (let n = 1; n <= times; n++) {
        try {
            fs.closeSync(fs.openSync(path.join(countsFolder, `${index}.${n}`), 'wx', 0o600));
            return true;
        } catch (error) {
            if (error.code !== 'EEXIST')
                throw error;
        }
    }
    return false;
}

// The rule that scripts this command, or undefined when no scenario applies.
function matchRule(argv, env = process.env) {
    const file = env.LUMORA_QC_SCENARIO;
    if (!file)
        return undefined;
    const rules = loadRules(file);
    const joined = argv.join(' ');
    for (let index = 0; index < rules.length; index++) {
        const rule = rules[index];
        if (rule === null || typeof rule !== 'object' || Array.isArray(rule))
            throw scenarioError(`Scenario rule ${index} is not an object`);
        let pattern;
        try {
            pattern = new RegExp(typeof rule.match === 'string' ? rule.match : '');
        } catch (error) {
            throw scenarioError(`Scenario rule ${index}: ${error.message}`);
        }
        if (!pattern.test(joined))
            continue;
        if (rule.times !== undefined) {
            if (!Number.isInteger(rule.times) || rule.times < 0)
                throw scenarioError(`Scenario rule ${index}: times must be a whole number`);
            if (!claimUse(`${file}.counts`, index, rule.times))
                continue;
        }
        return rule;
    }
    return undefined;
}

// Whether some rule of the scenario would script a command of these arguments, its uses left
// unclaimed (a rule whose uses are all gone still counts).
function scripts(argv, env = process.env) {
    const file = env.LUMORA_QC_SCENARIO;
    if (!file)
        return false;
    const joined = argv.join(' ');
    return loadRules(file).some((rule) => {
        try {
            return rule !== null && typeof rule === 'object' && new RegExp(typeof rule.match === 'string' ? rule.match : '').test(joined);
        } catch {
            return false;
        }
    });
}

// The items of `stdout` or `stderr`: [{text, line}], where a line gets a line feed.
function outputItems(value) {
    if (value === undefined || value === null)
        return [];
    if (typeof value === 'string')
        return [{ text: value, line: false }];
    if (!Array.isArray(value))
        throw scenarioError('stdout and stderr must be a string or an array');
    return value.map((item) => {
        if (typeof item === 'string')
            return { text: item, line: true };
        if (item && typeof item.raw === 'string')
            return { text: item.raw, line: false };
        if (item && typeof item === 'object')
            return { text: encode(item), line: true };
        throw scenarioError('an output item must be a string, {"raw": text} or an object');
    });
}

function delayOf(rule) {
    return Number.isFinite(rule.lineDelayMs) && rule.lineDelayMs > 0 ? rule.lineDelayMs : 0;
}

function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

function write(stream, text) {
    return new Promise((resolve) => stream.write(text, () => resolve()));
}

// Writes the items, pausing lineDelayMs before each after the first. `before(item)` runs before
// each item and may stop the output by returning false.
async function writeItems(stream, items, rule, before = () => true) {
    for (let i = 0; i < items.length; i++) {
        if (i > 0 && delayOf(rule))
            await sleep(delayOf(rule));
        if ((await before(items[i])) === false)
            return false;
        await write(stream, items[i].line ? items[i].text + '\n' : items[i].text);
    }
    return true;
}

// Pipe-holding helpers stand for a stuck grandchild: only a signal to the whole process group
// ends them, not the command's own end.
const pipeHolders = new Set();

// What every scripted command does first: signal handling and the pipe-holding helper.
function applyProcessRules(rule) {
    if (rule.ignoreTerm === true) {
        process.removeAllListeners('SIGTERM');
        process.on('SIGTERM', () => {});
    }
    if (Number.isFinite(rule.holdPipes) && rule.holdPipes > 0) {
        // Same process group, both pipes inherited: the application sees the pipes open after
        // this command ends, until the helper ends or the group is terminated.
        const helper = spawn(process.execPath, ['-e', `setTimeout(() => {}, ${Math.round(rule.holdPipes * 1000)})`], {
            stdio: ['ignore', 'inherit', 'inherit'],
        });
        helper.unref();
        pipeHolders.add(helper.pid);
    }
}

function hangForever() {
    return new Promise(() => setInterval(() => {}, 1 << 30));
}

// A command answered entirely by its rule.
async function playRule(rule) {
    applyProcessRules(rule);
    await writeItems(process.stderr, outputItems(rule.stderr), rule);
    await writeItems(process.stdout, outputItems(rule.stdout), rule);
    if (rule.hang === true)
        await hangForever();
    return Number.isInteger(rule.exit) ? rule.exit : 0;
}

// MARK: Call log

function callLogger(argv, env = process.env) {
    const file = env.LUMORA_QC_CALL_LOG;
    if (!file)
        return () => {};
    const variables = {};
    for (const [key, value] of Object.entries(env)) {
        if (key.startsWith('LUMORA_') || key === 'PLAYWRIGHT_BROWSERS_PATH')
            variables[key] = value;
    }
    const stat = processStat();
    const start = new Date().toISOString();
    let written = false;
    return (exitCode) => {
        if (written)
            return;
        written = true;
        const line = encode({ argv, pid: process.pid, pgid: stat ? stat.pgid : null, env: variables, start,
            end: new Date().toISOString(), exit: exitCode });
        try {
            fs.appendFileSync(file, line + '\n', { mode: 0o600 });
        } catch {
            // A call log that cannot be written must not change what the command does.
        }
    };
}

// The pause a rule asks for before its command starts.
async function holdFor(rule) {
    if (Number.isFinite(rule.holdMs) && rule.holdMs > 0)
        await sleep(rule.holdMs);
}

module.exports = { pipeHolders, matchRule, scripts, holdFor, playRule, applyProcessRules, outputItems, writeItems, delayOf, sleep, hangForever, callLogger };
