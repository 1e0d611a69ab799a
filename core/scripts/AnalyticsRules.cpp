/*
 * Turns the bundled analytics blocklist into compact content-rule JSON. filters locates and reads
 * the resource, Blocklist::decode checks its shape, and filters then enforces its values.
 * encodedRules compiles every filter with ICU, expands alternations through webKitVariants and
 * emits one block rule per variant. A fixed loopback-only rule set and a loopback URL test sit
 * beside this. Failures come back as AnalyticsRulesError values carrying a kind, a code and a
 * message.
 */
#include "core/scripts/AnalyticsRules.h"

#include "core/base/Characters.h"
#include "core/base/JSON.h"
#include "core/base/ResourceBundle.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace lumora {

namespace {

using Error = AnalyticsRulesError;

// Corrupt-file errors carry the file code the callers know them by; decode failures carry 0.
Unexpected<Error> corrupt(std::string message)
{
    return Unexpected(Error { Error::Kind::CorruptFile, Error::fileReadCorruptFile, std::move(message) });
}

Unexpected<Error> decodeFailure(std::string message)
{
    return Unexpected(Error { Error::Kind::DecodeFailed, 0, std::move(message) });
}

// Joins the clusters in [from, to), clamped to the vector's size, so a bound past the end yields a
// shorter or empty text rather than reading out of range.
std::string join(const std::vector<std::string>& clusters, std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t i = from; i < to && i < clusters.size(); ++i)
        text += clusters[i];
    return text;
}

Expected<std::string, Error> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno is captured at once, before building the message can change it.
        int error = errno;
        return Unexpected(Error { Error::Kind::ReadFailed, error, "cannot read " + path.string() + ": " + std::strerror(error) });
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // A stream failure after a successful open has no errno to report, so EIO stands in for it.
    if (in.bad())
        return Unexpected(Error { Error::Kind::ReadFailed, EIO, "cannot read " + path.string() });
    return buffer.str();
}

std::optional<std::filesystem::path> locateBlocklist()
{
    // The catalogue subfolder is searched first; the top-level location is tried only when that
    // finds nothing.
    auto bundle = ResourceBundle::library();
    if (auto path = bundle.find(AnalyticsRules::resourceName, "json", AnalyticsRules::resourceSubdirectory))
        return path;
    // The list has also shipped at the top of the resource folder; accept it there as well.
    return bundle.find(AnalyticsRules::resourceName, "json");
}

}

// Checks only that the keys are present with the right types. Values such as defaultEnabled false
// or an empty entry list pass here and are refused by filters. Entries keep file order, and the
// first malformed entry stops decoding.
Expected<Blocklist, AnalyticsRulesError> Blocklist::decode(std::string_view text)
{
    auto json = JSON::decode(text);
    if (!json)
        return decodeFailure("analytics blocklist: " + json.error().describe());
    const JSON& root = *json;
    if (!root.isObject())
        return decodeFailure("analytics blocklist: the document is not an object");
    if (!root["defaultEnabled"].isBool())
        return decodeFailure("analytics blocklist: \"defaultEnabled\" is missing or not a boolean");
    if (!root["fidelityNote"].isString())
        return decodeFailure("analytics blocklist: \"fidelityNote\" is missing or not text");
    if (!root["entries"].isArray())
        return decodeFailure("analytics blocklist: \"entries\" is missing or not a list");

    Blocklist list;
    list.defaultEnabled = root["defaultEnabled"].boolean();
    list.fidelityNote = root["fidelityNote"].string();
    std::size_t index = 0;
    for (const JSON& entry : root["entries"].array()) {
        // The index counts every entry, so the message names the failing entry's position in the
        // file, counted from 0.
        std::string where = "analytics blocklist: entry " + std::to_string(index++);
        if (!entry.isObject())
            return decodeFailure(where + " is not an object");
        if (!entry["id"].isString())
            return decodeFailure(where + ": \"id\" is missing or not text");
        if (!entry["urlFilter"].isString())
            return decodeFailure(where + ": \"urlFilter\" is missing or not text");
        list.entries.push_back({ entry["id"].string(), entry["urlFilter"].string() });
    }
    return list;
}

