/*
 * Splits, counts and trims text by user-perceived characters, and repairs ill-formed UTF-8. Each
 * public function first checks whether the text is all ASCII. If it is, the function walks the
 * bytes directly, and only CR LF counts as a two-byte character. Otherwise it converts the text to
 * UTF-16 with ICU and uses a per-thread character break iterator, falling back to whole code
 * points when ICU cannot make one. Offsets in the ICU paths are UTF-16 units, and results go back
 * to UTF-8 through utf8Between. decodeUTF8Lossily stands apart and uses no ICU.
 */
#include "core/base/Characters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace lumora {

namespace {

bool isASCII(std::string_view text)
{
    // Casts to unsigned so that bytes from 0x80 up, which may be negative as plain char, fail the
    // test. An empty text counts as ASCII, so every function takes its byte path and returns an
    // empty or zero result.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The root locale's character break iterator for the calling thread, made once; none when ICU
// has no rules (then every code point counts as a character).
icu::BreakIterator* characterBreaks()
{
    // thread_local because a break iterator holds the text and position it was last given, so
    // threads must not share one; the lambda runs once per thread. A failed creation is stored as
    // null and is not retried on that thread.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

icu::UnicodeString unicodeOf(std::string_view text)
{
    // ICU takes an int32_t length, so a text longer than INT32_MAX bytes is cut to its first
    // INT32_MAX bytes rather than overflowing the cast.
    auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
}

// The offsets (in UTF-16 units) where the characters of `unicode` begin, and its end.
std::vector<int32_t> boundaries(const icu::UnicodeString& unicode)
{
    // Starts with 0 so that consecutive pairs give every character's span: "ab" yields {0, 1, 2}.
    std::vector<int32_t> offsets { 0 };
    icu::BreakIterator* breaks = characterBreaks();
    if (!breaks) {
        // Without rules each code point is a character; moveIndex32 steps over a surrogate pair as
        // one unit, so an emoji outside the BMP advances i by 2.
        for (int32_t i = 0; i < unicode.length();) {
            i = unicode.moveIndex32(i, 1);
            offsets.push_back(i);
        }
        return offsets;
    }
    breaks->setText(unicode);
    // first() puts the iterator on offset 0, which is already in the vector; each next() then
    // gives the following boundary until DONE, and the last one is the text's length.
    breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next())
        offsets.push_back(end);
    return offsets;
}

std::string utf8Between(const icu::UnicodeString& unicode, int32_t start, int32_t end)
{
    std::string piece;
    unicode.tempSubStringBetween(start, end).toUTF8String(piece);
    return piece;
}

// In ASCII every byte is a character of its own, except CR LF, which is one.
std::size_t asciiCharacterLength(std::string_view text, std::size_t at)
{
    // For "a\r\nb" at index 1 this returns 2, so the pair is taken together; a lone CR or LF is 1.
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

}

std::vector<std::string> graphemeClusters(std::string_view text)
{
    std::vector<std::string> clusters;
    if (isASCII(text)) {
        for (std::size_t i = 0; i < text.size();) {
            std::size_t length = asciiCharacterLength(text, i);
            clusters.emplace_back(text.substr(i, length));
            i += length;
        }
        return clusters;
    }
    icu::UnicodeString unicode = unicodeOf(text);
    auto offsets = boundaries(unicode);
    // offsets always starts with 0, so the subtraction cannot wrap.
    clusters.reserve(offsets.size() - 1);
    for (std::size_t i = 1; i < offsets.size(); ++i)
        clusters.push_back(utf8Between(unicode, offsets[i - 1], offsets[i]));
    return clusters;
}

std::size_t characterCount(std::string_view text, std::size_t limit)
{
    std::size_t count = 0;
    if (isASCII(text)) {
        // The loop stops once count passes limit: for "abcdef" and limit 2 it ends with count 3,
        // that is limit + 1, meaning "more than limit".
        for (std::size_t i = 0; i < text.size() && count <= limit; ++count)
            i += asciiCharacterLength(text, i);
        return count;
    }
    icu::UnicodeString unicode = unicodeOf(text);
    icu::BreakIterator* breaks = characterBreaks();
    if (!breaks)
        return std::min<std::size_t>(static_cast<std::size_t>(unicode.countChar32()), limit + 1);
    breaks->setText(unicode);
    breaks->first();
    // The count check comes first, so no boundary is sought once limit + 1 characters are found.
    while (count <= limit && breaks->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

std::string lastCharacters(std::string_view text, std::size_t count)
{
    if (count == 0)
        return {};
    if (isASCII(text)) {
        std::size_t start = text.size();
        for (std::size_t taken = 0; start > 0 && taken < count; ++taken)
            start -= start >= 2 && text[start - 2] == '\r' && text[start - 1] == '\n' ? 2 : 1;
        return std::string(text.substr(start));
    }
    icu::UnicodeString unicode = unicodeOf(text);
    int32_t start = unicode.length();
    if (icu::BreakIterator* breaks = characterBreaks()) {
        breaks->setText(unicode);
        // last() sits on the end offset, and each previous() gives the start of one more character
        // back; DONE means the start of the text was passed, so all of it is kept.
        breaks->last();
        for (std::size_t taken = 0; taken < count; ++taken) {
            int32_t previous = breaks->previous();
            if (previous == icu::BreakIterator::DONE)
                break;
            start = previous;
        }
    } else {
        for (std::size_t taken = 0; start > 0 && taken < count; ++taken)
            start = unicode.moveIndex32(start, -1);
    }
    return utf8Between(unicode, start, unicode.length());
}

std::string decodeUTF8Lossily(std::string_view bytes)
{
    // U+FFFD as UTF-8, appended once for each ill-formed part.
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text += static_cast<char>(lead);
            ++i;
            continue;
        }
        // The length of the sequence and the allowed range of its second byte (which rules out
        // overlong forms, surrogates and values above U+10FFFF).
        std::size_t length = 0;
        // Leads 0x80–0xC1 and 0xF5–0xFF keep length 0, so each of them becomes one replacement of
        // its own.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // For example, E0 80 80 fails at its second byte: valid stays 1 and one U+FFFD
            // replaces E0 alone. Each 0x80 then becomes a replacement of its own, giving three in
            // all.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // valid counts the bytes that fit so far, the lead included, and stays 0 for a byte that
        // starts no sequence. The loop also stops at the end of the input, so a sequence cut short
        // ends with valid < length.
        std::size_t valid = length ? 1 : 0;
        while (valid > 0 && valid < length && i + valid < bytes.size()) {
            auto next = static_cast<unsigned char>(bytes[i + valid]);
            unsigned char from = valid == 1 ? low : 0x80;
            unsigned char to = valid == 1 ? high : 0xBF;
            if (next < from || next > to)
                break;
            ++valid;
        }
        if (length && valid == length) {
            text.append(bytes.substr(i, length));
            i += length;
        } else {
            // A maximal ill-formed part: a stray byte, or a sequence cut short.
            text += replacement;
            // Skips exactly the bytes that were checked as fitting, and at least one: F0 90 41
            // gives one U+FFFD for F0 90, and then 'A' is read afresh.
            i += std::max<std::size_t>(valid, 1);
        }
    }
    return text;
}

}
