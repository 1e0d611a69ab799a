/*
 * Locates resource files on disk and hands out the two process-wide bundles. Each bundle is a
 * value holding an optional root folder. find joins the root, an optional subdirectory and the
 * name with its optional extension, and returns the path only when a regular file is there.
 * application() and library() build a fresh bundle on every call from a shared override slot
 * guarded by a mutex. Without an override they fall back to defaultRoot(), which is derived from
 * where the executable lives.
 */
#include "core/base/ResourceBundle.h"

#include <mutex>
#include <string>
#include <system_error>

namespace lumora {

namespace {

// An engaged outer optional means an override is in force, and its inner value becomes the
// bundle's root.
struct Overrides {
    std::mutex lock;
    std::optional<std::optional<std::filesystem::path>> application;
    std::optional<std::optional<std::filesystem::path>> library;
};

Overrides& overrides()
{
    static Overrides instance;
    return instance;
}

}

std::optional<std::filesystem::path> ResourceBundle::find(std::string_view name, std::string_view extension,
    std::string_view subdirectory) const
{
    // A bundle with no root finds nothing, whatever the name.
    if (!m_root)
        return std::nullopt;
    std::filesystem::path path = *m_root;
    if (!subdirectory.empty())
        path /= std::string(subdirectory);
    std::string file(name);
    if (!extension.empty())
        file += "." + std::string(extension);
    path /= file;
    // With the error_code overload a missing or unreadable path does not throw; any such error
    // counts as not found.
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
        return path;
    return std::nullopt;
}

std::optional<std::filesystem::path> ResourceBundle::executableDirectory()
{
    std::error_code error;
    // /proc/self/exe is the Linux link to the running binary; if it cannot be read there is no
    // default root.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return exe.parent_path();
}

std::optional<std::filesystem::path> ResourceBundle::defaultRoot()
{
    auto dir = executableDirectory();
    if (!dir)
        return std::nullopt;
    std::error_code error;
    // For example, an executable in /opt/x/bin gives /opt/x/share/lumora once the ".." is folded
    // away.
    auto installed = (*dir / ".." / "share" / "lumora").lexically_normal();
    if (std::filesystem::is_directory(installed, error))
        return installed;
    auto beside = *dir / "share" / "lumora";
    if (std::filesystem::is_directory(beside, error))
        return beside;
    // When neither folder exists the installed location is still returned, and every find through
    // it then reports nothing.
    return installed;
}

ResourceBundle ResourceBundle::application()
{
    auto& o = overrides();
    std::lock_guard guard(o.lock);
    // Taking the same lock as the setters means a bundle never sees an override that is only half
    // written.
    return ResourceBundle(o.application ? *o.application : defaultRoot());
}

ResourceBundle ResourceBundle::library()
{
    auto& o = overrides();
    std::lock_guard guard(o.lock);
    return ResourceBundle(o.library ? *o.library : defaultRoot());
}

void ResourceBundle::overrideApplicationRoot(std::optional<std::filesystem::path> root)
{
    auto& o = overrides();
    std::lock_guard guard(o.lock);
    if (root)
        o.application = std::move(root);
    else
        o.application.reset();
}

void ResourceBundle::overrideLibraryRoot(std::optional<std::filesystem::path> root)
{
    auto& o = overrides();
    std::lock_guard guard(o.lock);
    if (root)
        o.library = std::move(root);
    else
        o.library.reset();
}

}
