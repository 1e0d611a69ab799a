/*
 * Reduces names to comparable words and trims outside text, using ICU for Unicode rules.
 * `lowercaseWords` converts UTF-8 to an ICU string, lowers its case, then gathers runs of letters,
 * numbers and their following marks. `trimmedWhitespace` works on the UTF-8 bytes directly,
 * walking code points inward from each end.
 */
#include "providers/simulator/SimulatorNames.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace lumora::IOSSimulatorProvider {

namespace {

std::string utf8(const icu::UnicodeString& text)
{
    std::string bytes;
    text.toUTF8String(bytes);
    return bytes;
}

bool isWhitespace(UChar32 c)
{
    return u_isUWhiteSpace(c);
}

}

std::vector<std::string> lowercaseWords(std::string_view text)
{
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale gives language-neutral case rules, so the words do not depend on the user's
    // locale.
    unicode.toLower(icu::Locale::getRoot());
    std::vector<std::string> words;
    icu::UnicodeString word;
    bool previousKept = false;
    for (int32_t i = 0; i < unicode.length();) {
        UChar32 c = unicode.char32At(i);
        // U16_LENGTH steps over both halves of a surrogate pair, so characters outside the BMP are
        // read as one.
        i += U16_LENGTH(c);
        std::uint32_t category = U_GET_GC_MASK(c);
        // A mark is kept only right after a kept character, so a chain of marks stays with its
        // letter; a leading mark splits like punctuation.
        bool kept = (category & (U_GC_L_MASK | U_GC_N_MASK)) != 0 || (previousKept && (category & U_GC_M_MASK) != 0);
        if (kept) {
            word.append(c);
        } else if (!word.isEmpty()) {
            words.push_back(utf8(word));
            word.remove();
        }
        previousKept = kept;
    }
    // The loop pushes a word only when a separator follows it, so the last one is added here.
    if (!word.isEmpty())
        words.push_back(utf8(word));
    return words;
}

std::string trimmedWhitespace(std::string_view text)
{
    // Walks code points from both ends; a byte that is not valid UTF-8 is not white space.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // U8_NEXT gives a negative code point for a bad byte sequence, which stops the trim.
        if (c < 0 || !isWhitespace(c))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // Using `start` as the lower bound keeps the backward walk out of bytes the forward walk
        // already took. Text that is all white space therefore comes back empty.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isWhitespace(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

}
