#include "core/Provenance.h"

#include "core/JSON.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace lumora::Provenance {

namespace {

icu::UnicodeString unicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString replaceAll(const icu::UnicodeString& text, const char* pattern, const char* replacement, bool caseInsensitive)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(icu::UnicodeString(pattern), text, caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, status);
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString result = matcher.replaceAll(icu::UnicodeString(replacement), status);
    return U_SUCCESS(status) ? result : text;
}

bool contains(const icu::UnicodeString& text, const char* pattern, bool caseInsensitive)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher matcher(icu::UnicodeString(pattern), text, caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, status);
    return U_SUCCESS(status) && matcher.find(status) && U_SUCCESS(status);
}

}

std::string runtimeLabel(std::string_view runtime)
{
    icu::UnicodeString text = unicode(runtime);
    text = replaceAll(text, "\\b(iOS|iPadOS|Android)\\s*(?=\\d)", "$1 ", true);
    text = replaceAll(text, "(\\d)(Simulator)", "$1 $2", false);
    text = replaceAll(text, ",?\\s*API\\s*(?=\\d)", ", API ", true);
    if (!contains(text, "Android", true))
        return utf8(text);
    if (!contains(text, "Emulator", true) && !contains(text, "AVD", false))
        return utf8(text);
    if (text.startsWith(icu::UnicodeString("Android Emulator")))
        return utf8(text);
    text = replaceAll(text, "\\s+Emulator$", "", true);
    return "Android Emulator (" + utf8(text) + ")";
}

std::string inferredKeyboardDerivation(std::string_view layout)
{
    if (layout == "separate")
        return "calculated from this iPad's Compact four-tab measurement";
    return "from this iPad's Compact four-tab measurement";
}

std::string measurementDate(const JSON& record)
{
    const std::string& date = record["date"].string();
    icu::UnicodeString head(unicode(date), 0, 10);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale britain("en_GB");
    icu::SimpleDateFormat parser(icu::UnicodeString("yyyy-MM-dd"), britain, status);
    icu::SimpleDateFormat printer(icu::UnicodeString("d MMM yyyy"), britain, status);
    if (U_FAILURE(status))
        return date;
    // Parse and print in one fixed zone, so the day never shifts with the machine's zone.
    std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
    parser.setTimeZone(*utc);
    printer.setTimeZone(*utc);
    parser.setLenient(false);
    icu::ParsePosition position(0);
    UDate parsed = parser.parse(head, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != head.length())
        return date;
    icu::UnicodeString out;
    printer.format(parsed, out);
    return utf8(out);
}

}
