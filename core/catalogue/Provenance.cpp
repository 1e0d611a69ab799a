/*
 * Builds the provenance sentences from a resolved pane's source sections and measurement records.
 * line() picks one sentence by checking, in order, for an inferred open keyboard, chrome measured
 * alone, viewport measured alone, both measured, both documented, and finally a not-verified
 * fallback. runtimeLabel and measurementDate tidy the runtime and date parts of those sentences.
 * ResolvedPane::sourceLine is defined here as a thin call to line().
 */
#include "core/catalogue/Provenance.h"

#include "core/base/JSON.h"
#include "core/base/URLComponents.h"
#include "core/resolver/ResolvedPane.h"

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

// Returns the input unchanged if the pattern fails to compile or the replacement fails, so a bad
// pattern never blanks the text.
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
    // Status is checked again after find(), because a match that errors part-way still counts as
    // not found.
    return U_SUCCESS(status) && matcher.find(status) && U_SUCCESS(status);
}

}

std::string runtimeLabel(std::string_view runtime)
{
    icu::UnicodeString text = unicode(runtime);
    // The lookahead adds one space between an OS name and its version number without consuming the
    // digits, so "Android14" becomes "Android 14".
    text = replaceAll(text, "\\b(iOS|iPadOS|Android)\\s*(?=\\d)", "$1 ", true);
    text = replaceAll(text, "(\\d)(Simulator)", "$1 $2", false);
    // Rewrites any " API", ",API" or ", API" that comes before digits into ", API ".
    text = replaceAll(text, ",?\\s*API\\s*(?=\\d)", ", API ", true);
    if (!contains(text, "Android", true))
        return utf8(text);
    // Android names are wrapped only when they mention an emulator or AVD. For example, "Android14
    // AVD" becomes "Android Emulator (Android 14 AVD)".
    if (!contains(text, "Emulator", true) && !contains(text, "AVD", false))
        return utf8(text);
    // A name that already begins with "Android Emulator" is returned as is, which prevents
    // wrapping it twice.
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
    // Only the first ten UTF-16 units are parsed, so a trailing time such as "T09:30Z" is ignored.
    // Shorter text is parsed as it stands.
    icu::UnicodeString head(unicode(date), 0, 10);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale britain("en_GB");
    icu::SimpleDateFormat parser(icu::UnicodeString("yyyy-MM-dd"), britain, status);
    icu::SimpleDateFormat printer(icu::UnicodeString("d MMM yyyy"), britain, status);
    // Both formatters share one status value, so a failure in either one returns the raw date
    // text.
    if (U_FAILURE(status))
        return date;
    // Parse and print in one fixed zone, so the day never shifts with the machine's zone.
    std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
    parser.setTimeZone(*utc);
    printer.setTimeZone(*utc);
    parser.setLenient(false);
    icu::ParsePosition position(0);
    UDate parsed = parser.parse(head, position);
    // Strict parsing must consume all of head. Input like "2024-3-5" or "2024-13-01" returns the
    // raw date text instead of a rolled-over date.
    if (position.getErrorIndex() >= 0 || position.getIndex() != head.length())
        return date;
    icu::UnicodeString out;
    printer.format(parsed, out);
    return utf8(out);
}

namespace {

// A section, or a record inside one, that is present and not null; else the fallback.
const JSON& presentOr(const JSON& value, const JSON& fallback)
{
    return value.exists() ? value : fallback;
}

std::string publisherOf(const JSON& section)
{
    const std::string& publisher = section["publisher"].string();
    if (!publisher.empty())
        return publisher;
    // With no publisher named, the host of the section's url is used; without a host, the literal
    // word "publisher" is used.
    if (auto url = URLComponents::parse(section["url"].string()); url && url->host && !url->host->empty())
        return *url->host;
    return "publisher";
}

bool someBarHasMeasuredFloatingControls(const ResolvedPane& pane)
{
    for (auto& bar : pane.bars()) {
        if (bar.spec["floating"]["source"]["kind"].string() == "measured")
            return true;
    }
    return false;
}

}

std::string line(const ResolvedPane& pane)
{
    const JSON& keyboard = pane.keyboard();
    const JSON& selection = pane.selection();
    // An open keyboard whose measurement is only inferred takes precedence over every
    // measured-or-not case below.
    if (keyboard["open"].boolean() && keyboard["measurementStatus"].string() == "inferred") {
        return "Keyboard inferred, not measured on " + pane.browserName + " " + pane.browserVersionLabel() + ": "
            + inferredKeyboardDerivation(selection["layout"].string());
    }

    JSON source = pane.source();
    // A source without a viewport or chrome sub-section is read as one flat record, so its own
    // kind decides both flags.
    const JSON& viewport = presentOr(source["viewport"], source);
    const JSON& chrome = source["chrome"].exists() ? source["chrome"] : presentOr(source["chromeGeometry"], source);
    bool viewportMeasured = viewport["kind"].string() == "measured";
    bool chromeMeasured = chrome["kind"].string() == "measured";

    if (!viewportMeasured && chromeMeasured) {
        const JSON& record = presentOr(chrome["measuredOn"], chrome);
        return "Browser controls measured on " + pane.browserName + " " + pane.browserVersionLabel() + ", "
            + runtimeLabel(record["runtime"].string()) + ", " + measurementDate(record) + "; viewport not yet verified";
    }
    if (viewportMeasured && !chromeMeasured) {
        // This branch uses the raw selected version rather than browserVersionLabel().
        if (someBarHasMeasuredFloatingControls(pane)) {
            return "Viewport and Compact controls measured on " + pane.browserName + " " + selection["version"].string()
                + "; remaining chrome unverified";
        }
        return "Viewport measured on " + pane.browserName + " " + selection["version"].string() + "; bar artwork approximate";
    }
    if (viewportMeasured && chromeMeasured) {
        const JSON& record = presentOr(viewport["measuredOn"], viewport);
        std::string runtime = runtimeLabel(record["runtime"].string());
        // If the runtime label is empty, the record's device name takes its place in the sentence.
        if (runtime.empty())
            runtime = record["device"].string();
        return "Measured on " + pane.browserName + " " + pane.browserVersionLabel() + ", " + runtime + ", "
            + measurementDate(record);
    }
    // Only sources documented on both sides get the documentation sentence; any other mix, such as
    // one doc and one unknown, falls to "Not yet verified".
    if (viewport["kind"].string() == "doc" && chrome["kind"].string() == "doc")
        return "From " + publisherOf(viewport) + " documentation";
    return "Not yet verified";
}

}

namespace lumora {

std::string ResolvedPane::sourceLine() const
{
    return Provenance::line(*this);
}

}
