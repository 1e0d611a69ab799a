/*
 * Thin wrappers that supply the provider's data folder, GLib's temporary folder, and folder
 * creation with mode 0700.
 */
#include "providers/base/ProviderDataDirectory.h"

#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"

#include <glib.h>

namespace lumora::IOSSimulatorProvider {

std::filesystem::path dataDirectory()
{
    return DataFolder::forProcess();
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
