/*
 * Decides from the environment and the build's application id whether the process runs as the test
 * host, and whether the attended update test's folders are laid out as required. resolvedPath puts
 * each path in a comparable form; attendedTestLayoutIsValid resolves the root once and compares
 * each variable's folder with the named child of that root.
 */
#include "app/workspace/AppIdentity.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace lumora::AppIdentity {

namespace {

// The path made absolute and normal, with every symbolic link that exists resolved; the
// missing tail is kept as written.
std::optional<std::filesystem::path> resolvedPath(const std::string& text)
{
    std::error_code error;
    // Any filesystem error gives nothing, which the caller treats as a failed guard.
    auto path = std::filesystem::weakly_canonical(std::filesystem::path(text), error);
    if (error)
        return std::nullopt;
    // "…/boards/" and "…/boards" name the same folder.
    if (!path.has_filename() && path.has_parent_path())
        path = path.parent_path();
    return path;
}

}

bool testing(const ProcessEnvironment& environment)
{
    auto found = environment.find("LUMORA_TEST_HOST");
    // An unset variable or any other value, such as "true" or "01", means not testing.
    return found != environment.end() && found->second == "1";
}

bool isTestHost(const ProcessEnvironment& environment, const std::optional<std::string>& applicationID)
{
    return testing(environment) && applicationID && *applicationID == testHostID;
}

bool attendedTestLayoutIsValid(const ProcessEnvironment& environment, const std::optional<std::string>& testRoot,
    const std::optional<std::string>& applicationID)
{
    if (!applicationID || !applicationID->starts_with(qaPrefix))
        return false;
    // Empty or relative roots fail before the filesystem is touched.
    if (!testRoot || testRoot->empty() || !testRoot->starts_with('/'))
        return false;
    auto root = resolvedPath(*testRoot);
    if (!root)
        return false;
    const std::pair<const char*, const char*> folders[] = {
        { "CFFIXED_USER_HOME", "home" },
        { "LUMORA_QA_STORE", "boards" },
        { "LUMORA_DATA_DIR", "data" },
    };
    for (const auto& [variable, name] : folders) {
        auto value = environment.find(variable);
        // Relative values are rejected here, so they are never resolved against the current
        // folder.
        if (value == environment.end() || !value->second.starts_with('/'))
            return false;
        auto path = resolvedPath(value->second);
        // With root "/qa" a link to "/mnt/qa", LUMORA_QA_STORE "/qa/boards/" resolves to
        // "/mnt/qa/boards", which equals root / "boards".
        if (!path || *path != *root / name)
            return false;
    }
    return true;
}

}
