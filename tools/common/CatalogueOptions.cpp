/*
 * Turns the --resources and --catalogue options into a loaded catalogue. The resource override is
 * applied first, so the bundled catalogue, and anything read from resources later, comes from the
 * given folder.
 */
#include "tools/common/CatalogueOptions.h"

#include "core/base/ResourceBundle.h"

namespace lumora::cli {

void applyResourceOption(Arguments& args)
{
    if (auto folder = args.option("--resources")) {
        ResourceBundle::overrideApplicationRoot(std::filesystem::path(*folder));
        ResourceBundle::overrideLibraryRoot(std::filesystem::path(*folder));
    }
}

Expected<Catalogue, FileError> loadCatalogue(Arguments& args)
{
    applyResourceOption(args);
    auto file = args.option("--catalogue");
    if (!file)
        return Catalogue::bundled();
    auto bytes = readFileBytes(*file);
    if (!bytes)
        return Unexpected(bytes.error());
    return Catalogue::fromData(*bytes);
}

}