std::string_view AnalyticsRules::loopbackOnlyRules()
{
    // The order matters: the first rule blocks everything, and each later ignore-previous-rules
    // rule lifts that block for the URLs it matches. Each host pattern requires a colon or slash
    // straight after the host, so a longer host that merely begins with "localhost" stays blocked.
    static constexpr std::string_view rules = R"R([)R"
        R"R({"trigger":{"url-filter":".*"},"action":{"type":"block"}},)R"
        R"R({"trigger":{"url-filter":"^[a-z][a-z0-9+.-]*://127\\.0\\.0\\.1[:/]"},"action":{"type":"ignore-previous-rules"}},)R"
        R"R({"trigger":{"url-filter":"^[a-z][a-z0-9+.-]*://localhost[:/]"},"action":{"type":"ignore-previous-rules"}},)R"
        R"R({"trigger":{"url-filter":"^[a-z][a-z0-9+.-]*://\\[::1\\][:/]"},"action":{"type":"ignore-previous-rules"}},)R"
        R"R({"trigger":{"url-filter":"^about:"},"action":{"type":"ignore-previous-rules"}},)R"
        R"R({"trigger":{"url-filter":"^data:"},"action":{"type":"ignore-previous-rules"}},)R"
        R"R({"trigger":{"url-filter":"^blob:"},"action":{"type":"ignore-previous-rules"}},)R"
        R"R({"trigger":{"url-filter":"^file:"},"action":{"type":"ignore-previous-rules"}})R"
        R"R(])R";
    return rules;
}

bool AnalyticsRules::isLoopback(std::string_view url)
{
    // scheme ":" "//" authority; anything else has no host.
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    // The scheme must begin with a letter; after that, digits, '+', '-' and '.' are also allowed.
    for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool ok = std::isalpha(static_cast<unsigned char>(c)) || (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//")
        return false;
    rest.remove_prefix(2);
    // The authority runs up to the first '/', '?' or '#', or to the end of the URL.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Searching from the right makes the last '@' end the user part.
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host;
    // A bracketed host keeps its brackets, so IPv6 loopback compares as "[::1]", and any port
    // after ']' is ignored. An unclosed bracket means there is no host.
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = authority.substr(0, close + 1);
    } else {
        // An unbracketed host ends at its first colon, which drops the port.
        host = authority.substr(0, authority.find(':'));
    }
    if (host.empty())
        return false;
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "localhost" || lower == "127.0.0.1" || lower == "::1" || lower == "[::1]";
}

// After decoding, defaultEnabled must be true, the note must equal blockedNote exactly, and at
// least one entry must exist with every filter non-empty. Entry ids appear only in error messages;
// the filters are returned in file order.
Expected<std::vector<std::string>, AnalyticsRulesError> AnalyticsRules::filters()
{
    auto path = locateBlocklist();
    if (!path)
        return Unexpected(Error { Error::Kind::NoSuchFile, Error::fileNoSuchFile, "the analytics blocklist is not among the library's resources" });
    auto text = readFile(*path);
    if (!text)
        return Unexpected(text.error());
    auto list = Blocklist::decode(*text);
    if (!list)
        return Unexpected(list.error());
    if (!list->defaultEnabled)
        return corrupt("analytics blocklist: \"defaultEnabled\" must be true");
    if (list->fidelityNote != blockedNote)
        return corrupt("analytics blocklist: \"fidelityNote\" must read \"" + std::string(blockedNote) + "\"");
    if (list->entries.empty())
        return corrupt("analytics blocklist: no entries");
    std::vector<std::string> result;
    for (const auto& entry : list->entries) {
        if (entry.urlFilter.empty())
            return corrupt("analytics blocklist: entry \"" + entry.id + "\" has an empty URL filter");
        result.push_back(entry.urlFilter);
    }
    return result;
}

// The case-insensitive flag matches the rules encodedRules emits. The compiled pattern is
// discarded, since only whether compilation succeeds matters. The message gives ICU's error name
// and the parser's offset.
std::optional<AnalyticsRulesError> AnalyticsRules::checkPattern(std::string_view pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where {};
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(text, UREGEX_CASE_INSENSITIVE, where, status));
    if (U_SUCCESS(status) && compiled)
        return std::nullopt;
    std::string message = "the URL filter \"" + std::string(pattern) + "\" is not a valid regular expression (" + u_errorName(status);
    if (where.offset >= 0)
        message += " at offset " + std::to_string(where.offset);
    message += ")";
    return Error { Error::Kind::InvalidPattern, static_cast<int>(status), std::move(message) };
}

