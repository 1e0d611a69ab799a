'use strict';
// Where the tables of a TOML document lie in its text, so that one table can be taken out or
// added while every other byte of the file stays as the user wrote it. Values are skipped, not
// read: strings (basic, literal, multi-line), arrays and inline tables over several lines and
// comments are stepped over, so that a "[" inside them is never taken for a table header. Text
// this scanner cannot follow throws, and the caller then leaves the file alone.

class TomlShapeError extends Error {}

const bareKey = /[A-Za-z0-9_-]/;

function isBlank(c) {
    return c === ' ' || c === '\t';
}

function skipBlanks(text, i) {
    while (i < text.length && isBlank(text[i]))
        i++;
    return i;
}

function lineEnd(text, i) {
    const at = text.indexOf('\n', i);
    return at < 0 ? text.length : at;
}

// A basic string ("…") or literal string ('…') starting at i; returns [decoded, index after it].
function quoted(text, i) {
    const quote = text[i];
    let out = '';
    for (let at = i + 1; at < text.length; at++) {
        const c = text[at];
        if (c === '\n')
            break;
        if (c === quote)
            return [out, at + 1];
        if (c === '\\' && quote === '"') {
            const next = text[at + 1];
            const simple = { b: '\b', t: '\t', n: '\n', f: '\f', r: '\r', '"': '"', '\\': '\\' };
            if (next in simple) {
                out += simple[next];
                at++;
                continue;
            }
            const width = next === 'u' ? 4 : next === 'U' ? 8 : 0;
            const hex = text.slice(at + 2, at + 2 + width);
            if (width === 0 || !/^[0-9A-Fa-f]+$/.test(hex) || hex.length !== width)
                throw new TomlShapeError('bad escape');
            out += String.fromCodePoint(parseInt(hex, 16));
            at += 1 + width;
            continue;
        }
        out += c;
    }
    throw new TomlShapeError('unterminated string');
}

// A dotted key starting at i and ending before `end` (one of "=", "]", "]]"); returns
// [parts, index after the terminator].
function dottedKey(text, i, end) {
    const parts = [];
    for (;;) {
        i = skipBlanks(text, i);
        if (text[i] === '"' || text[i] === "'") {
            const [part, next] = quoted(text, i);
            parts.push(part);
            i = next;
        } else {
            const start = i;
            while (i < text.length && bareKey.test(text[i]))
                i++;
            if (i === start)
                throw new TomlShapeError('bad key');
            parts.push(text.slice(start, i));
        }
        i = skipBlanks(text, i);
        if (text.startsWith(end, i))
            return [parts, i + end.length];
        if (text[i] !== '.')
            throw new TomlShapeError('bad key');
        i++;
    }
}

// Steps over one value starting at i (after "=" and blanks); returns the index where the value
// ends on its last line.
function skipValue(text, i) {
    let depth = 0;
    let started = false;
    while (i < text.length) {
        const c = text[i];
        if (text.startsWith('"""', i) || text.startsWith("'''", i)) {
            const close = text.indexOf(text.slice(i, i + 3), i + 3);
            if (close < 0)
                throw new TomlShapeError('unterminated string');
            // A closing delimiter may be followed by up to two more quotes that belong to the text.
            let after = close + 3;
            while (after < text.length && text[after] === text[i] && after < close + 5)
                after++;
            i = after;
        } else if (c === '"' || c === "'") {
            i = quoted(text, i)[1];
        } else if (c === '[' || c === '{') {
            depth++;
            i++;
        } else if (c === ']' || c === '}') {
            if (depth === 0)
                throw new TomlShapeError('unbalanced brackets');
            depth--;
            i++;
        } else if (c === '#') {
            if (depth === 0)
                return i;
            i = lineEnd(text, i);
        } else if (c === '\n' || c === '\r') {
            if (depth === 0)
                return i;
            i++;
        } else {
            i++;
        }
        started = true;
    }
    if (depth !== 0 || !started)
        throw new TomlShapeError('unfinished value');
    return i;
}

