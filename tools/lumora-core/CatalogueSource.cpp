#include "tools/lumora-core/CatalogueSource.h"

#include "core/ResourceBundle.h"

#include <ostream>

namespace lumora::cli {

void applyResourceOption(Arguments& args)
{
    if (auto folder = args.option("--resources")) {
        ResourceBundle::overrideApplicationRoot(std::filesystem::path(*folder));
        ResourceBundle::overrideLibraryRoot(std::filesystem::path(*folder));
    }
}

void reportFileError(Context& c, const FileError& error)
{
    c.out << JSON { { "error", error.toJSON() } }.encode() << "\n";
    c.err << "lumora-core: " << error.describe() << " (" << error.domainName() << " " << error.code << ")\n";
}

std::optional<Catalogue> loadCatalogue(Context& c)
{
    applyResourceOption(c.args);
    auto file = c.args.option("--catalogue");
    Expected<Catalogue, FileError> catalogue = Unexpected(FileError::file(FileError::noSuchFile));
    if (file) {
        auto bytes = readFileBytes(*file);
        if (!bytes) {
            reportFileError(c, bytes.error());
            return std::nullopt;
        }
        catalogue = Catalogue::fromData(*bytes);
    } else {
        catalogue = Catalogue::bundled();
    }
    if (!catalogue) {
        reportFileError(c, catalogue.error());
        return std::nullopt;
    }
    return std::move(*catalogue);
}

}
