#pragma once

// How a tool finds its catalogue:
//   --resources DIR   use DIR as both the application and the library resource folder (the
//                     catalogue and default-browsers files are looked up in DIR/catalogue);
//   --catalogue FILE  read the catalogue document from FILE instead of the resources
//                     (default browsers still come from the resource folders).
// Without either, the installed resources beside the executable are used.

#include "core/base/Expected.h"
#include "core/base/FileError.h"
#include "core/catalogue/Catalogue.h"
#include "tools/common/Arguments.h"

namespace lumora::cli {

// Consumes --resources (and applies it). Call before reading any resource.
void applyResourceOption(Arguments& args);

// Consumes --resources and --catalogue and loads the catalogue.
Expected<Catalogue, FileError> loadCatalogue(Arguments& args);

}
