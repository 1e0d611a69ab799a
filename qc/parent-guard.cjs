'use strict';
// Loaded before every engine command (node --require). When the application that started the
// command (LUMORA_PARENT_PID) is gone, the command must not live on with its renders: every 200 ms
// the guard asks whether the parent exists (kill(pid, 0): ESRCH gone, EPERM alive; a zombie is
// gone); once it is gone it sends SIGTERM to the command's process group when the command leads one (so renders and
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

// The application is gone: it no longer exists, or it is a zombie (dead, not reaped yet). The
// kernel's SIGTERM on the application's death comes as soon as the thread that started this
// command exits, while the rest of the application may still be ending; its main thread is then
// a zombie already.
function parentGone() {
    const application = processStat(parent);
    return !isAlive(parent) || !application || application.state === 'Z' || application.state === 'X';
}

// A command told to end checks first, so that when the application is gone its whole group ends
// with it, rather than only the children the command would end itself. This process may also
// have been handed to another parent already.
function endIfParentGone() {
    if (parent === undefined)
        return;
    const own = processStat();
    if ((own && own.ppid !== parent) || parentGone())
        endEverything();
}

const parent = parentPid();
if (parent !== undefined) {
    const timer = setInterval(() => {
        if (parentGone())
            endEverything();
    }, checkIntervalMs);
    timer.unref();
}

module.exports = { endIfParentGone };
