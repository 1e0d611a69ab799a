#include "app/workspace/BoardFolder.h"

#include "core/BoardStore.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>

namespace lumora {

Expected<std::filesystem::path, FileError> boardFolder(const ProcessEnvironment& environment,
    const std::vector<std::string>& arguments)
{
    if (auto store = environment.find("LUMORA_QA_STORE"); store != environment.end())
        return std::filesystem::path(store->second);

    auto testHost = environment.find("LUMORA_TEST_HOST");
    if (testHost != environment.end() && testHost->second == "1") {
        if (auto folder = environment.find("LUMORA_TEST_BOARD_DIR"); folder != environment.end())
            return std::filesystem::path(folder->second);
        return std::filesystem::path(g_get_tmp_dir()) / ("lumora-test-host-" + std::to_string(::getpid())) / "boards";
    }

    if (isTestOrQARun(environment, arguments)) {
        std::string pattern = (std::filesystem::path(g_get_tmp_dir()) / "lumora-run-XXXXXX").string();
        // g_mkdtemp makes the folder with mode 0700 under a name no other process holds.
        if (!g_mkdtemp(pattern.data()))
            return Unexpected(FileError::posix(errno, pattern));
        return std::filesystem::path(pattern) / "boards";
    }

    return BoardStore::defaultDirectory();
}

}
