#pragma once

// How lumora-core commands find their catalogue:
//   --resources DIR   use DIR as both the application and the library resource folder (the
//                     catalogue and default-browsers files are looked up in DIR/catalogue);
//   --catalogue FILE  read the catalogue document from FILE instead of the resources
//                     (default browsers still come from the resource folders).
// Without either, the installed resources beside the executable are used.

#include "core/Catalogue.h"
#include "tools/lumora-core/Command.h"

#include <optional>

namespace lumora::cli {

// Consumes --resources (and applies it). Call before reading any resource.
void applyResourceOption(Arguments& args);

// Consumes --resources and --catalogue and loads the catalogue; on failure prints the error to
// `err` and returns nullopt (the command then exits with ExitFailure).
std::optional<Catalogue> loadCatalogue(Context& c);

// Prints a file error: one JSON line {"error": {...}} on `out`, one sentence on `err`.
void reportFileError(Context& c, const FileError& error);

}
