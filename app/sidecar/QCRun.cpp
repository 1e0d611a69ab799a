/*
 * Pure helpers behind a QC run. They pick the browsers and engine that fit the chosen options and
 * validate the address. They build one target's command-line arguments and profile. They turn the
 * engine's error output and per-target results into messages, progress keys and a summary. None of
 * them keeps state; each reads only the catalogue, engine list, panes and context it is given.
 */
#include "app/sidecar/QCRun.h"

#include "app/sidecar/agents/AgentText.h"
#include "core/base/LocalPages.h"
#include "core/base/URLComponents.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace lumora::QCRun {

namespace {

// Decimal text of a count; on a conversion error the result is empty.
std::string decimal(std::size_t value)
{
    char text[24];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, error == std::errc() ? end : text);
}

bool isMobileOS(std::string_view os)
{
    return os == "ios" || os == "ipados" || os == "android";
}

// Capitalises the first letter of each space-separated word and lowers the rest, so "light DARK"
// becomes "Light Dark". Only ASCII letters change, and only a space starts a new word.
std::string capitalisedWords(std::string_view text)
{
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        if (c == ' ') {
            start = true;
            continue;
        }
        if (c >= 'a' && c <= 'z' && start)
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z' && !start)
            c = char(c - 'A' + 'a');
        start = false;
    }
    return out;
}

bool isLocalPage(std::string_view address)
{
    return LocalPages::resource(address).has_value();
}

}

// MARK: Options

JSON::Array browsersFor(const Catalogue& catalogue, std::string_view device)
{
    const std::string& os = catalogue.device(device)["os"].string();
    JSON::Array fitting;
    for (const JSON& browser : catalogue.browsers()) {
        const std::string& platform = browser["platform"].string();
        // An unknown device yields an empty os, which is not mobile, so desktop browsers still fit
        // it.
        if (platform == os || (!isMobileOS(os) && platform == "desktop"))
            fitting.push_back(browser);
    }
    return fitting;
}

std::string browserAfterChoosing(const Catalogue& catalogue, std::string_view device, const std::string& current)
{
    JSON::Array fitting = browsersFor(catalogue, device);
    for (const JSON& browser : fitting) {
        if (browser["id"].isString() && browser["id"].string() == current)
            return current;
    }
    // When nothing fits, the result is empty. A first fitting browser that lacks an id also gives
    // empty text.
    return fitting.empty() ? std::string() : fitting.front()["id"].string();
}

std::string resolvedEngine(const std::string& chosen, const JSON& engines)
{
    if (chosen != "auto")
        return chosen;
    for (const JSON& entry : engines["engines"].array()) {
        const std::string& id = entry["id"].string();
        // Only chromium, webkit or firefox reported as available keeps auto. Any other available
        // entry still falls through to system-webkit.
        if ((id == "chromium" || id == "webkit" || id == "firefox") && entry["available"].boolean())
            return "auto";
    }
    return "system-webkit";
}

bool engineUnavailable(const std::string& chosen, const JSON& engines)
{
    if (chosen == "auto" || chosen == "real-mobile" || chosen == "system-webkit")
        return false;
    for (const JSON& entry : engines["engines"].array()) {
        // An entry whose available field is missing or not a boolean counts as unavailable. So
        // does a chosen id that is not in the list.
        if (entry["id"].isString() && entry["id"].string() == chosen)
            return !entry["available"].isBool() || !entry["available"].boolean();
    }
    return true;
}

std::string busyText(bool runningOnOtherBoard, const std::vector<Board>& boards, const std::optional<UUID>& runOrigin)
{
    if (!runningOnOtherBoard)
        return "Checking the board's devices and browsers…";
    for (const Board& board : boards) {
        if (runOrigin && board.id == *runOrigin)
            return "QC is running on " + board.name;
    }
    return "QC is running on another board";
}

std::string targetCaption(std::string_view key, const JSON& report, const std::vector<Pane>& panes, const Choice& options,
    const Catalogue& catalogue)
{
    std::optional<Choice> found;
    for (const JSON& target : report["targets"].array()) {
        // Progress keys have the form I:ID, so matching the end of the key against a target id
        // finds that target. The pane fallback only needs the device and browser ids to appear
        // anywhere in the key.
        if (key.ends_with(target["id"].string())) {
            found = Choice { target["device"].string(), target["browser"].string(), target["theme"].string() };
            break;
        }
    }
    if (!found) {
        for (const Pane& pane : panes) {
            if (key.find(pane.deviceId) != std::string_view::npos && key.find(pane.browserId) != std::string_view::npos) {
                found = Choice { pane.deviceId, pane.browserId, pane.theme };
                break;
            }
        }
    }
    Choice choice = found.value_or(options);
    std::vector<std::string> parts { catalogue.device(choice.device)["name"].string(), catalogue.browser(choice.browser)["name"].string(),
        capitalisedWords(choice.theme) };
    // Names the catalogue lacks, and an empty theme, are dropped so the caption has no empty
    // segment between separators.
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    return agenttext::joined(parts, " · ");
}

