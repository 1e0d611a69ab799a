// lumora-core coverage: the measured-coverage page of a catalogue, as the settings page lists it.
#include "core/catalogue/MeasuredCoverage.h"
#include "tools/lumora-core/CatalogueSource.h"
#include "tools/lumora-core/Command.h"

#include <ostream>

namespace lumora::cli {

namespace {

// Prints the measured-coverage page as JSON lines: first the profile count with the summary line,
// then one line per section, each row holding its three lines and its summary.
int run(Context& c)
{
    auto catalogue = loadCatalogue(c);
    if (!catalogue)
        return ExitFailure;
    auto locale = c.args.option("--locale");
    if (int code = c.args.rejectRest(c.err))
        return code;
    // Without --locale, an empty string is passed as the locale.
    MeasuredCoverage coverage(*catalogue, locale.value_or(""));
    c.out << JSON { { "profiles", coverage.profileCount() }, { "summary", coverage.summaryLine() } }.encode() << "\n";
    for (const auto& section : coverage.sections()) {
        JSON::Array rows;
        for (const auto& row : section.rows) {
            rows.push_back(JSON { { "lines", JSON(JSON::Array { row.firstLine, row.secondLine, row.thirdLine }) },
                { "summary", row.summary } });
        }
        c.out << JSON { { "title", section.title }, { "rows", JSON(std::move(rows)) } }.encode() << "\n";
    }
    return ExitOK;
}

}

}

LUMORA_COMMAND_GROUP("coverage",
    "coverage [--locale L] [--catalogue FILE] [--resources DIR]   the measured-coverage page: a line with the\n"
    "    summary, then one line per section (title; rows with their three lines and summary)",
    lumora::cli::run)
