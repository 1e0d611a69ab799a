'use strict';
// One member of a JSON object added, replaced or taken out in the text of a document, so that
// every other byte of the file stays as the user wrote it (their indentation, key order and other
// members). The document must be plain JSON: the caller checks it with JSON.parse first.

function skipSpace(text, i) {
    while (i < text.length && ' \t\r\n'.includes(text[i]))
        i++;
    return i;
}

// The index after the JSON value that starts at i.
function skipValue(text, i) {
    const c = text[i];
    if (c === '"') {
        for (let at = i + 1; at < text.length; at++) {
            if (text[at] === '\\')
                at++;
            else if (text[at] === '"')
                return at + 1;
        }
        throw new Error('unterminated string');
    }
    if (c === '{' || c === '[') {
        const close = c === '{' ? '}' : ']';
        let at = skipSpace(text, i + 1);
        if (text[at] === close)
            return at + 1;
        for (;;) {
            if (c === '{') {
                at = skipSpace(text, skipValue(text, at));
                at++; // ':'
                at = skipSpace(text, at);
            }
            at = skipSpace(text, skipValue(text, at));
            if (text[at] === close)
                return at + 1;
            at = skipSpace(text, at + 1); // ','
        }
    }
    const match = /^(?:true|false|null|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)/.exec(text.slice(i, i + 64));
    if (!match)
        throw new Error('not JSON');
    return i + match[0].length;
}

// The object that starts at `open` ("{"): its closing brace and its members, each with
// {key, start (its opening quote), valueStart, valueEnd}.
function objectAt(text, open) {
    const members = [];
    let at = skipSpace(text, open + 1);
    if (text[at] === '}')
        return { open, close: at, members };
    for (;;) {
        const start = at;
        const keyEnd = skipValue(text, at);
        const key = JSON.parse(text.slice(start, keyEnd));
        const valueStart = skipSpace(text, skipSpace(text, keyEnd) + 1);
        const valueEnd = skipValue(text, valueStart);
        members.push({ key, start, valueStart, valueEnd });
        at = skipSpace(text, valueEnd);
        if (text[at] === '}')
            return { open, close: at, members };
        at = skipSpace(text, at + 1);
    }
}

function lineIndent(text, at) {
    const lineStart = text.lastIndexOf('\n', at - 1) + 1;
    return /^[ \t]*/.exec(text.slice(lineStart))[0];
}

// `value` as pretty JSON whose later lines sit at `indent`.
function valueText(value, indent, unit) {
    return JSON.stringify(value, null, unit).split('\n').join('\n' + indent);
}

// The text with the member `key` of `object` set to `value`: an existing member's value is
// replaced where it stands; a new member follows the last one, laid out as that one is (or on a
// line of its own in an empty object).
function withMember(text, object, key, value, unit = '  ') {
    const existing = object.members.find((member) => member.key === key);
    if (existing) {
        const indent = lineIndent(text, existing.start);
        return text.slice(0, existing.valueStart) + valueText(value, indent, unit) + text.slice(existing.valueEnd);
    }
    const count = object.members.length;
    if (count > 0) {
        const last = object.members[count - 1];
        // Laid out as the last member is: the same space after the comma (usually a line feed and
        // the members' indentation), pretty only where the members stand on lines of their own.
        const delimiter = count === 1 ? object.open : skipSpace(text, object.members[count - 2].valueEnd);
        const separator = text.slice(delimiter + 1, last.start);
        const indent = lineIndent(text, last.start);
        const outer = lineIndent(text, object.open);
        const step = indent.startsWith(outer) && indent.length > outer.length ? indent.slice(outer.length) : unit;
        const shown = separator.includes('\n') ? valueText(value, indent, step) : JSON.stringify(value);
        return text.slice(0, last.valueEnd) + ',' + separator + JSON.stringify(key) + ': ' + shown + text.slice(last.valueEnd);
    }
    const outer = lineIndent(text, object.open);
    const indent = outer + unit;
    const member = JSON.stringify(key) + ': ' + valueText(value, indent, unit);
    return text.slice(0, object.open + 1) + '\n' + indent + member + '\n' + outer + text.slice(object.close);
}

// The text without the member `key` of `object` (unchanged when there is none): the member goes
// with the comma and space that join it to the one before (or, for the first, to the one after),
// so that taking out a member that withMember added gives back the text it had.
function withoutMember(text, object, key) {
    const index = object.members.findIndex((member) => member.key === key);
    if (index < 0)
        return text;
    const member = object.members[index];
    if (index > 0)
        return text.slice(0, object.members[index - 1].valueEnd) + text.slice(member.valueEnd);
    if (object.members.length > 1)
        return text.slice(0, member.start) + text.slice(object.members[1].start);
    return text.slice(0, object.open + 1) + text.slice(object.close);
}

module.exports = { objectAt, withMember, withoutMember, skipSpace };
