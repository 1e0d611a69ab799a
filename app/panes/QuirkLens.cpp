/*
 * Builds the script that runs the quirk collector and lens inside a page, along with the context
 * object the lens reads, and turns the lens's answer back into findings. The data runs in this
 * order: context() and script() produce the text that is evaluated in the page. The page returns a
 * JSON string, which findings() decodes, keeps only its warn and fail results, and maps each one
 * through finding(). finding() takes its title from title(), which falls back to
 * capitalisedWords(). appendingNew() then merges a batch of findings into an existing list by
 * "id". No state is shared between calls.
 */
#include "app/panes/QuirkLens.h"

#include "core/readouts/QuirkWording.h"

#include <algorithm>

namespace lumora::QuirkLens {

namespace {

// How many rewritten selectors the page may hand the collector; the collector itself looks at
// far fewer.
constexpr std::size_t emulatedSelectorLimit = 500;

const std::string& text(const JSON& value)
{
    return value.string();
}

// ASCII-only case mapping with no locale involved, so non-letters and the bytes of multi-byte
// UTF-8 characters pass through unchanged.
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}

// "os" is looked up in the catalogue by the pane's device id; every other target field comes
// straight from the pane or the resolved pane.
JSON context(const Pane& pane, const ResolvedPane& resolved, const Catalogue& catalogue)
{
    JSON target {
        { "browser", pane.browserId },
        { "browser_version", pane.browserVersion },
        { "browser_version_label", resolved.browserVersionLabel() },
        { "os", catalogue.device(pane.deviceId)["os"] },
        { "device", pane.deviceId },
        { "navigationMode", pane.navigationMode },
    };
    return JSON { { "resolved", resolved.raw }, { "target", target } };
}

std::string script(std::string_view collector, std::string_view lens, const JSON& context, const JSON& emulatedSelectors)
{
    JSON::Array selectors;
    // Non-string entries are skipped and do not count towards the limit; for example, 600 strings
    // keep only the first 500.
    for (const JSON& selector : emulatedSelectors.array()) {
        if (selectors.size() >= emulatedSelectorLimit)
            break;
        if (selector.isString())
            selectors.push_back(selector);
    }
    // Script text, not a file: "/" stays as it is, and the encoder never fails on our values.
    JSONEncodeOptions plain { .escapeSlashes = false };
    // The selectors global is set before the collector's text so that the collector finds it when
    // it runs; semicolons separate the pasted scripts, so a script without a trailing semicolon
    // still ends its statement.
    std::string text = "(()=>{window.__lmVhSelectors=" + JSON(std::move(selectors)).encode(plain) + ";";
    text += collector;
    text += ";";
    text += lens;
    text += ";const context=" + context.encode(plain);
    // The lens result is stringified in the page, so the evaluation yields a string, which is what
    // findings() requires.
    text += ";context.collected=LumoraCollector.collect();return JSON.stringify(LumoraLens.quirkRules(context));})()";
    return text;
}

std::string capitalisedWords(std::string_view id)
{
    std::string result(id);
    bool wordStart = true;
    for (char& c : result) {
        if (c == '-')
            c = ' ';
        if (c == ' ') {
            wordStart = true;
            continue;
        }
        // Worked example: "100vh-under-toolbar" becomes "100vh Under Toolbar"; digits are
        // unchanged by upper().
        c = wordStart ? upper(c) : lower(c);
        wordStart = false;
    }
    return result;
}

std::string title(const JSON& id, const Catalogue& catalogue)
{
    for (const JSON& quirk : catalogue.raw()["quirks"].array()) {
        if (quirk["id"].exists() && quirk["id"] == id)
            return text(quirk["title"]);
    }
    return capitalisedWords(text(id));
}

JSON finding(const JSON& rule, const Catalogue& catalogue, const ResolvedPane& resolved)
{
    const JSON& id = rule["id"];
    std::string detail;
    // This rule's detail is worded here from the resolved small and large viewport heights,
    // instead of using the lens's own "finding" text.
    if (id.isString() && id.string() == "100vh-under-toolbar") {
        const auto& selectors = rule["selectors"].array();
        // Any selector containing "hero" (such as ".hero-banner") switches the wording from
        // "element" to "hero".
        bool hero = std::any_of(selectors.begin(), selectors.end(),
            [](const JSON& selector) { return text(selector).find("hero") != std::string::npos; });
        std::string browser = resolved.browserName + " " + resolved.browserVersionLabel();
        detail = QuirkWording::page100vhFinding(browser, resolved.small().h, resolved.large().h, hero ? "hero" : "element")
            + " " + QuirkWording::toolbarModelCaveat(text(resolved.source()["viewport"]["kind"]));
    } else {
        detail = text(rule["finding"]);
    }
    std::string label;
    // Empty item labels are skipped, so labels "A", "" and "B" give "A, B".
    for (const JSON& item : rule["items"].array()) {
        const std::string& part = text(item["label"]);
        if (part.empty())
            continue;
        if (!label.empty())
            label += ", ";
        label += part;
    }
    const JSON& selectors = rule["selectors"];
    // Only the first of the rule's selectors is kept in the finding.
    return JSON {
        { "id", text(id) },
        { "title", title(id, catalogue) },
        { "detail", detail },
        { "label", label },
        { "selector", text(selectors[0]) },
    };
}

std::optional<JSON::Array> findings(const JSON& answer, const Catalogue& catalogue, const ResolvedPane& resolved)
{
    // Returns nothing when the answer is not a string or not decodable JSON; a decoded answer with
    // no warn or fail results gives an empty array instead.
    if (!answer.isString())
        return std::nullopt;
    auto decoded = JSON::decode(answer.string());
    if (!decoded)
        return std::nullopt;
    JSON::Array found;
    for (const JSON& rule : decoded->array()) {
        const std::string& status = text(rule["status"]);
        // Any other status, such as a pass, produces no finding.
        if (status == "warn" || status == "fail")
            found.push_back(finding(rule, catalogue, resolved));
    }
    return found;
}

JSON appendingNew(const JSON& list, const JSON::Array& found)
{
    JSON::Array result = list.array();
    for (const JSON& finding : found) {
        // The result grows as findings are appended, so duplicates within `found` are dropped too;
        // for example, list [a] with found [b, a, b] gives [a, b], and existing entries keep their
        // place.
        bool known = std::any_of(result.begin(), result.end(), [&](const JSON& held) { return held["id"] == finding["id"]; });
        if (!known)
            result.push_back(finding);
    }
    return JSON(std::move(result));
}

}
