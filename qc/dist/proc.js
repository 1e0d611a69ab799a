'use strict';
// Process facts that Node does not offer (process groups, children), read from /proc.

const fs = require('fs');

// {pid, state, ppid, pgid} of a process (state: "R", "S", "Z" for a zombie…), or undefined when
// it is gone.
function processStat(pid = 'self') {
    let text;
    try {
        text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch {
        return undefined;
    }
    // The command name is in parentheses and may hold blanks or parentheses itself.
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { pid: Number(text.slice(0, text.indexOf(' '))), state: fields[0], ppid: Number(fields[1]), pgid: Number(fields[2]) };
}

function childrenOf(pid) {
    const children = [];
    for (const entry of fs.readdirSync('/proc')) {
        if (!/^\d+$/.test(entry))
            continue;
        const stat = processStat(entry);
        if (stat && stat.ppid === pid)
            children.push(stat.pid);
    }
    return children;
}

// kill(pid, 0): ESRCH means gone; EPERM means it exists but belongs to someone else.
function isAlive(pid) {
    if (!Number.isInteger(pid) || pid <= 0)
        return false;
    try {
        process.kill(pid, 0);
        return true;
    } catch (error) {
        return error.code === 'EPERM';
    }
}

module.exports = { processStat, childrenOf, isAlive };