// After a header or a key/value pair: blanks, an optional comment, then the end of the line.
// Returns the index after the line feed (or the end of the text).
function endOfStatement(text, i) {
    i = skipBlanks(text, i);
    if (text[i] === '#')
        i = lineEnd(text, i);
    if (text[i] === '\r')
        i++;
    if (i < text.length && text[i] !== '\n')
        throw new TomlShapeError('text after a value');
    return Math.min(i + 1, text.length);
}

// Every table header and key/value pair of the document:
//   tables: [{path, array, start, end}]: start is the first character of the header's line, end
//           the index after the line of its last key/value pair (or of the header itself);
//   keys:   [{path}]: the full path of each key/value pair (its table's path, then its key).
function scanToml(text) {
    const tables = [];
    const keys = [];
    let table;
    let i = 0;
    while (i < text.length) {
        const c = text[i];
        if (isBlank(c) || c === '\n' || c === '\r') {
            i++;
        } else if (c === '#') {
            i = lineEnd(text, i);
        } else if (c === '[') {
            const start = text.lastIndexOf('\n', i - 1) + 1;
            const array = text[i + 1] === '[';
            const [path, next] = dottedKey(text, i + (array ? 2 : 1), array ? ']]' : ']');
            i = endOfStatement(text, next);
            table = { path, array, start, end: i };
            tables.push(table);
        } else {
            const [key, next] = dottedKey(text, i, '=');
            i = endOfStatement(text, skipValue(text, skipBlanks(text, next)));
            keys.push({ path: [...(table ? table.path : []), ...key], table });
            if (table)
                table.end = i;
        }
    }
    return { tables, keys };
}

function startsWith(path, prefix) {
    return prefix.every((part, index) => path[index] === part);
}

// The spans of text that hold the table `name` (["mcp_servers", "lumora"]) and its sub-tables,
// each with at most one blank line before its header (the one that adding a table puts there).
// Throws TomlShapeError when the document defines that table, or one of its parents, in a way
// that is not a plain [name] table: dotted keys, an inline table or an array of tables. Such a
// file is the user's to edit.
function tableSpans(text, name) {
    const { tables, keys } = scanToml(text);
    for (const key of keys) {
        const inOwnTable = key.table !== undefined && startsWith(key.table.path, name) && !key.table.array;
        if (!inOwnTable && (startsWith(key.path, name) || startsWith(name, key.path)))
            throw new TomlShapeError('defined by keys');
    }
    const spans = [];
    for (const table of tables) {
        if (!startsWith(table.path, name))
            continue;
        if (table.array)
            throw new TomlShapeError('array of tables');
        let start = table.start;
        const before = text.lastIndexOf('\n', start - 2) + 1;
        if (start > 0 && text.slice(before, start).trim() === '')
            start = before;
        spans.push({ start, end: table.end });
    }
    return spans;
}

// The text without the table `name` and its sub-tables.
function withoutTable(text, name) {
    let out = text;
    for (const span of tableSpans(text, name).reverse())
        out = out.slice(0, span.start) + out.slice(span.end);
    return out;
}

// The text with `block` (a table ending in a line feed) in place of the table `name`: any old
// one is taken out and the new one goes at the end, after one blank line.
function withTable(text, name, block) {
    let out = withoutTable(text, name);
    if (out.length > 0 && !out.endsWith('\n'))
        out += '\n';
    if (out.trim() !== '')
        out += '\n';
    return out + block;
}

// A TOML basic string: the characters TOML does not allow as they are, escaped.
function tomlString(text) {
    let out = '"';
    for (const c of text) {
        const code = c.codePointAt(0);
        if (c === '"' || c === '\\')
            out += '\\' + c;
        else if (code < 0x20 || code === 0x7f)
            out += '\\u' + code.toString(16).padStart(4, '0');
        else
            out += c;
    }
    return out + '"';
}

module.exports = { TomlShapeError, scanToml, tableSpans, withoutTable, withTable, tomlString };
