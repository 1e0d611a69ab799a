/*
 * Turns a QC report's targets, checks and items, together with the catalogue, into the texts and
 * heights the Run QC sheet shows. The title, chip and caption functions each read fields of one
 * target. The heights build on each other: estimatedHeight sizes one card, resultsHeight sums and
 * clamps the cards, sheetHeight adds fixed rows and caps the total by the owner's height, and
 * openingHeight weighs that estimate against the measured content. Whether a screenshot loads is
 * asked through the Loads predicate, so nothing here reads files.
 */
#include "app/sidecar/RunQCSheetText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumora::RunQCSheetText {

namespace {

// A target counts as captured but not checked when it has neither a viewport page record nor
// collected data; its callers let an error status take precedence over this.
bool capturedNotChecked(const JSON& target)
{
    return !target["viewport"]["page"].exists() && !target["collected"].exists();
}

// Works on ASCII only: it uppercases the first letter after each space and lowercases the rest, so
// "tap TARGETS" becomes "Tap Targets".
std::string capitalisedWords(std::string text)
{
    bool start = true;
    for (char& c : text) {
        if (c == ' ') {
            start = true;
            continue;
        }
        if (start && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (!start && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        start = false;
    }
    return text;
}

// Ids that are not listed, such as the emulator engines, give nothing, and fidelityCaption then
// uses its other branches.
std::optional<std::string> drawingEngine(const std::string& engine)
{
    if (engine == "chromium")
        return "Blink";
    if (engine == "firefox")
        return "Gecko";
    if (engine == "webkit" || engine == "system-webkit")
        return "WebKit";
    return std::nullopt;
}

}

std::string targetTitle(const JSON& target, const Catalogue& catalogue)
{
    return catalogue.device(target["device"].string())["name"].string() + " · " + catalogue.browser(target["browser"].string())["name"].string()
        + " " + target["browser_version_label"].string() + " · " + target["theme"].string();
}

std::string chipStatus(const JSON& target)
{
    const std::string& status = target["status"].string();
    if (status == "error")
        return status;
    if (capturedNotChecked(target))
        return "n/a";
    return status;
}

std::optional<std::string> chipLabel(const JSON& target)
{
    if (target["status"].string() != "error" && capturedNotChecked(target))
        return "Captured · not checked";
    return std::nullopt;
}

std::string fidelityCaption(const JSON& target)
{
    const std::string& engine = target["engine"].string();
    const std::string& fidelity = target["engine_fidelity"].string();
    // A launch failure takes precedence over any fidelity value.
    if (target["error"]["code"].string() == "engine_launch_failed")
        return "Engine couldn't start";
    if (fidelity == "real-mobile")
        return std::string("Real device software · ") + (engine == "android-emulator" ? "Android Emulator" : "iOS Simulator");
    // For example, engine "firefox" with fidelity "real-engine" gives "Real engine · Gecko"; any
    // other fidelity gives "Layout match · drawn by Gecko".
    if (auto drawn = drawingEngine(engine))
        return fidelity == "real-engine" ? "Real engine · " + *drawn : "Layout match · drawn by " + *drawn;
    return "Desktop browser engine";
}

std::string checkTitle(const JSON& check)
{
    static const std::pair<const char*, const char*> titles[] = { { "viewport", "Viewport" }, { "overflow", "Horizontal overflow" },
        { "contrast", "Text contrast" }, { "tap_targets", "Tap targets" }, { "assets", "Images and assets" }, { "console", "Console errors" },
        { "quirks", "Zariz Ozod" } };
    const std::string& id = check["id"].string();
    for (const auto& [known, title] : titles) {
        if (id == known)
            return title;
    }
    // An id that is not listed is spaced and capitalised, so "page_weight" becomes "Page Weight".
    std::string spaced = id;
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    return capitalisedWords(spaced);
}

std::string itemText(const JSON& item, const Catalogue& catalogue)
{
    const std::string& rule = item["rule_id"].string();
    std::string ruleTitle;
    // The first quirk with this id is used; a quirk with an empty title is treated like no match.
    for (const JSON& quirk : catalogue.raw()["quirks"].array()) {
        if (quirk["id"].string() == rule) {
            ruleTitle = quirk["title"].string();
            break;
        }
    }
    std::string detail = item["detail"].string();
    if (ruleTitle.empty())
        return item["label"].string() + " — " + detail;
    std::string prefix = rule + ": ";
    // Every "rule: " prefix is removed, and the search resumes where the erase happened, so
    // repeats next to each other also go: rule "q1" with detail "q1: gap" leaves "gap".
    for (std::size_t at = detail.find(prefix); at != std::string::npos; at = detail.find(prefix, at))
        detail.erase(at, prefix.size());
    return ruleTitle + " · " + item["label"].string() + " — " + detail;
}

std::string thumbnailPath(const JSON& target)
{
    for (const char* key : { "screenshot_with_chrome", "screenshot" }) {
        if (!target[key].string().empty())
            return target[key].string();
    }
    return target["viewport_screenshot"].string();
}

double estimatedHeight(const JSON& target, const Loads& loads)
{
    // Counts 90 for the card frame, 30 per check and 42 per item, plus 260 for a thumbnail that
    // loads. For example, checks with 1 and 3 items and a loading screenshot give 90+72+156+260 =
    // 578.
    double height = 90;
    for (const JSON& check : target["checks"].array())
        height += 30 + 42 * double(check["items"].array().size());
    // The estimate leaves the viewport screenshot out.
    std::string path = !target["screenshot_with_chrome"].string().empty() ? target["screenshot_with_chrome"].string() : target["screenshot"].string();
    // When no predicate is given, the picture counts as not loading.
    if (!path.empty() && loads && loads(path))
        height += 260;
    return height;
}

double resultsHeight(const JSON& report, const Loads& loads, std::optional<double> screenHeight)
{
    double sum = 0;
    for (const JSON& target : report["targets"].array())
        sum += estimatedHeight(target, loads);
    // The cap is the work area less 460, or 540 without a monitor, and the floor is 100 even for
    // an empty report: a sum of 900 on a 1000 work area gives 540.
    double cap = screenHeight ? *screenHeight - 460 : 540;
    return std::max(std::min(sum, cap), 100.0);
}

double sheetHeight(const JSON& report, const Loads& loads, std::optional<double> screenHeight, bool engineUnavailable, bool running,
    double ownerHeight)
{
    // An empty report takes 250; otherwise 320 is added to the results height. The install row
    // adds 115 and a run in progress adds 90.
    double height = report["targets"].array().empty() ? 250 : resultsHeight(report, loads, screenHeight) + 70 + 250;
    if (engineUnavailable)
        height += 115;
    if (running)
        height += 90;
    // The result can fall below minimumSheetHeight here; the caller applies that bound.
    return std::min(height, ownerHeight - 32);
}

double ownerHeightAfter(double current, double reported)
{
    // A report that is NaN or infinite, or that differs by at most 1, keeps the current height.
    return std::isfinite(reported) && std::fabs(reported - current) > 1 ? reported : current;
}

std::string scopeText(std::optional<std::size_t> panesOfActiveBoard)
{
    // Both nothing and 1 give the singular sentence, while 0 gives "Checks all 0 panes".
    if (panesOfActiveBoard && *panesOfActiveBoard != 1) {
        char text[24];
        auto [end, error] = std::to_chars(text, text + sizeof text, *panesOfActiveBoard);
        return "Checks all " + std::string(text, error == std::errc() ? end : text) + " panes on the current board.";
    }
    return "Checks the 1 pane on the current board.";
}

std::string pickedScopeText(std::string_view deviceName, std::string_view browserName, std::string_view theme)
{
    bool both = theme == "both";
    // A theme other than "both", "dark" or "light" gives an empty name, which is dropped below,
    // yet it still counts as 1 target.
    std::string themes = both ? "Light and Dark" : theme == "dark" ? "Dark" : theme == "light" ? "Light" : "";
    std::string named;
    for (std::string_view part : { deviceName, browserName, std::string_view(themes) }) {
        if (!part.empty())
            named += (named.empty() ? "" : " · ") + std::string(part);
    }
    return std::string(both ? "Checks 2 targets" : "Checks 1 target") + (named.empty() ? "" : ": " + named) + ".";
}

double openingHeight(double estimate, double contentHeight, double ownerHeight)
{
    // For example, estimate 300, content 420 and owner 400 give min(420, 368) = 368, which stays
    // above 240.
    return std::max(std::min(std::max(estimate, contentHeight), ownerHeight - 32), minimumSheetHeight);
}

}
