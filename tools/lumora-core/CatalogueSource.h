#pragma once

// How lumora-core commands find their catalogue: see tools/common/CatalogueOptions.h
// (--resources DIR, --catalogue FILE).

#include "core/catalogue/Catalogue.h"
#include "tools/common/CatalogueOptions.h"
#include "tools/lumora-core/Command.h"

#include <optional>

namespace lumora::cli {

// Consumes --resources and --catalogue and loads the catalogue; on failure prints the error to
// `err` and returns nullopt (the command then exits with ExitFailure).
std::optional<Catalogue> loadCatalogue(Context& c);

// Prints a file error: one JSON line {"error": {...}} on `out`, one sentence on `err`.
void reportFileError(Context& c, const FileError& error);

}
