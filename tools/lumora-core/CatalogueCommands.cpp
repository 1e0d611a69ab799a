// lumora-core catalogue validate | info, default-pane, measured-pane, starters.
#include "core/boards/Board.h"
#include "core/catalogue/Catalogue.h"
#include "tools/lumora-core/CatalogueSource.h"
#include "tools/lumora-core/Command.h"

#include <ostream>

namespace lumora::cli {

namespace {

// Prints one pane as a single JSON line on stdout.
void printPane(Context& c, const Pane& pane)
{
    // Panes made from a catalogue have finite numbers only, so encoding cannot fail.
    c.out << pane.encode().value().encode() << "\n";
}

// The returned view borrows the optional's string, so it lasts only while `text` does; every
// caller passes locals that outlive the catalogue call.
std::optional<std::string_view> view(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return std::string_view(*text);
}

// Reads FILE directly instead of going through loadCatalogue, so --catalogue has no effect here;
// only --resources is applied first. A rejected file prints its error as JSON and exits 1.
int validate(Context& c)
{
    applyResourceOption(c.args);
    auto file = c.args.next();
    if (!file) {
        c.err << "usage: lumora-core catalogue validate FILE\n";
        return ExitUsage;
    }
    if (int code = c.args.rejectRest(c.err))
        return code;
    auto bytes = readFileBytes(*file);
    if (!bytes) {
        reportFileError(c, bytes.error());
        return ExitFailure;
    }
    auto catalogue = Catalogue::fromData(*bytes);
    if (!catalogue) {
        reportFileError(c, catalogue.error());
        return ExitFailure;
    }
    c.out << JSON { { "valid", true }, { "version", catalogue->version() },
                 { "devices", catalogue->devices().size() }, { "browsers", catalogue->browsers().size() } }
                 .encode()
          << "\n";
    return ExitOK;
}

int info(Context& c)
{
    auto catalogue = loadCatalogue(c);
    if (!catalogue)
        return ExitFailure;
    if (int code = c.args.rejectRest(c.err))
        return code;
    JSON::Array coverage;
    for (auto& profile : catalogue->measuredCoverage()) {
        JSON::Object entry;
        // Only the keys the profile actually has are copied, so each coverage entry shows just the
        // dimensions that profile fixes.
        for (const char* key : { "device", "posture", "orientation", "browser", "version", "layout", "tabCount" }) {
            if (profile[key].exists())
                entry.emplace_back(key, profile[key]);
        }
        // The label is worked out from the profile's browser, version and device through the
        // catalogue.
        entry.emplace_back("label", catalogue->versionLabel(profile["browser"].string(), profile["version"].string(),
                                        profile["device"].string()));
        coverage.push_back(JSON(std::move(entry)));
    }
    JSON::Object defaults;
    // defaultBrowsers is printed as an object keyed by operating system, with one browser name for
    // each.
    for (auto& [os, browser] : catalogue->defaultBrowsers())
        defaults.emplace_back(os, browser);
    c.out << JSON { { "version", catalogue->version() }, { "devices", catalogue->devices().size() },
                 { "browsers", catalogue->browsers().size() },
                 { "viewportProfiles", catalogue->list("viewportProfiles").size() },
                 { "nativeSafeAreaProfiles", catalogue->list("nativeSafeAreaProfiles").size() },
                 { "measuredCoverage", JSON(std::move(coverage)) }, { "defaultBrowsers", JSON(std::move(defaults)) } }
                 .encode()
          << "\n";
    return ExitOK;
}

int runCatalogue(Context& c)
{
    auto sub = c.args.next();
    // Comparing an empty optional with "validate" or "info" is false, so a missing subcommand
    // falls through to the usage line.
    if (sub == "validate")
        return validate(c);
    if (sub == "info")
        return info(c);
    c.err << "usage: lumora-core catalogue validate FILE | catalogue info [--catalogue FILE] [--resources DIR]\n";
    return ExitUsage;
}

// --device and --browser are optional; when they are absent, defaultPane receives nullopt and
// makes its own choice.
int runDefaultPane(Context& c)
{
    auto catalogue = loadCatalogue(c);
    if (!catalogue)
        return ExitFailure;
    auto device = c.args.option("--device");
    auto browser = c.args.option("--browser");
    if (int code = c.args.rejectRest(c.err))
        return code;
    printPane(c, catalogue->defaultPane(view(device), view(browser)));
    return ExitOK;
}

int runMeasuredPane(Context& c)
{
    auto catalogue = loadCatalogue(c);
    if (!catalogue)
        return ExitFailure;
    auto device = c.args.option("--device");
    auto browser = c.args.option("--browser");
    auto version = c.args.option("--version");
    auto layout = c.args.option("--layout");
    auto posture = c.args.option("--posture");
    auto orientation = c.args.option("--orientation");
    if (int code = c.args.rejectRest(c.err))
        return code;
    // The missing-device check comes after rejectRest, so an unknown option is reported before a
    // missing --device.
    if (!device) {
        c.err << "usage: lumora-core measured-pane --device D [--browser B] [--version V] [--layout L] "
                 "[--posture P] [--orientation O]\n";
        return ExitUsage;
    }
    // Every option except --device may be absent and is passed as nullopt; when no measured
    // profile fits, the command exits 3 instead of 1.
    auto pane = catalogue->measuredPane(*device, view(browser), view(version), view(layout), view(posture), view(orientation));
    if (!pane) {
        c.err << "lumora-core: no measured profile fits this selection\n";
        return ExitNotFound;
    }
    printPane(c, *pane);
    return ExitOK;
}

int runStarters(Context& c)
{
    auto catalogue = loadCatalogue(c);
    if (!catalogue)
        return ExitFailure;
    if (int code = c.args.rejectRest(c.err))
        return code;
    JSON::Array boards;
    // The starters are printed together as one JSON array on a single line, and each board is
    // assumed to encode, as value() requires.
    for (auto& board : Board::starters(*catalogue))
        boards.push_back(board.encode().value());
    c.out << JSON(std::move(boards)).encode() << "\n";
    return ExitOK;
}

}

}

LUMORA_COMMAND_GROUP("catalogue",
    "catalogue validate FILE   check a catalogue document (exit 1 with its error code when rejected)\n"
    "catalogue info [--catalogue FILE] [--resources DIR]   version, counts and measured coverage",
    lumora::cli::runCatalogue)
LUMORA_COMMAND_GROUP("default-pane",
    "default-pane [--device D] [--browser B] [--catalogue FILE] [--resources DIR]   the default pane as JSON",
    lumora::cli::runDefaultPane)
LUMORA_COMMAND_GROUP("measured-pane",
    "measured-pane --device D [--browser B] [--version V] [--layout L] [--posture P] [--orientation O]   "
    "the best measured pane (exit 3 when none)",
    lumora::cli::runMeasuredPane)
LUMORA_COMMAND_GROUP("starters", "starters [--catalogue FILE] [--resources DIR]   the four starter boards as JSON",
    lumora::cli::runStarters)
