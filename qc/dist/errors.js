'use strict';
// Failures of engine commands. Every failure ends the command with one standard-error line
// {"error":{"code":…,"message":…}} and an exit status from the table below.

const { encode } = require('./json');

const Exit = Object.freeze({
    ok: 0,
    failure: 1, // the command ran and failed (a download that cannot happen, a missing project)
    invalid: 2, // an argument was refused (an address, an engine, a client)
    usage: 64, // the command line itself is wrong
    internal: 70, // the engine's own files are broken (an unreadable scenario)
});

class QCError extends Error {
    constructor(code, message, exitCode = Exit.failure, extra = undefined) {
        super(message);
        this.code = code;
        this.exitCode = exitCode;
        this.extra = extra;
    }

    toJSON() {
        return { error: { code: this.code, message: this.message, ...(this.extra || {}) } };
    }
}

function usageError(message) {
    return new QCError('usage', message, Exit.usage);
}

function invalidArgument(message, code = 'invalid_argument') {
    return new QCError(code, message, Exit.invalid);
}

function errorLine(error) {
    if (error instanceof QCError)
        return encode(error.toJSON());
    return encode({ error: { code: 'internal', message: String((error && error.message) || error) } });
}

module.exports = { Exit, QCError, usageError, invalidArgument, errorLine };
