#pragma once

// Where the shipped resources live. Two bundles are searched, the application's first and the
// library's own second; both default to `share/lumora` beside the running executable
// (`<exe dir>/../share/lumora`, as staged by the build and as installed). Resources are never
// looked up relative to the current directory. Tests point either bundle elsewhere.

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumora {

class ResourceBundle {
public:
    explicit ResourceBundle(std::optional<std::filesystem::path> root)
        : m_root(std::move(root))
    {
    }

    // The bundle's resource folder; nullopt for a bundle without one.
    const std::optional<std::filesystem::path>& root() const { return m_root; }

    // `<root>/<subdirectory>/<name>.<extension>` when that is a regular file.
    std::optional<std::filesystem::path> find(std::string_view name, std::string_view extension,
        std::string_view subdirectory = {}) const;

    static ResourceBundle application();
    static ResourceBundle library();

    // Replace the folder of either bundle for this process (tests, tools); nullopt restores
    // the default. Not meant to be called while other threads read resources.
    static void overrideApplicationRoot(std::optional<std::filesystem::path> root);
    static void overrideLibraryRoot(std::optional<std::filesystem::path> root);

    // `<exe dir>/../share/lumora`, or `<exe dir>/share/lumora` when only that exists.
    static std::optional<std::filesystem::path> defaultRoot();
    static std::optional<std::filesystem::path> executableDirectory();

private:
    std::optional<std::filesystem::path> m_root;
};

}
