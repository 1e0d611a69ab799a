// lumora-core check-all: every combination of the catalogue through the resolver.
#include "core/catalogue/CombinationMatrix.h"
#include "tools/lumora-core/CatalogueSource.h"
#include "tools/lumora-core/Command.h"

#include <ostream>

namespace lumora::cli {

namespace {

// Loads the catalogue, resolves every combination it lists and adds each outcome to one summary.
// With --matrix, one line per combination is printed first; the summary line is always printed
// last, even when the exit code is 2.
int run(Context& c)
{
    auto catalogue = loadCatalogue(c);
    if (!catalogue)
        return ExitFailure;
    bool matrix = c.args.flag("--matrix");
    if (int code = c.args.rejectRest(c.err))
        return code;

    CombinationMatrix::Summary summary;
    for (auto& combination : CombinationMatrix::enumerate(*catalogue)) {
        auto outcome = CombinationMatrix::check(combination, *catalogue);
        summary.add(combination, outcome);
        if (matrix)
            c.out << CombinationMatrix::describe(combination, outcome).encode() << "\n";
    }
    c.out << summary.toJSON().encode() << "\n";
    // A nonzero count of combinations that resolved against their availability gives ExitResolver
    // (2), after the summary has already been written.
    if (summary.unexpected) {
        c.err << "lumora-core: " << summary.unexpected << " combinations resolved against their availability\n";
        return ExitResolver;
    }
    return ExitOK;
}

}

}

LUMORA_COMMAND_GROUP("check-all",
    "check-all [--matrix] [--catalogue FILE] [--resources DIR]   resolve every combination; one summary line "
    "(exit 2 when a result disagrees with availability)",
    lumora::cli::run)
