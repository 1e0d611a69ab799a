/*
 * Walks UTF-8 text one code point at a time to split lines and trim blanks, so that multi-byte
 * breaks (NEL, LS, PS) and Unicode space separators are matched whole. codePointAt decodes each
 * step, splitLines and trimmedBy are the two walks, and the remaining functions combine them.
 */
#include "app/sidecar/agents/AgentText.h"

#include <unicode/uchar.h>

#include <cstdint>

namespace lumora::agenttext {

namespace {

// One code point of `text` at `at`: its value and length in bytes. An ill-formed byte reads as
// itself (never a break or a blank), one byte long.
struct CodePoint {
    char32_t value;
    std::size_t length;
};

CodePoint codePointAt(std::string_view text, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t lead = byte(at);
    if (lead < 0x80)
        return { lead, 1 };
    // The lead byte decides the length: F0–F4 give four bytes, E0–EF three, C2–DF two, and 80–C1
    // are never leads (length 0).
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    // A bad or truncated sequence yields U+FFFD one byte long, so the walk resumes at the very
    // next byte.
    if (length == 0 || at + length > text.size())
        return { 0xFFFD, 1 };
    // For E2 80 A8: 0xE2 & 0x0F = 2, then (2<<6)|0x00 = 0x80, then (0x80<<6)|0x28 = 0x2028, the
    // line separator.
    char32_t value = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return { 0xFFFD, 1 };
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    return { value, length };
}

bool isLineBreak(char32_t c)
{
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isSpace(char32_t c)
{
    // u_charType is ICU's general category lookup; control blanks other than the tab are not
    // spaces here, they are line breaks or ordinary characters.
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

template<typename Predicate>
std::string trimmedBy(std::string_view text, Predicate blank)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        CodePoint point = codePointAt(text, begin);
        if (!blank(point.value))
            break;
        begin += point.length;
    }
    // The end: the byte after the last code point that is not blank.
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();) {
        CodePoint point = codePointAt(text, at);
        at += point.length;
        if (!blank(point.value))
            end = at;
    }
    return std::string(text.substr(begin, end - begin));
}

}

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        CodePoint point = codePointAt(text, at);
        if (!isLineBreak(point.value)) {
            at += point.length;
            continue;
        }
        lines.emplace_back(text.substr(start, at - start));
        at += point.length;
        // CR LF is one break: "a\r\nb" gives "a" and "b", not an empty line between them.
        if (point.value == U'\r' && at < text.size() && text[at] == '\n')
            ++at;
        start = at;
    }
    // The last piece is always added, so "" gives one empty line and "a\n" gives "a" and "".
    lines.emplace_back(text.substr(start));
    return lines;
}

std::string trimmedSpaces(std::string_view text)
{
    return trimmedBy(text, isSpace);
}

std::string trimmed(std::string_view text)
{
    return trimmedBy(text, [](char32_t c) { return isSpace(c) || isLineBreak(c); });
}

std::vector<std::string> nonEmptyLines(std::string_view text)
{
    std::vector<std::string> lines;
    for (const std::string& line : splitLines(text)) {
        std::string piece = trimmedSpaces(line);
        if (!piece.empty())
            lines.push_back(std::move(piece));
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines, std::string_view separator)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text.append(separator);
        text.append(lines[i]);
    }
    return text;
}

}
