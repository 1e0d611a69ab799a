#include "app/workspace/BoardFolder.h"

#include "core/boards/BoardStore.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace lumora {

namespace {

// "boards" inside a new folder of the temporary folder named after `pattern`.
Expected<std::filesystem::path, FileError> privateFolder(const std::string& pattern)
{
    std::string path = (std::filesystem::path(g_get_tmp_dir()) / pattern).string();
    // g_mkdtemp makes the folder with mode 0700 under a name no other process holds.
    if (!g_mkdtemp(path.data()))
        return Unexpected(FileError::posix(errno, path));
    return std::filesystem::path(path) / "boards";
}

}

Expected<std::filesystem::path, FileError> boardFolder(const ProcessEnvironment& environment,
    const std::vector<std::string>& arguments)
{
    if (auto store = environment.find("LUMORA_QA_STORE"); store != environment.end())
        return std::filesystem::path(store->second);

    auto testHost = environment.find("LUMORA_TEST_HOST");
    if (testHost != environment.end() && testHost->second == "1") {
        if (auto folder = environment.find("LUMORA_TEST_BOARD_DIR"); folder != environment.end())
            return std::filesystem::path(folder->second);
        // A name any local user could guess (and create or link first) would hand them the run's
        // boards: the process id only starts the name of a fresh private folder.
        char prefix[48];
        auto end = std::to_chars(prefix, prefix + sizeof prefix, static_cast<long long>(::getpid())).ptr;
        return privateFolder("lumora-test-host-" + std::string(prefix, end) + "-XXXXXX");
    }

    if (isTestOrQARun(environment, arguments))
        return privateFolder("lumora-run-XXXXXX");

    return BoardStore::defaultDirectory();
}

}
