#pragma once

// The application's stored preferences: for now the one user choice `appAppearance` ("system",
// "light" or "dark"; default "system"), which every board window applies and the settings window
// edits. Kept in the key file `lumora/preferences.ini` of the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config), group "Preferences", written atomically and privately
// (0600, its folder 0700). A missing or unreadable file reads as the defaults; other groups and
// keys in the file are kept when it is written.

#include "core/base/Expected.h"
#include "core/base/FileError.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

class Preferences {
public:
    static constexpr std::string_view appearanceKey = "appAppearance";
    static constexpr std::string_view defaultAppearance = "system";

    enum class ColorScheme { System, Light, Dark };

    // The file in the user's configuration folder.
    static std::filesystem::path defaultFile();

    explicit Preferences(std::filesystem::path file = defaultFile());

    const std::filesystem::path& file() const { return m_file; }

    // The stored appearance as written, else "system".
    std::string appearance() const;
    Expected<void, FileError> setAppearance(std::string_view value);
    // The appearance as stored, nothing when the key has no value; removing the key brings back
    // the default.
    std::optional<std::string> storedAppearance() const;
    Expected<void, FileError> removeAppearance();

    // "dark" → Dark, "light" → Light, any other value (also "Dark") → System: the window follows
    // the desktop.
    static ColorScheme colorScheme(std::string_view appearance);

    // Whether the updater checks for updates on its own (`automaticallyChecksForUpdates`, a key
    // file Boolean); absent or unreadable reads as false.
    static constexpr std::string_view automaticChecksKey = "automaticallyChecksForUpdates";
    bool automaticallyChecksForUpdates() const;
    Expected<void, FileError> setAutomaticallyChecksForUpdates(bool value);

private:
    Expected<void, FileError> setValue(std::string_view key, std::string_view value);
    Expected<void, FileError> removeValue(std::string_view key);

    std::filesystem::path m_file;
};

}
