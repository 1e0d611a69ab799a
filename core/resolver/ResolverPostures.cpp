// Posture inheritance, browser compatibility and ranked suggestions.
#include "core/resolver/Resolver.h"

#include "core/base/Characters.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace lumora {

namespace {

// The ids come out in catalogue order and serve as candidates for unknown_posture suggestions.
std::vector<std::string> postureIDs(const JSON::Array& postures)
{
    std::vector<std::string> ids;
    ids.reserve(postures.size());
    for (auto& posture : postures)
        ids.push_back(Catalogue::entryID(posture));
    return ids;
}

const std::string& basedOn(const JSON& posture)
{
    // An empty string ends the inheritance chain.
    return posture["basedOn"].string();
}

// The user-perceived characters of a text, each in its canonical composed form so that
// canonically equivalent characters compare equal byte for byte.
std::vector<std::string> composedCharacters(std::string_view text)
{
    // The whole text is normalized before splitting so that clusters are found on composed text.
    // Each cluster is normalized again on its own.
    auto clusters = graphemeClusters(normalizedText(text));
    for (std::string& cluster : clusters)
        cluster = normalizedText(cluster);
    return clusters;
}

}

Expected<JSON, ResolverError> Resolver::resolvePosture(std::string_view postureID,
    const std::unordered_set<std::string>& visited, const JSON::Array& postures)
{
    // The first posture of each id, so that walking a long chain stays linear.
    std::unordered_map<std::string_view, const JSON*> byID;
    // emplace leaves an existing key untouched, so with duplicate ids the earliest posture wins.
    byID.reserve(postures.size());
    for (auto& posture : postures)
        byID.emplace(Catalogue::entryID(posture), &posture);

    // Walk the chain iteratively (a long chain in a catalogue must not exhaust the stack),
    // then layer it from the root down.
    std::unordered_set<std::string> seen = visited;
    std::vector<const JSON*> chain;
    std::string id(postureID);
    for (;;) {
        // The caller's visited ids plus each id already walked catch cycles: A based on B based on
        // A fails as invalid_combination.
        if (seen.count(id))
            return Unexpected(ResolverError(ResolverError::invalidCombination));
        auto found = byID.find(id);
        // A missing parent fails the same way as a missing starting id, with suggestions drawn
        // from every posture id.
        if (found == byID.end())
            return Unexpected(ResolverError(ResolverError::unknownPosture, rankedSuggestions(id, postureIDs(postures))));
        const JSON& record = *found->second;
        chain.push_back(&record);
        const std::string& parent = basedOn(record);
        if (parent.empty())
            break;
        seen.insert(id);
        id = parent;
    }

    // chain.back() is the root. Each descendant's members are appended after the inherited ones on
    // the way back down.
    JSON result = *chain.back();
    for (auto it = std::next(chain.rbegin()); it != chain.rend(); ++it) {
        // Shallow: a nested object set by the record replaces the inherited one whole.
        JSON::Object members;
        for (auto& [key, value] : result.object())
            members.emplace_back(key, value);
        for (auto& [key, value] : (*it)->object())
            members.emplace_back(key, value);
        result = JSON(std::move(members));
    }
    return result;
}

bool Resolver::isBrowserAvailable(const JSON& browser, const JSON& device)
{
    // The device's os must equal one of the listed values as JSON, so a non-string entry never
    // matches.
    const JSON& deviceOS = browser["availability"]["deviceOS"];
    if (deviceOS.exists()) {
        const JSON::Array& allowed = deviceOS.array();
        if (std::find(allowed.begin(), allowed.end(), device["os"]) == allowed.end())
            return false;
    }
    const std::string& platform = browser["platform"].string();
    const std::string& os = device["os"].string();
    const std::string& family = device["family"].string();
    // A device with no family counts as mobile.
    bool mobile = family.empty() || family == "phone" || family == "tablet" || family == "foldable";
    if (platform == "desktop") {
        if ((family != "laptop" && family != "desktop") || (os != "macos" && os != "windows" && os != "linux"))
            return false;
        const JSON& supported = browser["supportedOs"];
        // A desktop browser without supportedOs is available on any of macOS, Windows and Linux.
        if (!supported.exists())
            return true;
        for (auto& element : supported.array()) {
            if (element.isString() && element.string() == os)
                return true;
        }
        return false;
    }
    if (platform == "ios" || platform == "ipados")
        return mobile && (os == "ios" || os == "ipados");
    if (platform == "android")
        return mobile && os == "android";
    // Any other platform is never available.
    return false;
}

std::vector<JSON> Resolver::compatibleBrowsers(const JSON::Array& browsers, const JSON& device)
{
    std::vector<JSON> result;
    for (auto& browser : browsers) {
        if (isBrowserAvailable(browser, device))
            result.push_back(browser);
    }
    return result;
}

// Levenshtein distance over composed characters, kept in a single row. For example, "kitten" and
// "sitting" give 3.
std::size_t Resolver::editDistance(std::string_view a, std::string_view b)
{
    auto left = composedCharacters(a);
    auto right = composedCharacters(b);
    std::vector<std::size_t> row(right.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t(0));
    for (std::size_t i = 1; i <= left.size(); ++i) {
        // diagonal holds the previous row's value at j-1 before row[j-1] is overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= right.size(); ++j) {
            std::size_t above = row[j];
            std::size_t substitution = diagonal + (left[i - 1] == right[j - 1] ? 0 : 1);
            row[j] = std::min({ above + 1, row[j - 1] + 1, substitution });
            diagonal = above;
        }
    }
    return row[right.size()];
}

std::vector<std::string> Resolver::rankedSuggestions(std::string_view target, const std::vector<std::string>& candidates)
{
    std::vector<std::pair<std::size_t, const std::string*>> ranked;
    ranked.reserve(candidates.size());
    for (auto& candidate : candidates)
        ranked.emplace_back(editDistance(target, candidate), &candidate);
    // UTF-8 byte order is code-point order.
    std::stable_sort(ranked.begin(), ranked.end(), [](auto& x, auto& y) {
        // Equal distances fall back to byte order, so the ranking does not depend on candidate
        // order.
        return x.first != y.first ? x.first < y.first : *x.second < *y.second;
    });
    std::vector<std::string> result;
    // At most three suggestions; fewer candidates give fewer.
    for (std::size_t i = 0; i < ranked.size() && i < 3; ++i)
        result.push_back(*ranked[i].second);
    return result;
}

}