// MARK: One target

std::optional<std::string> addressRefusal(std::string_view address)
{
    auto url = URLComponents::parse(address);
    // Credentials are checked first, so an ftp address with a user name gets the credentials
    // message rather than the scheme one.
    if (url && url->userinfo && !url->userinfo->empty())
        return std::string(credentialsText);
    // Only an absolute web address with a host becomes the engine's argument: nothing that reads
    // as an option, a file or a script.
    if (!url || !url->scheme || !url->host || url->host->empty())
        return std::string(notWebAddressText);
    std::string scheme = *url->scheme;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme != "http" && scheme != "https")
        return std::string(notWebAddressText);
    return std::nullopt;
}

std::string targetAddress(const Pane* pane, const Context& context)
{
    // A pane's own address is used only while the context address still equals the prepared one.
    // Once the user edits it, every target checks the edited address.
    if (context.url == context.originalURL && pane && !isLocalPage(pane->url))
        return pane->url;
    return context.url;
}

JSON profile(const Pane& pane)
{
    JSON made { { "os", pane.osVersion }, { "version", pane.browserVersion }, { "layout", pane.layoutId }, { "posture", pane.postureId },
        { "navigationMode", pane.navigationMode } };
    if (pane.tabCount)
        made = made.with("tabCount", *pane.tabCount);
    return made;
}

std::vector<std::string> targetArguments(const Pane* pane, const std::string& address, const Context& context)
{
    std::string theme = pane ? pane->theme : context.options.theme;
    // The system theme resolves to the context's current theme, and "both" expands to the comma
    // list the engine takes.
    if (theme == "system")
        theme = context.systemTheme;
    if (theme == "both")
        theme = "light,dark";
    // Without a pane, orientation falls back to portrait and toolbar to expanded. With a pane, any
    // toolbar state other than collapsed also passes expanded.
    std::vector<std::string> arguments { "run", address, "--devices", pane ? pane->deviceId : context.options.device, "--browsers",
        pane ? pane->browserId : context.options.browser, "--themes", theme, "--orientations", pane ? pane->orientation : "portrait",
        "--toolbar", pane && pane->toolbarState == "collapsed" ? "collapsed" : "expanded", "--engine", context.engine, "--json" };
    if (pane) {
        arguments.push_back("--profile");
        // The profile travels as a single argument of compact JSON, with slashes left unescaped.
        arguments.push_back(profile(*pane).encode({ .escapeSlashes = false }));
    }
    return arguments;
}

// MARK: Results

std::optional<std::string> errorMessage(std::string_view line)
{
    auto value = JSON::decode(line);
    if (!value)
        return std::nullopt;
    const JSON& message = (*value)["error"]["message"];
    if (!message.exists())
        return std::nullopt;
    return message.string();
}

std::string failureMessage(std::string_view errorText)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < errorText.size()) {
        // Clamping end to the size handles a missing final line feed. Empty lines are skipped.
        std::size_t end = std::min(errorText.find('\n', start), errorText.size());
        if (end > start)
            lines.push_back(errorText.substr(start, end - start));
        start = end + 1;
    }
    // Lines are tried from the last one backwards. So a progress line followed by
    // {"error":{"message":"x"}} yields x.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (auto message = errorMessage(*line))
            return *message;
    }
    return agenttext::trimmed(errorText);
}

std::map<std::string, std::string> progress(const JSON::Array& targets)
{
    std::map<std::string, std::string> keys;
    // The index prefix keeps two targets with the same id apart, as 0:a and 1:a.
    for (std::size_t i = 0; i < targets.size(); ++i)
        keys[decimal(i) + ":" + targets[i]["id"].string()] = targets[i]["status"].string();
    return keys;
}

std::string summary(const JSON::Array& targets)
{
    std::string text = decimal(targets.size()) + (targets.size() == 1 ? " target" : " targets") + " · ";
    std::vector<std::string> counts;
    // Only these four statuses are counted, worst first. Three targets, two failing and one
    // passing, give "3 targets · 2 fail · 1 pass".
    for (const char* status : { "error", "fail", "warn", "pass" }) {
        auto count = std::count_if(targets.begin(), targets.end(), [&](const JSON& target) { return target["status"].string() == status; });
        if (count > 0)
            counts.push_back(decimal(std::size_t(count)) + " " + status);
    }
    text += agenttext::joined(counts, " · ");
    // The set drops repeated error messages and lists the rest in sorted order.
    std::set<std::string> messages;
    for (const JSON& target : targets) {
        const std::string& message = target["error"]["message"].string();
        if (target["status"].string() == "error" && !message.empty())
            messages.insert(message);
    }
    if (!messages.empty())
        text += " · " + agenttext::joined(std::vector<std::string>(messages.begin(), messages.end()), " · ");
    return text;
}

}
