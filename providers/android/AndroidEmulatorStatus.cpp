#include "providers/android/AndroidEmulatorStatus.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <system_error>

namespace lumora {

namespace {

constexpr std::string_view kSDKFolder = "Android/Sdk";
constexpr std::string_view kEmulatorTool = "emulator/emulator";
constexpr std::string_view kDebugBridgeTool = "platform-tools/adb";
constexpr std::string_view kImageFolder = ".android/avd";
constexpr std::string_view kImageSuffix = ".avd";

// A regular file (a link to one counts) that we may run. access() alone is not enough: for root
// it grants X_OK to any folder and to files with any execute bit.
bool isExecutableFile(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0111) == 0)
        return false;
    return ::access(path.c_str(), X_OK) == 0;
}

// Entries of the image folder, files or folders alike, not descended into; 0 when it cannot be
// listed.
int emulatorImageCount(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    int count = 0;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (name.ends_with(kImageSuffix))
            ++count;
    }
    return error ? 0 : count;
}

std::string decimal(int number)
{
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return std::string(digits, end);
}

}

JSON androidEmulatorStatus()
{
    const gchar* home = g_get_home_dir();
    return androidEmulatorStatus(home ? std::filesystem::path(home) : std::filesystem::path());
}

JSON androidEmulatorStatus(const std::filesystem::path& home)
{
    bool usableHome = home.is_absolute();
    std::filesystem::path sdk = home / kSDKFolder;
    bool installed = usableHome && isExecutableFile(sdk / kEmulatorTool) && isExecutableFile(sdk / kDebugBridgeTool);
    int images = usableHome ? emulatorImageCount(home / kImageFolder) : 0;

    std::string needs = installed ? "Needs an Android emulator image; not yet supported in this build" : "Needs Android SDK";
    std::string notes = "Detection only; rendering untested. SDK " + std::string(installed ? "installed" : "missing") + "; "
        + decimal(images)
        + " existing emulator image(s), none claimed by Lumora. Existing emulators are never booted or changed. "
          "No system image downloads and no physical devices.";
    return JSON { { "available", false }, { "needs", needs }, { "notes", notes } };
}

}
