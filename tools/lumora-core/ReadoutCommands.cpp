// lumora-core readouts: a pane's readout items against page metrics.
#include "core/readouts/Readouts.h"
#include "core/resolver/Resolver.h"
#include "tools/common/PaneOptions.h"
#include "tools/lumora-core/CatalogueSource.h"
#include "tools/lumora-core/Command.h"

#include <algorithm>
#include <ostream>

namespace lumora::cli {

namespace {

constexpr std::string_view usage =
    "usage: lumora-core readouts [--pane FILE|-] [--device D] [...resolve's pane flags] --metrics FILE|-\n"
    "         [--layout-width N] [--locale L] [--catalogue FILE] [--resources DIR]\n";

JSON itemJSON(const ReadoutItem& item)
{
    JSON::Object members { { "item", item.item } };
    for (auto [key, value] : { std::pair { "label", &item.label }, std::pair { "measured", &item.measured },
             std::pair { "expected", &item.expected }, std::pair { "note", &item.note }, std::pair { "text", &item.text } }) {
        if (*value)
            members.emplace_back(key, **value);
    }
    if (item.differs)
        members.emplace_back("differs", true);
    return JSON(std::move(members));
}

int run(Context& c)
{
    auto catalogue = loadCatalogue(c);
    if (!catalogue)
        return ExitFailure;
    auto metricsFile = c.args.option("--metrics");
    auto layoutWidthText = c.args.option("--layout-width");
    auto locale = c.args.option("--locale");
    const auto& words = c.args.rest();
    bool paneFromInput = std::find(words.begin(), words.end(), "--pane=-") != words.end()
        || std::adjacent_find(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
               return a == "--pane" && b == "-";
           }) != words.end();
    if (!metricsFile || (*metricsFile == "-" && paneFromInput)) {
        c.err << usage;
        return ExitUsage;
    }
    std::optional<double> layoutWidth;
    if (layoutWidthText) {
        layoutWidth = parseNumber(*layoutWidthText);
        if (!layoutWidth) {
            c.err << "lumora-core: --layout-width wants a number\n" << usage;
            return ExitUsage;
        }
    }
    auto flags = readPaneOptions(c.args, *catalogue, c.in);
    if (!flags) {
        c.err << flags.error().message << "\n";
        if (flags.error().exitCode == ExitUsage)
            c.err << usage;
        return flags.error().exitCode;
    }
    if (!c.args.rest().empty()) {
        c.args.rejectRest(c.err);
        c.err << usage;
        return ExitUsage;
    }

    std::optional<std::string> metricsText = *metricsFile == "-" ? std::optional(readAll(c.in)) : readFile(*metricsFile, c.err);
    if (!metricsText)
        return ExitFailure;
    auto metrics = JSON::decode(*metricsText);
    if (!metrics || !metrics->isObject()) {
        c.err << "lumora-core: the metrics are not a JSON object"
              << (metrics ? std::string() : ": " + metrics.error().describe()) << "\n";
        return ExitFailure;
    }

    auto resolved = Resolver::resolve(flags->pane, *catalogue, flags->scrollY);
    if (!resolved) {
        c.out << JSON { { "error", resolved.error().toJSON() } }.encode() << "\n";
        c.err << "lumora-core: the resolver refused the pane: " << resolved.error().code << "\n";
        return ExitResolver;
    }
    ResolvedPane result = flags->adaptFitCover ? resolved->adaptingViewportFit(*flags->adaptFitCover) : *resolved;
    Readouts readouts(*metrics, flags->pane, std::move(result), layoutWidth,
        locale ? ReadoutNumberFormat(*locale) : ReadoutNumberFormat::process());
    for (auto& item : readouts.items())
        c.out << itemJSON(item).encode() << "\n";
    return ExitOK;
}

}

}

LUMORA_COMMAND_GROUP("readouts",
    "readouts [resolve's pane flags] --metrics FILE|- [--layout-width N] [--locale L]   the inspector's readout items,\n"
    "    one JSON line each (item, label, measured, expected, differs, note, text)",
    lumora::cli::run)
