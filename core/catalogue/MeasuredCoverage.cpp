/*
 * Builds the measured-coverage page from the catalogue's measured profiles. Each profile becomes a
 * row, and rows are grouped under a section title of browser name and measured-on version, with
 * sections in first-seen order at first. Sections are then ordered by title and the rows within
 * each section by summary, using a locale collator. Each row's summary includes provenance, so
 * building a row resolves its profile through the resolver. The building-block functions are
 * static, take only the catalogue and one profile, and are called in turn by row().
 */
#include "core/catalogue/MeasuredCoverage.h"

#include "core/base/Truncate.h"
#include "core/catalogue/Provenance.h"
#include "core/resolver/Resolver.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

namespace lumora {

namespace {

constexpr std::string_view dot = " · ";

// ICU takes the length as int32_t, so the size is narrowed before UTF-8 decoding.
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

// Returns a reference into the profile document, so it stays valid only as long as the profile
// does.
const std::string& measuredOnVersion(const JSON& profile)
{
    return profile["source"]["measuredOn"]["browserVersion"].string();
}

// Orders texts the way a file browser lists names: digit runs compare as numbers, letters
// before case. Falls back to code point order should ICU have no collator to give.
class TextOrder {
public:
    // An empty name means ICU's default locale; any other name is passed to icu::Locale as a C
    // string.
    explicit TextOrder(std::string_view localeName)
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = localeName.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(localeName).c_str());
        // If ICU cannot create a collator, m_collator is reset to null, and before() then falls
        // back to comparing bytes.
        m_collator.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) {
            m_collator.reset();
            return;
        }
        // Numeric collation makes digit runs compare by value. If ICU refuses this attribute, the
        // collator is dropped entirely rather than kept half-configured.
        m_collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        if (U_FAILURE(status))
            m_collator.reset();
    }

    bool before(std::string_view a, std::string_view b) const
    {
        if (!m_collator)
            return a < b;
        UErrorCode status = U_ZERO_ERROR;
        auto order = m_collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        // A comparison that fails at run time also falls back to byte order, so the sort still
        // receives a consistent answer for that pair.
        return U_SUCCESS(status) ? order == UCOL_LESS : a < b;
    }

private:
    std::unique_ptr<icu::Collator> m_collator;
};

}

MeasuredCoverage::MeasuredCoverage(const Catalogue& catalogue, std::string_view localeName)
{
    std::vector<JSON> profiles = catalogue.measuredCoverage();
    // to_chars writes the count into a 24-byte buffer, which holds every value of a 64-bit size_t
    // (at most 20 digits). The text is taken from the buffer start up to written.ptr.
    m_profileCount = profiles.size();
    char count[24];
    auto written = std::to_chars(count, count + sizeof count, m_profileCount);
    m_summaryLine = std::string(count, written.ptr) + " scoped browser profiles" + std::string(dot) + "catalogue "
        + catalogue.version();

    // Groups keep the rows in catalogue order until they are sorted.
    std::vector<CoverageSection> groups;
    // Maps each section title to its index in groups. The map stores an index rather than an
    // iterator, so push_back may reallocate groups without leaving stale references.
    std::map<std::string, std::size_t> groupIndex;
    for (const JSON& profile : profiles) {
        CoverageRow made = row(catalogue, profile);
        std::string key = sectionTitle(catalogue, profile);
        // try_emplace inserts the title only on first sight; later profiles with the same title
        // append to the existing group.
        auto [it, inserted] = groupIndex.try_emplace(key, groups.size());
        if (inserted)
            groups.push_back({ key, {} });
        groups[it->second].rows.push_back(std::move(made));
    }

    // Sorting uses stable_sort throughout, so sections or rows that compare equal keep the
    // catalogue order in which they were first met.
    TextOrder order(localeName);
    std::stable_sort(groups.begin(), groups.end(),
        [&](const CoverageSection& a, const CoverageSection& b) { return order.before(a.title, b.title); });
    for (auto& group : groups) {
        std::stable_sort(group.rows.begin(), group.rows.end(),
            [&](const CoverageRow& a, const CoverageRow& b) { return order.before(a.summary, b.summary); });
    }
    m_sections = std::move(groups);
}

std::string MeasuredCoverage::sectionTitle(const Catalogue& catalogue, const JSON& profile)
{
    // A browser id the catalogue does not hold gives an empty name, so the title then starts with
    // a space.
    return catalogue.browser(profile["browser"].string())["name"].string() + " " + measuredOnVersion(profile);
}

std::string MeasuredCoverage::layoutLabel(const Catalogue& catalogue, const JSON& profile)
{
    const std::string& layout = profile["layout"].string();
    const JSON& browser = catalogue.browser(profile["browser"].string());
    const auto& versions = browser["versions"].array();
    // The version entry is found by matching its id to the profile's version field, not to the
    // measured-on browser version used in the title.
    auto version = std::find_if(versions.begin(), versions.end(),
        [&](const JSON& entry) { return entry["id"].string() == profile["version"].string(); });
    if (version != versions.end()) {
        const auto& layouts = (*version)["layouts"].array();
        auto found = std::find_if(layouts.begin(), layouts.end(),
            [&](const JSON& entry) { return entry["id"].string() == layout; });
        // A layout without a label would start the line with " · "; its id reads better.
        if (found != layouts.end() && !(*found)["label"].string().empty())
            return (*found)["label"].string();
    }
    // Falls back here when the version, the layout or its label is missing, for example turning
    // "compact" into "Compact".
    return capitalised(layout);
}

