/*
 * Shared helpers that lumora-core commands use to load the catalogue and report file errors.
 * loadCatalogue wraps the argument-driven loader, and on failure reports the error through
 * reportFileError before returning nullopt, so callers only need to exit with ExitFailure.
 */
#include "tools/lumora-core/CatalogueSource.h"

#include <ostream>

namespace lumora::cli {

void reportFileError(Context& c, const FileError& error)
{
    c.out << JSON { { "error", error.toJSON() } }.encode() << "\n";
    c.err << "lumora-core: " << error.describe() << " (" << error.domainName() << " " << error.code << ")\n";
}

std::optional<Catalogue> loadCatalogue(Context& c)
{
    auto catalogue = loadCatalogue(c.args);
    if (!catalogue) {
        reportFileError(c, catalogue.error());
        return std::nullopt;
    }
    // The catalogue is moved out of the result rather than copied.
    return std::move(*catalogue);
}

}
