/*
 * Builds the pane a tool's command line describes, in a fixed order. It starts from a --pane
 * document, or else from the catalogue default for the named or selected device and browser, with
 * the selection's fields laid over it. Next comes --posture through the inspector's editing rule,
 * then the text-field flags, then fitting to a named version, and last the remaining flags and the
 * request options. Later steps overwrite earlier ones, so a --layout given with --posture wins
 * over the posture's layout. Failures come back as a PaneOptionsError: exit code 1 for an
 * unreadable or undecodable document, 64 for a malformed value.
 */
#include "tools/common/PaneOptions.h"

#include "core/readouts/PaneEditing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <sstream>

namespace lumora::cli {

namespace {

// Pairs a flag with a pointer to the string member it sets, so one loop in readPaneOptions
// consumes all six flags.
struct TextFlag {
    const char* name;
    std::string Pane::*field;
};

constexpr TextFlag kTextFlags[] = {
    { "--version", &Pane::browserVersion },
    { "--layout", &Pane::layoutId },
    { "--orientation", &Pane::orientation },
    { "--os", &Pane::osVersion },
    { "--theme", &Pane::theme },
    { "--navigation", &Pane::navigationMode },
};

// Only checked by hasPaneOptions, never consumed from here. --catalogue and --resources are not
// listed, so either alone does not count as a pane option.
constexpr std::string_view kAllOptions[] = { "--pane", "--device", "--browser", "--version", "--layout", "--posture",
    "--orientation", "--os", "--theme", "--navigation", "--keyboard", "--collapsed", "--tab-count", "--keyboard-height",
    "--viewport-fit", "--interactive-widget", "--scroll-y", "--adapt-fit" };

Unexpected<PaneOptionsError> failure(int code, std::string message)
{
    return Unexpected(PaneOptionsError { code, std::move(message) });
}

// The text of a pane document named by --pane.
Expected<std::string, PaneOptionsError> paneText(const std::string& value, std::istream& in, const std::string& program)
{
    if (value == "-")
        return readAll(in);
    // A value is inline JSON when its first non-whitespace character is "{". Example: " {…}" is
    // decoded as given, "@p.json" reads "p.json", and "p.json" reads itself.
    auto first = std::find_if(value.begin(), value.end(), [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; });
    if (first != value.end() && *first == '{')
        return value;
    std::string path = value.starts_with("@") ? value.substr(1) : value;
    std::ostringstream err;
    auto text = readFile(path, err, program);
    if (!text) {
        // readFile ends its message with a newline; that newline is trimmed so the caller can
        // print the message as one line of its own.
        std::string message = err.str();
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        return failure(1, message);
    }
    return *text;
}

bool holds(const JSON& list, std::string_view value)
{
    // True when any element's string equals `value`. It serves both an exact OS version and the
    // "*" wildcard.
    const JSON::Array& elements = list.array();
    return std::any_of(elements.begin(), elements.end(), [&](const JSON& element) { return element.string() == value; });
}

// A version named on the command line brings what it needs where the other flags leave it free:
// the newest of the device's OS versions it runs on, when it does not run on the pane's, and its
// default layout (the first available one when that is not available), when it has none of the
// pane's layouts. An unknown version changes nothing; the resolver names it.
void fitToVersion(const Catalogue& catalogue, Pane& pane, bool fitOS, bool fitLayout)
{
    // Starts at the null JSON, so a version the browser does not list leaves the pane unchanged at
    // the check below.
    const JSON* version = &JSON::null();
    for (const JSON& candidate : catalogue.browser(pane.browserId)["versions"].array()) {
        if (Catalogue::entryID(candidate) == pane.browserVersion) {
            version = &candidate;
            break;
        }
    }
    if (!version->exists())
        return;
    const JSON& runsOn = (*version)["osVersions"];
    // The OS changes only when the version lists neither the pane's OS nor "*". The device's list
    // is walked from its last entry backward, so the last-listed match wins. Example: device
    // ["17","18","26"], runsOn ["18","26"], pane "17" becomes "26". With no match, the OS stays.
    if (fitOS && !holds(runsOn, pane.osVersion) && !holds(runsOn, "*")) {
        const JSON::Array& deviceOS = catalogue.device(pane.deviceId)["osVersions"].array();
        for (auto os = deviceOS.rbegin(); os != deviceOS.rend(); ++os) {
            if (holds(runsOn, os->string())) {
                pane.osVersion = os->string();
                break;
            }
        }
    }
    const JSON::Array& layouts = (*version)["layouts"].array();
    bool hasLayout = std::any_of(layouts.begin(), layouts.end(), [&](const JSON& l) { return Catalogue::entryID(l) == pane.layoutId; });
    // Layout fitting is skipped when --layout was given or when the version already has the pane's
    // layout.
    if (!fitLayout || hasLayout)
        return;
    auto available = [&](const std::string& layout) {
        // Availability is judged with the OS just fitted above, since pane.osVersion may have
        // changed.
        return catalogue.isAvailableCombination(pane.deviceId, pane.browserId, pane.browserVersion, layout, pane.osVersion, pane.postureId);
    };
    const std::string& preferred = (*version)["defaultLayout"].string();
    // Fallback order: the default layout if available, else the first available listed layout.
    // Failing both, the default is set anyway, for the resolver to report; with no default, the
    // layout stays.
    if (!preferred.empty() && available(preferred)) {
        pane.layoutId = preferred;
        return;
    }
    for (const JSON& layout : layouts) {
        if (available(Catalogue::entryID(layout))) {
            pane.layoutId = Catalogue::entryID(layout);
            return;
        }
    }
    if (!preferred.empty())
        pane.layoutId = preferred;
}

}

std::optional<double> parseNumber(const std::string& text)
{
    double value = 0;
    // The whole word must parse: "12px" fails. A leading "+" or whitespace also fails, and "inf"
    // or "nan" parse but are rejected by the finiteness check.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInteger(const std::string& text)
{
    std::int64_t value = 0;
    // Decimal with an optional minus sign; a value outside int64 makes from_chars report an error,
    // so nullopt is returned.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

Expected<Pane, PaneOptionsError> readPaneDocument(const std::string& value, std::istream& in, const std::string& program)
{
    // Each of the three stages (reading, JSON decoding, pane decoding) fails with exit code 1.
    auto text = paneText(value, in, program);
    if (!text)
        return Unexpected(text.error());
    auto decoded = JSON::decode(*text);
    if (!decoded)
        return failure(1, program + ": invalid JSON: " + decoded.error().describe());
    auto pane = Pane::decode(*decoded);
    if (!pane)
        return failure(1, program + ": not a pane: " + pane.error().describe());
    return std::move(*pane);
}

std::string_view paneOptionsUsage()
{
    return "[--pane JSON|@FILE|-] [--device D] [--browser B] [--version V] [--layout L]\n"
           "  [--posture P] [--orientation O] [--os V] [--theme T] [--navigation M] [--keyboard] [--collapsed]\n"
           "  [--tab-count N] [--keyboard-height N] [--viewport-fit V] [--interactive-widget V]\n"
           "  [--scroll-y N] [--adapt-fit cover|auto] [--catalogue FILE] [--resources DIR]\n";
}

bool hasPaneOptions(const Arguments& args)
{
    // Only looks, consuming nothing, so the caller can decide whether to call readPaneOptions.
    return std::any_of(std::begin(kAllOptions), std::end(kAllOptions), [&](std::string_view name) { return args.has(name); });
}

Expected<PaneRequest, PaneOptionsError> readPaneOptions(Arguments& args, const Catalogue& catalogue, std::istream& in,
    const JSON& selection)
{
    const std::string& program = args.program();
    // --pane, --device and --browser are consumed before anything else, because the base pane
    // depends on all three.
    auto paneValue = args.option("--pane");
    auto device = args.option("--device");
    auto browser = args.option("--browser");
    std::optional<Pane> pane;
    if (paneValue) {
        auto decoded = readPaneDocument(*paneValue, in, program);
        if (!decoded)
            return Unexpected(decoded.error());
        pane = std::move(*decoded);
    } else {
        // Start from the device's default pane, so that naming a device (or a browser) alone
        // gives a pane that fits it; the other flags then change single fields.
        bool fromSelection = !device && !browser && selection.isObject();
        // The selection supplies device and browser only when neither flag is given and
        // `selection` is an object. The views point into the option strings or into `selection`,
        // both of which outlive this block.
        std::optional<std::string_view> d, b;
        if (device)
            d = *device;
        else if (fromSelection && selection["device"].isString())
            d = selection["device"].string();
        if (browser)
            b = *browser;
        else if (fromSelection && selection["browser"].isString())
            b = selection["browser"].string();
        // After defaultPane, the ids are set to exactly the names given, whatever defaultPane
        // chose.
        pane = catalogue.defaultPane(d, b);
        if (d)
            pane->deviceId = *d;
        if (b)
            pane->browserId = *b;
        if (fromSelection) {
            struct Selected {
                const char* key;
                std::string Pane::*field;
            };
            // Only string-valued selection members are copied. "navigationMode" and "toolbar" are
            // the selection's key names, and no flag sets toolbarState.
            for (auto [key, field] : { Selected { "version", &Pane::browserVersion }, Selected { "layout", &Pane::layoutId },
                     Selected { "posture", &Pane::postureId }, Selected { "orientation", &Pane::orientation },
                     Selected { "os", &Pane::osVersion }, Selected { "navigationMode", &Pane::navigationMode },
                     Selected { "toolbar", &Pane::toolbarState } }) {
                if (selection[key].isString())
                    (*pane).*field = selection[key].string();
            }
        }
    }
    // With --pane, --device and --browser only replace the ids; the document's other fields are
    // not refitted.
    if (paneValue && device)
        pane->deviceId = *device;
    if (paneValue && browser)
        pane->browserId = *browser;

    // A posture is chosen as the inspector chooses it, bringing a layout, version and orientation
    // it has; the flags after it still name their own. A posture the inspector would refuse is
    // set as given, for the resolver to name what is wrong with it.
    if (auto posture = args.option("--posture"); posture && *posture != pane->postureId) {
        // Reached only for a posture different from the pane's, so repeating the current posture
        // keeps its layout and orientation. When selectPosture returns an edit, that edit is
        // applied; otherwise the id alone is set.
        if (auto edit = PaneEditing::selectPosture(catalogue, *pane, *posture))
            (*edit)(*pane);
        else
            pane->postureId = *posture;
    }

    bool versionGiven = false, layoutGiven = false, osGiven = false;
    // Records which of version, layout and OS were named. Example: "--version 18 --os 17" fits the
    // layout but not the OS.
    for (auto [name, field] : kTextFlags) {
        if (auto value = args.option(name)) {
            (*pane).*field = *value;
            versionGiven = versionGiven || field == &Pane::browserVersion;
            layoutGiven = layoutGiven || field == &Pane::layoutId;
            osGiven = osGiven || field == &Pane::osVersion;
        }
    }
    // Runs after all text flags are set, so it sees any --os and --layout values.
    if (versionGiven)
        fitToVersion(catalogue, *pane, !osGiven, !layoutGiven);
    if (auto value = args.option("--viewport-fit"))
        pane->viewportFit = *value;
    if (auto value = args.option("--interactive-widget"))
        pane->interactiveWidget = *value;
    // These flags can only turn a state on; without them, the document's or default's value stays.
    if (args.flag("--keyboard"))
        pane->keyboardOpen = true;
    if (args.flag("--collapsed"))
        pane->setCollapsed(true);
    // Only an integer is accepted, so "3.0" fails with exit code 64.
    if (auto value = args.option("--tab-count")) {
        auto count = parseInteger(*value);
        if (!count)
            return failure(64, program + ": --tab-count wants an integer");
        pane->tabCount = *count;
    }
    if (auto value = args.option("--keyboard-height")) {
        auto height = parseNumber(*value);
        if (!height)
            return failure(64, program + ": --keyboard-height wants a number");
        pane->keyboardHeightOverride = *height;
    }
    // scrollY starts at 0, and adaptFitCover stays unset without --adapt-fit.
    PaneRequest request { std::move(*pane), 0, std::nullopt };
    if (auto value = args.option("--scroll-y")) {
        auto parsed = parseNumber(*value);
        if (!parsed)
            return failure(64, program + ": --scroll-y wants a number");
        request.scrollY = *parsed;
    }
    if (auto value = args.option("--adapt-fit")) {
        if (*value != "cover" && *value != "auto")
            return failure(64, program + ": --adapt-fit wants cover or auto");
        request.adaptFitCover = *value == "cover";
    }
    // Words this function did not know stay in `args` for the caller's rejectRest.
    return request;
}

}
