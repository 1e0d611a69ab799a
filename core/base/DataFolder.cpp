/*
 * Applies the data-folder rule, both for a given environment and for this process. Variables are
 * looked up with valueOf on a name-to-value ProcessEnvironment, and relative folders are made
 * absolute against the current folder. The user folder falls back from XDG_DATA_HOME to HOME and
 * then to the password database. forProcess reads a mutex-guarded, process-wide record. A folder
 * fixed by setForProcess wins, then the environment's answer, and only when neither gives one is a
 * private temporary folder made and remembered.
 */
#include "core/base/DataFolder.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>

namespace lumora::DataFolder {

namespace {

const std::string* valueOf(const ProcessEnvironment& environment, std::string_view name)
{
    auto found = environment.find(name);
    // Returns a pointer so callers can tell an unset variable (null) from one set to an empty
    // string.
    return found == environment.end() ? nullptr : &found->second;
}

std::filesystem::path absolutePath(const std::filesystem::path& path)
{
    std::error_code error;
    auto made = std::filesystem::absolute(path, error);
    // When the absolute path cannot be formed, the path is returned as given, possibly relative,
    // rather than failing.
    return error ? path : made;
}

std::filesystem::path homeFolder(const ProcessEnvironment& environment)
{
    if (const std::string* home = valueOf(environment, "HOME"); home && !home->empty())
        return *home;
    // Used only when HOME is unset or empty; with no password entry either, the root folder is the
    // last resort.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::optional<std::filesystem::path> dataDirVariable(const ProcessEnvironment& environment)
{
    // An empty LUMORA_DATA_DIR counts as unset, so rule 2 is skipped rather than resolving to the
    // current folder.
    if (const std::string* folder = valueOf(environment, "LUMORA_DATA_DIR"); folder && !folder->empty())
        return absolutePath(*folder);
    return std::nullopt;
}

struct ProcessFolder {
    std::mutex lock;
    std::optional<std::filesystem::path> set;
    std::optional<std::filesystem::path> privateRunFolder;
};

ProcessFolder& processFolder()
{
    // A function-local static is built on first use, thread-safely, so the mutex exists before any
    // caller locks it.
    static ProcessFolder shared;
    return shared;
}

// A fresh folder only this user can enter, under a name no other process holds, so that no one
// can prepare or link it first.
std::filesystem::path makePrivateRunFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // Only an absolute TMPDIR is used; a relative or empty one falls back to /tmp.
    std::filesystem::path base = tmp && *tmp == '/' ? tmp : "/tmp";
    std::string pattern = (base / "lumora-run-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and creates the folder with mode 0700; it fails rather
    // than reuse a name that exists.
    if (::mkdtemp(pattern.data()))
        return pattern;
    // Without a temporary folder there is nowhere private to write: a path below a file that is
    // no folder, so that every write fails and reports itself rather than land somewhere shared.
    return "/dev/null/lumora-run";
}

}

std::filesystem::path userFolder(const ProcessEnvironment& environment)
{
    // The XDG rules only accept an absolute XDG_DATA_HOME.
    if (const std::string* xdg = valueOf(environment, "XDG_DATA_HOME"); xdg && xdg->starts_with('/'))
        return std::filesystem::path(*xdg) / "Lumora";
    return homeFolder(environment) / ".local" / "share" / "Lumora";
}

std::filesystem::path forBoardFolder(const ProcessEnvironment& environment, const std::filesystem::path& boardFolder)
{
    if (auto folder = dataDirVariable(environment))
        return *folder;
    // Unlike in fromEnvironment, LUMORA_QA_STORE counts here even when it is empty: only its
    // presence is tested.
    if (valueOf(environment, "LUMORA_QA_STORE"))
        return absolutePath(boardFolder);
    return absolutePath(boardFolder).parent_path();
}

std::optional<std::filesystem::path> fromEnvironment(const ProcessEnvironment& environment, const std::vector<std::string>& arguments)
{
    if (auto folder = dataDirVariable(environment))
        return folder;
    if (const std::string* store = valueOf(environment, "LUMORA_QA_STORE"); store && !store->empty())
        return absolutePath(*store);
    const std::string* testHost = valueOf(environment, "LUMORA_TEST_HOST");
    const std::string* testBoards = valueOf(environment, "LUMORA_TEST_BOARD_DIR");
    // Only the value "1" marks an integration-test host, and the board folder's parent then
    // becomes the data folder.
    if (testHost && *testHost == "1" && testBoards && !testBoards->empty())
        return absolutePath(*testBoards).parent_path();
    // Returns nothing so that forProcess, and not this function, makes the private run folder.
    if (isTestOrQARun(environment, arguments))
        return std::nullopt;
    return userFolder(environment);
}

std::filesystem::path forProcess()
{
    ProcessFolder& shared = processFolder();
    std::lock_guard guard(shared.lock);
    // The lock is held across the environment read and the folder creation, so threads racing on
    // the first call make only one private folder.
    if (shared.set)
        return *shared.set;
    if (auto folder = fromEnvironment(processEnvironment(), processArguments()))
        return *folder;
    // The private folder is made at most once per process and reused afterwards. An environment
    // that later names a folder still wins, because it is checked first.
    if (!shared.privateRunFolder)
        shared.privateRunFolder = makePrivateRunFolder();
    return *shared.privateRunFolder;
}

void setForProcess(std::optional<std::filesystem::path> folder)
{
    ProcessFolder& shared = processFolder();
    std::lock_guard guard(shared.lock);
    shared.set = std::move(folder);
}

}
