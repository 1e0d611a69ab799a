'use strict';
// Loaded before every engine command (node --require). When the application that started the
// command (LUMORA_PARENT_PID) is gone, the command must not live on with its renders: every 200 ms
// the guard asks whether the parent exists (kill(pid, 0): ESRCH gone, EPERM alive); once it is
// gone it sends SIGTERM to the command's process group when the command leads one (so renders and
// their helpers end too), else to the command's children, and ends the command.

const path = require('path');
const { processStat, childrenOf, isAlive } = require(path.join(__dirname, 'dist', 'proc.js'));

const checkIntervalMs = 200;

function parentPid() {
    const text = (process.env.LUMORA_PARENT_PID || '').trim();
    if (!/^[1-9]\d{0,9}$/.test(text))
        return undefined;
    const pid = Number(text);
    return pid > 1 && pid !== process.pid ? pid : undefined;
}

function endEverything() {
    const own = processStat();
    try {
        if (own && own.pgid === process.pid) {
            process.kill(-process.pid, 'SIGTERM');
        } else {
            for (const child of childrenOf(process.pid)) {
                try {
                    process.kill(child, 'SIGTERM');
                } catch {
                    // Already gone.
                }
            }
        }
    } finally {
        process.exit(1);
    }
}

const parent = parentPid();
if (parent !== undefined) {
    const timer = setInterval(() => {
        if (!isAlive(parent))
            endEverything();
    }, checkIntervalMs);
    timer.unref();
}
