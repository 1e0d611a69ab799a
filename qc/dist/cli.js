'use strict';
// lumora-qc: the QC engine's command line. The launcher runs this file with the parent guard
// loaded first; every command reads and writes the data folder (LUMORA_DATA_DIR, else as
// datafolder.js decides). Only the two MCP servers load the MCP package.

const { Exit, usageError, errorLine } = require('./errors');
const scenario = require('./scenario');
const { childrenOf } = require('./proc');

const usage = `usage: lumora-qc COMMAND [ARGS]
  engines list --json [--refresh]
  engines install|cancel|remove chromium|webkit|firefox --json
  run URL [--devices D,…] [--browsers B,…] [--themes light,dark] [--orientations portrait,landscape]
      [--toolbar expanded|collapsed] [--engine E] [--profile JSON] --json
  presets list --json
  projects list --json | show NAME --json | save FILE [--replace] --json | delete NAME --json
  mcp [--http --port N]
  mcp install|uninstall --client claude|codex|cursor [--skill]
Exit codes: 0 ok, 1 failed, 2 argument refused, 64 usage error, 70 unreadable test scenario.
Failures also print one standard-error line {"error":{"code":…,"message":…}}.`;

const signals = { SIGHUP: 1, SIGINT: 2, SIGTERM: 15 };

function onSignals(handler) {
    for (const name of Object.keys(signals)) {
        process.removeAllListeners(name);
        process.on(name, () => handler(name));
    }
}

async function dispatch(argv) {
    let rule = scenario.matchRule(argv);
    const [command, ...rest] = argv;
    if (rule) {
        await scenario.holdFor(rule);
        if (rule.passThrough === true)
            rule = undefined;
    }
    if (rule) {
        if (command === 'run' && Array.isArray(rule.targets))
            return require('./run').runCommand(rest, { rule });
        if (command === 'engines' && rest[0] === 'install')
            return require('./engines').enginesCommand(rest, { rule });
        return scenario.playRule(rule);
    }
    switch (command) {
    case 'engines':
        return require('./engines').enginesCommand(rest);
    case 'run':
        return require('./run').runCommand(rest);
    case 'presets':
        return require('./projects').presetsCommand(rest);
    case 'projects':
        return require('./projects').projectsCommand(rest);
    case 'mcp':
        return require('./mcp').mcpCommand(rest, { onSignals });
    case 'help':
    case '--help':
        process.stdout.write(usage + '\n');
        return Exit.ok;
    default:
        throw usageError(command === undefined ? 'no command given; lumora-qc help lists the commands' : `unknown command ${command}; lumora-qc help lists the commands`);
    }
}

async function main() {
    const argv = process.argv.slice(2);
    const logCall = scenario.callLogger(argv);
    process.on('exit', (code) => logCall(code));
    // Asked to end: the renders and helpers this command started end with it; when the
    // application is gone, its whole process group does.
    onSignals((name) => {
        require('../parent-guard.cjs').endIfParentGone();
        for (const child of childrenOf(process.pid).filter((pid) => !scenario.pipeHolders.has(pid))) {
            try {
                process.kill(child, 'SIGTERM');
            } catch {
                // Already gone.
            }
        }
        process.exit(128 + signals[name]);
    });
    // A reader that went away must not turn into an uncaught error.
    for (const stream of [process.stdout, process.stderr])
        stream.on('error', () => {});
    let code;
    try {
        code = await dispatch(argv);
    } catch (error) {
        process.stderr.write(errorLine(error) + '\n');
        code = Number.isInteger(error && error.exitCode) ? error.exitCode : Exit.internal;
    }
    process.exitCode = code;
}

main();
