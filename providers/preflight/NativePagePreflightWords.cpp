// The words a reader sees on a page: markup removed with GLib's regular expressions (PCRE2, for
// the inline flags and the back reference the element pattern needs), words cut and counted with
// ICU.

#include "providers/preflight/NativePagePreflight.h"

#include <glib.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace lumora::NativePagePreflight {

namespace {

// Script, style and head elements with what they hold, the closing tag naming the same element
// ("(?is)<(script|style|head)[^>]*>.*?</\1\s*>"), are found in two steps: an opening tag, then
// the first closing tag of its element after it. One pattern would search the rest of the page
// again for every opening tag whose element is never closed ("<header>" opens a "head"
// element), which grows with the square of the page; here an element found unclosed once is
// known to be unclosed for every later opening tag, and its openings are passed over.
constexpr const char* kHiddenElementOpening = "(?i)<(?:(script)|(style)|(head))[^>]*>";
constexpr std::array<const char*, 3> kHiddenElementClosings {
    "(?i)</script\\s*>",
    "(?i)</style\\s*>",
    "(?i)</head\\s*>",
};
constexpr const char* kTags = "(?s)<[^>]*>";
// Character entities are dropped, not decoded: "&amp;" is no word.
constexpr const char* kEntities = "&[^;\\s]+;";

// The patterns, compiled once. G_REGEX_OPTIMIZE is what keeps a pass linear: without it GLib
// looks over the whole remaining text again at every match (seconds for a page of a few thousand
// scripts).
struct MarkupPatterns {
    GRegex* opening = nullptr;
    std::array<GRegex*, 3> closings {};
    GRegex* tags = nullptr;
    GRegex* entities = nullptr;
};

GRegex* compile(const char* pattern)
{
    GRegex* regex = g_regex_new(pattern, G_REGEX_OPTIMIZE, GRegexMatchFlags(0), nullptr);
    g_assert(regex);
    return regex;
}

const MarkupPatterns& markupPatterns()
{
    static const MarkupPatterns patterns = [] {
        MarkupPatterns made;
        made.opening = compile(kHiddenElementOpening);
        for (std::size_t i = 0; i < kHiddenElementClosings.size(); ++i)
            made.closings[i] = compile(kHiddenElementClosings[i]);
        made.tags = compile(kTags);
        made.entities = compile(kEntities);
        return made;
    }();
    return patterns;
}

struct Match {
    std::size_t start = 0;
    std::size_t end = 0;
    int group = 0; // the first capture group that took part, 1-based; 0 for none
};

// The first match of `regex` in `text` at or after `from`.
std::optional<Match> firstMatch(GRegex* regex, const std::string& text, std::size_t from)
{
    GMatchInfo* info = nullptr;
    std::optional<Match> found;
    if (g_regex_match_full(regex, text.data(), gssize(text.size()), gint(from), GRegexMatchFlags(0), &info, nullptr)) {
        int start = 0, end = 0;
        if (g_match_info_fetch_pos(info, 0, &start, &end)) {
            found = Match { std::size_t(start), std::size_t(end), 0 };
            for (int group = 1; group < g_match_info_get_match_count(info); ++group) {
                int groupStart = -1, groupEnd = -1;
                if (g_match_info_fetch_pos(info, group, &groupStart, &groupEnd) && groupStart >= 0) {
                    found->group = group;
                    break;
                }
            }
        }
    }
    g_match_info_free(info);
    return found;
}

// `text` with every script, style and head element replaced by one space.
std::string withoutHiddenElements(const MarkupPatterns& patterns, const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    std::array<bool, 3> unclosed {};
    std::size_t copied = 0, from = 0;
    while (from < text.size()) {
        auto opening = firstMatch(patterns.opening, text, from);
        if (!opening || opening->group < 1 || opening->group > 3)
            break;
        std::size_t element = std::size_t(opening->group - 1);
        std::optional<Match> closing;
        if (!unclosed[element]) {
            closing = firstMatch(patterns.closings[element], text, opening->end);
            unclosed[element] = !closing;
        }
        if (!closing) {
            from = opening->start + 1;
            continue;
        }
        result.append(text, copied, opening->start - copied);
        result.push_back(' ');
        copied = from = closing->end;
    }
    result.append(text, copied, std::string::npos);
    return result;
}

// `text` with every match of `regex` replaced by one space. Built by hand rather than with
// g_regex_replace, whose answer is a C string and would end at the first NUL of the page.
std::string replacedBySpace(GRegex* regex, const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    GMatchInfo* info = nullptr;
    GError* error = nullptr;
    std::size_t copied = 0;
    g_regex_match_full(regex, text.data(), gssize(text.size()), 0, GRegexMatchFlags(0), &info, &error);
    while (!error && g_match_info_matches(info)) {
        int start = 0, end = 0;
        if (!g_match_info_fetch_pos(info, 0, &start, &end))
            break;
        result.append(text, copied, std::size_t(start) - copied);
        result.push_back(' ');
        copied = std::size_t(end);
        g_match_info_next(info, &error);
    }
    // A pass that fails part-way (a match limit of the engine) leaves the rest as it is.
    if (error)
        g_error_free(error);
    g_match_info_free(info);
    result.append(text, copied, std::string::npos);
    return result;
}

bool isWordCharacter(UChar32 c)
{
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// A character break iterator for the calling thread, made once from the root locale's.
icu::BreakIterator* characterBreaks()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

// True when the word has at least `minimum` user-perceived characters.
bool hasAtLeastCharacters(const icu::UnicodeString& word, std::size_t minimum)
{
    // A grapheme cluster holds at least one code point: fewer code points settle it at once.
    if (std::size_t(word.countChar32()) < minimum)
        return false;
    // Below U+0300 (Latin and the other small alphabets before the combining marks) every
    // letter or digit is a character of its own.
    const char16_t* units = word.getBuffer();
    if (std::all_of(units, units + word.length(), [](char16_t unit) { return unit < 0x300; }))
        return true;
    icu::BreakIterator* breaks = characterBreaks();
    if (!breaks)
        return true;
    breaks->setText(word);
    std::size_t clusters = 0;
    for (int32_t boundary = breaks->next(); boundary != icu::BreakIterator::DONE; boundary = breaks->next()) {
        if (++clusters >= minimum)
            return true;
    }
    return false;
}

}

const std::set<std::string>& ignoredWords()
{
    static const std::set<std::string> words {
        "safari", "page", "open", "cannot", "could", "because", "server", "connect", "internet", "with",
        "that", "this", "from", "your", "have", "will", "http", "https", "localhost",
    };
    return words;
}

std::string lowercased(std::string_view text)
{
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

bool isUTF8(std::string_view bytes)
{
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0, n = bytes.size();
    while (i < n) {
        unsigned char lead = at(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing past U+10FFFF
        } else {
            return false;
        }
        if (i + length > n || at(i + 1) < low || at(i + 1) > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            if ((at(i + k) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

std::set<std::string> markerWords(std::string_view text)
{
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    // Composed (NFC): "école" written with a combining accent is the same word as with "é", and
    // the page and the recognised screen text need not write it the same way.
    UErrorCode status = U_ZERO_ERROR;
    if (const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status); U_SUCCESS(status) && nfc) {
        icu::UnicodeString composed = nfc->normalize(unicode, status);
        if (U_SUCCESS(status))
            unicode = std::move(composed);
    }
    std::set<std::string> words;
    const std::set<std::string>& ignored = ignoredWords();
    int32_t length = unicode.length();
    int32_t i = 0;
    while (i < length) {
        while (i < length && !isWordCharacter(unicode.char32At(i)))
            i = unicode.moveIndex32(i, 1);
        int32_t start = i;
        while (i < length && isWordCharacter(unicode.char32At(i)))
            i = unicode.moveIndex32(i, 1);
        if (i == start)
            continue;
        icu::UnicodeString word(unicode, start, i - start);
        if (!hasAtLeastCharacters(word, minimumWordLength))
            continue;
        std::string utf8;
        word.toUTF8String(utf8);
        if (!ignored.contains(utf8))
            words.insert(std::move(utf8));
    }
    return words;
}

std::set<std::string> visibleMarkerWords(std::string_view html)
{
    // The patterns work on UTF-8; anything else is read with replacement characters, which
    // separate words like any other symbol.
    std::string text;
    if (isUTF8(html)) {
        text.assign(html);
    } else {
        gchar* valid = g_utf8_make_valid(html.data(), gssize(html.size()));
        text = valid;
        g_free(valid);
    }
    const MarkupPatterns& patterns = markupPatterns();
    text = withoutHiddenElements(patterns, text);
    text = replacedBySpace(patterns.tags, text);
    text = replacedBySpace(patterns.entities, text);
    return markerWords(text);
}

}
