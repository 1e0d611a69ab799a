/*
 * Reads and writes the preferences key file with no cached state: the object holds only the path,
 * so each getter loads the whole file afresh. Each setter loads it, changes one key in the group
 * "Preferences" and saves the whole file back, so other groups, keys and comments stay as they
 * were. Writing first makes the parent folder and then replaces the file atomically with mode
 * 0600. A failure in either step comes back as the FileError of the returned Expected, and nothing
 * is written.
 */
#include "app/workspace/Preferences.h"

#include "core/base/AtomicFile.h"

#include <glib.h>

#include <memory>

namespace lumora {

namespace {

constexpr const char* group = "Preferences";

// Lets KeyFile free the GKeyFile on every return path, including the reset in load.
struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

KeyFile load(const std::filesystem::path& path)
{
    KeyFile file(g_key_file_new());
    // A missing or broken file reads as empty: the defaults apply.
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr))
        file.reset(g_key_file_new());
    return file;
}

}

std::filesystem::path Preferences::defaultFile()
{
    return std::filesystem::path(g_get_user_config_dir()) / "lumora" / "preferences.ini";
}

Preferences::Preferences(std::filesystem::path file)
    : m_file(std::move(file))
{
}

std::string Preferences::appearance() const
{
    return storedAppearance().value_or(std::string(defaultAppearance));
}

std::optional<std::string> Preferences::storedAppearance() const
{
    KeyFile file = load(m_file);
    std::string key(appearanceKey);
    // The returned string is newly allocated and freed below; null means the group or key is
    // absent.
    char* value = g_key_file_get_string(file.get(), group, key.c_str(), nullptr);
    if (!value)
        return std::nullopt;
    std::string result(value);
    g_free(value);
    return result;
}

Expected<void, FileError> Preferences::removeAppearance()
{
    return removeValue(appearanceKey);
}

Expected<void, FileError> Preferences::setAppearance(std::string_view value)
{
    return setValue(appearanceKey, value);
}

bool Preferences::automaticallyChecksForUpdates() const
{
    KeyFile file = load(m_file);
    std::string key(automaticChecksKey);
    GError* error = nullptr;
    // Sets error when the key is absent or its value is not a key file Boolean (for example
    // "yes"), and both cases read as false.
    bool value = g_key_file_get_boolean(file.get(), group, key.c_str(), &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    return value;
}

Expected<void, FileError> Preferences::setAutomaticallyChecksForUpdates(bool value)
{
    // Stored as "true" or "false", the forms g_key_file_get_boolean reads back.
    return setValue(automaticChecksKey, value ? "true" : "false");
}

namespace {

Expected<void, FileError> save(GKeyFile* file, const std::filesystem::path& path)
{
    gsize length = 0;
    char* data = g_key_file_to_data(file, &length, nullptr);
    // Guards a null result, giving an empty file rather than constructing a string from null.
    std::string bytes(data ? data : "", data ? length : 0);
    g_free(data);
    // The folder must exist before the atomic write; if it cannot be made, that error is returned
    // and no file is written.
    if (auto made = createDirectories(path.parent_path()); !made)
        return made;
    return writeFileAtomically(path, bytes, 0600);
}

}

Expected<void, FileError> Preferences::setValue(std::string_view name, std::string_view value)
{
    KeyFile file = load(m_file);
    std::string key(name);
    std::string text(value);
    // Adds the group and the key when they are absent, and replaces an existing value.
    g_key_file_set_string(file.get(), group, key.c_str(), text.c_str());
    return save(file.get(), m_file);
}

Expected<void, FileError> Preferences::removeValue(std::string_view name)
{
    KeyFile file = load(m_file);
    std::string key(name);
    // Nothing stored under the key: nothing to write (and no file made for it).
    if (!g_key_file_has_key(file.get(), group, key.c_str(), nullptr))
        return {};
    g_key_file_remove_key(file.get(), group, key.c_str(), nullptr);
    return save(file.get(), m_file);
}

// Matches exactly and case-sensitively, so "Dark" or an empty string gives System.
Preferences::ColorScheme Preferences::colorScheme(std::string_view appearance)
{
    if (appearance == "dark")
        return ColorScheme::Dark;
    if (appearance == "light")
        return ColorScheme::Light;
    return ColorScheme::System;
}

}
