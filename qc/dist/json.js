'use strict';
// The engine's JSON forms: object keys sorted and "/" written as "\/", as the application's own
// writer does, so that files and lines read the same whoever wrote them. Standard output is one
// line; files are pretty-printed with two spaces.

function sortedCopy(value) {
    if (Array.isArray(value))
        return value.map(sortedCopy);
    if (value && typeof value === 'object' && !(value instanceof Date)) {
        const out = {};
        for (const key of Object.keys(value).sort()) {
            if (value[key] !== undefined)
                out[key] = sortedCopy(value[key]);
        }
        return out;
    }
    return value;
}

// "/" only ever occurs inside strings in JSON text, so escaping it in the text is exact.
function encode(value, pretty = false) {
    return JSON.stringify(sortedCopy(value), null, pretty ? 2 : undefined).replace(/\//g, '\\/');
}

// One JSON document, or undefined when the text is not exactly one.
function decode(text) {
    try {
        return JSON.parse(text);
    } catch {
        return undefined;
    }
}

function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
}

module.exports = { encode, decode, isObject };