// Expands depth first. Each text is scanned up to the first closing group that has '|' at its own
// level, and one copy per alternative is pushed back to be scanned again, until no text has such a
// group. The parentheses around each chosen alternative are kept. Escaped characters and bracket
// classes are skipped, so "\|" and "[|]" never split. Example: "a(b|c)d(e|f)" becomes "a(b)d(e)",
// "a(b)d(f)", "a(c)d(e)" and "a(c)d(f)".
Expected<std::vector<std::string>, AnalyticsRulesError> AnalyticsRules::webKitVariants(std::string_view pattern)
{
    struct Group {
        std::size_t open;
        std::vector<std::size_t> bars;
    };

    std::vector<std::string> stack { std::string(pattern) };
    std::vector<std::string> results;
    while (!stack.empty()) {
        std::string text = std::move(stack.back());
        stack.pop_back();
        // An empty text is kept as a single empty variant.
        if (text.empty()) {
            results.push_back(std::move(text));
            continue;
        }
        // User-perceived characters, so that a backslash or parenthesis combined with a
        // following mark is not taken for the bare character.
        auto chars = graphemeClusters(text);
        bool escaped = false;
        bool inClass = false;
        std::vector<Group> groups;
        bool multiplied = false;
        // Scanning stops once one group has been multiplied out; the copies handle the rest when
        // they are popped.
        for (std::size_t i = 0; i < chars.size() && !multiplied; ++i) {
            const std::string& c = chars[i];
            if (escaped) {
                escaped = false;
                continue;
            }
            if (c == "\\") {
                escaped = true;
                continue;
            }
            if (inClass) {
                if (c == "]")
                    inClass = false;
                continue;
            }
            if (c == "[") {
                inClass = true;
            } else if (c == "(") {
                groups.push_back({ i, {} });
            } else if (c == "|") {
                if (!groups.empty())
                    groups.back().bars.push_back(i);
            } else if (c == ")") {
                if (groups.empty())
                    continue;
                Group group = std::move(groups.back());
                groups.pop_back();
                // A group without alternatives is left as written.
                if (group.bars.empty())
                    continue;
                // "(?" opens a lookaround or other special group, and a quantifier after ')' would
                // repeat the whole alternation. Neither can be split into separate texts, so the
                // entire filter is refused.
                bool lookaround = group.open + 1 < chars.size() && chars[group.open + 1] == "?";
                bool quantified = i + 1 < chars.size()
                    && (chars[i + 1] == "*" || chars[i + 1] == "+" || chars[i + 1] == "?" || chars[i + 1] == "{");
                if (lookaround || quantified)
                    return corrupt("the URL filter \"" + std::string(pattern) + "\" has an alternation that cannot be multiplied out");
                // The bounds run from the '(' through each '|' to the ')', and each adjacent pair
                // encloses one alternative. Example: "(b|c)" with '(' at 0, '|' at 2 and ')' at 4
                // gives bounds [0, 2, 4], hence "b" and "c".
                std::vector<std::size_t> bounds { group.open };
                bounds.insert(bounds.end(), group.bars.begin(), group.bars.end());
                bounds.push_back(i);
                std::string before = join(chars, 0, group.open);
                std::string after = join(chars, i + 1, chars.size());
                for (std::size_t b = 0; b + 1 < bounds.size(); ++b)
                    stack.push_back(before + "(" + join(chars, bounds[b] + 1, bounds[b + 1]) + ")" + after);
                // Every pending text yields at least one variant, so this fails exactly when the
                // final count must exceed maxVariants. Seven independent two-way groups (128
                // variants) fail; six (64) pass.
                if (stack.size() + results.size() > maxVariants) {
                    return Unexpected(Error { Error::Kind::TooLarge, Error::fileReadTooLarge,
                        "the URL filter \"" + std::string(pattern) + "\" expands to more than " + std::to_string(maxVariants) + " variants" });
                }
                multiplied = true;
            }
        }
        if (!multiplied)
            results.push_back(std::move(text));
    }
    // Sorting makes the output independent of the stack's processing order.
    std::sort(results.begin(), results.end());
    return results;
}

// All filters are compiled before any is expanded, so an invalid pattern anywhere in the list is
// reported ahead of an expansion error in an earlier filter. Filters passed in skip the resource
// checks of filters but must still be non-empty and compile. Rules follow the filter order, with
// each filter's variants sorted.
Expected<std::string, AnalyticsRulesError> AnalyticsRules::encodedRules(const std::optional<std::vector<std::string>>& given)
{
    std::vector<std::string> list;
    if (given) {
        list = *given;
    } else {
        auto loaded = filters();
        if (!loaded)
            return Unexpected(loaded.error());
        list = std::move(*loaded);
    }
    if (list.empty())
        return corrupt("there are no URL filters to block");
    for (const auto& filter : list) {
        if (filter.empty())
            return corrupt("a URL filter is empty");
        if (auto error = checkPattern(filter))
            return Unexpected(std::move(*error));
    }
    JSON::Array rules;
    for (const auto& filter : list) {
        auto variants = webKitVariants(filter);
        if (!variants)
            return Unexpected(variants.error());
        for (auto& variant : *variants) {
            rules.push_back(JSON {
                { "action", JSON { { "type", "block" } } },
                { "trigger", JSON { { "url-filter", std::move(variant) }, { "url-filter-is-case-sensitive", false } } },
            });
        }
    }
    return JSON(std::move(rules)).encode({ .pretty = false, .escapeSlashes = true });
}

}
