#include "providers/base/ProviderDataDirectory.h"

#include "core/base/AtomicFile.h"

#include <glib.h>

#include <cstdlib>

namespace lumora::IOSSimulatorProvider {

std::filesystem::path dataDirectory()
{
    if (const char* folder = std::getenv("LUMORA_DATA_DIR"); folder && *folder)
        return folder;
    std::filesystem::path data;
    // The XDG rules only accept an absolute XDG_DATA_HOME; the board store reads it the same way.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        data = xdg;
    else
        data = std::filesystem::path(g_get_home_dir()) / ".local" / "share";
    return data / "Lumora";
}

std::filesystem::path temporaryDirectory()
{
    return g_get_tmp_dir();
}

Expected<void, FileError> createPrivateFolders(const std::filesystem::path& folder)
{
    return createDirectories(folder, 0700);
}

}