std::string MeasuredCoverage::orientationLabel(const Catalogue& catalogue, const JSON& profile)
{
    // The device family alone decides "Window", whatever orientation the profile records.
    const std::string& family = catalogue.device(profile["device"].string())["family"].string();
    if (family == "laptop" || family == "desktop")
        return "Window";
    return capitalised(profile["orientation"].string());
}

std::string MeasuredCoverage::statesLabel(const Catalogue& catalogue, const JSON& profile)
{
    // Depends on orientationLabel's exact "Window" text, so changing that label would silently
    // change the states text as well.
    if (orientationLabel(catalogue, profile) == "Window")
        return "Single browser window";
    std::string label = "Expanded + collapsed";
    if (profile["keyboardGeometrySource"]["kind"].string() == "measured")
        label += " + keyboard";
    return label;
}

Pane MeasuredCoverage::profilePane(const JSON& profile)
{
    const auto& osVersions = profile["osVersions"].array();
    // The last entry of osVersions is used as the OS version. An empty list gives an empty version
    // string, and the resolver decides what that means.
    std::string osVersion = osVersions.empty() ? std::string() : osVersions.back().string();
    Pane pane(profile["device"].string(), profile["posture"].string(), std::move(osVersion), profile["browser"].string(),
        profile["version"].string(), profile["layout"].string());
    pane.orientation = profile["orientation"].string();
    const JSON& tabCount = profile["tabCount"];
    if (tabCount.exists()) {
        // A count that is not a number counts as 0; one that is not finite or lies beyond the
        // integer range has no count at all.
        pane.tabCount = tabCount.isNumber() ? truncatedInt64(tabCount.number()) : std::optional<std::int64_t>(0);
    }
    return pane;
}

std::optional<ResolvedPane> MeasuredCoverage::resolvedProfile(const Catalogue& catalogue, const JSON& profile)
{
    // Any refusal from the resolver is turned into nullopt, and its error code is discarded here.
    auto resolved = Resolver::resolve(profilePane(profile), catalogue, 0);
    if (!resolved)
        return std::nullopt;
    return std::move(*resolved);
}

std::string MeasuredCoverage::provenanceText(const Catalogue& catalogue, const JSON& profile)
{
    auto resolved = resolvedProfile(catalogue, profile);
    return resolved ? Provenance::line(*resolved) : std::string(notVerified);
}

CoverageRow MeasuredCoverage::row(const Catalogue& catalogue, const JSON& profile)
{
    const std::string& deviceName = catalogue.device(profile["device"].string())["name"].string();
    const std::string& browserName = catalogue.browser(profile["browser"].string())["name"].string();
    const std::string& version = measuredOnVersion(profile);
    std::string layout = layoutLabel(catalogue, profile);
    std::string orientation = orientationLabel(catalogue, profile);
    std::string states = statesLabel(catalogue, profile);
    std::string provenance = provenanceText(catalogue, profile);

    CoverageRow row;
    row.profile = profile;
    row.firstLine = deviceName + std::string(dot) + browserName + " " + version;
    row.secondLine = layout + std::string(dot) + orientation + std::string(dot)
        + Provenance::runtimeLabel(profile["source"]["measuredOn"]["runtime"].string());
    // The navigation mode is appended only when the profile has that member; otherwise secondLine
    // ends with the runtime label.
    if (profile["navigationMode"].exists())
        row.secondLine += std::string(dot) + profile["navigationMode"].string();
    row.thirdLine = states + std::string(dot) + provenance;
    // The summary repeats all three lines joined by ", " instead of " · ". It is both the
    // accessible label and the sort key within the section.
    row.summary = deviceName + ", " + browserName + " " + version + ", " + layout + ", " + orientation + ", " + states
        + ", " + provenance;
    return row;
}

std::string MeasuredCoverage::capitalised(std::string_view text)
{
    icu::UnicodeString source = unicode(text);
    icu::UnicodeString result;
    // Case mapping uses the root locale, so results do not vary with the process locale (no
    // Turkish dotted or dotless i, for example).
    const icu::Locale& root = icu::Locale::getRoot();
    int32_t index = 0;
    while (index < source.length()) {
        UChar32 c = source.char32At(index);
        // Steps by whole code points, so a character outside the Basic Multilingual Plane (a
        // surrogate pair) is never split.
        int32_t next = source.moveIndex32(index, 1);
        if (u_isUWhiteSpace(c)) {
            result.append(c);
            index = next;
            continue;
        }
        int32_t end = next;
        // Scans to the end of the word, meaning the next white-space code point or the end of the
        // text. Only the first code point is upper-cased; the rest are lower-cased, so "TOP bar"
        // becomes "Top Bar".
        while (end < source.length() && !u_isUWhiteSpace(source.char32At(end)))
            end = source.moveIndex32(end, 1);
        icu::UnicodeString first(source, index, next - index);
        icu::UnicodeString rest(source, next, end - next);
        result.append(first.toUpper(root)).append(rest.toLower(root));
        index = end;
    }
    return utf8(result);
}

}
