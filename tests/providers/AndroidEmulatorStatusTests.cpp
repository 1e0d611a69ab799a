/*
 * Tests androidEmulatorStatus against a throwaway home folder. The first test places the emulator
 * and adb tools under Android/Sdk as missing, executable, non-executable or a folder, and always
 * adds the same image folder. In these cases the SDK counts as installed only when both tools are
 * executable files, and images are counted either way. The second test checks that an empty,
 * relative or missing home reports no SDK and zero images.
 */
#include "providers/android/AndroidEmulatorStatus.h"
#include "tests/providers/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace lumora;
using lumora::test::TempFolder;

namespace {

// The parent folders come first so that nested paths can be written. std::filesystem::permissions
// replaces the whole mode by default, so the file ends up with exactly the given bits.
void makeFile(const std::filesystem::path& path, std::filesystem::perms permissions)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    std::filesystem::permissions(path, permissions);
}

// owner_all includes owner execute, and kPlain lacks it, so a kPlain tool exists but is not
// executable.
constexpr auto kExecutable = std::filesystem::perms::owner_all;
constexpr auto kPlain = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// sdk is "installed" or "missing", and images is the expected count written as text.
std::string notes(const char* sdk, const char* images)
{
    return std::string("Detection only; rendering untested. SDK ") + sdk + "; " + images
        + " existing emulator image(s), none claimed by Lumora. Existing emulators are never booted or changed. "
          "No system image downloads and no physical devices.";
}

}

TEST(AndroidEmulatorStatus, ReportsTheSDKAndCountsImages)
{
    enum class Tool { Missing, Executable, Plain, Folder };
    struct Case {
        const char* name;
        Tool emulator, adb;
        bool installed;
    };
    // Only "both executable" expects an installed SDK; a missing tool, a plain file or a folder in
    // either place means missing.
    const Case cases[] = {
        { "nothing", Tool::Missing, Tool::Missing, false },
        { "both executable", Tool::Executable, Tool::Executable, true },
        { "adb missing", Tool::Executable, Tool::Missing, false },
        { "adb not executable", Tool::Executable, Tool::Plain, false },
        { "emulator not executable", Tool::Plain, Tool::Executable, false },
        { "emulator a folder", Tool::Folder, Tool::Executable, false },
    };
    for (const Case& c : cases) {
        TempFolder home;
        auto place = [&](const std::filesystem::path& path, Tool tool) {
            if (tool == Tool::Executable || tool == Tool::Plain)
                makeFile(path, tool == Tool::Executable ? kExecutable : kPlain);
            else if (tool == Tool::Folder)
                std::filesystem::create_directories(path);
        };
        place(home / "Android/Sdk/emulator/emulator", c.emulator);
        place(home / "Android/Sdk/platform-tools/adb", c.adb);
        // Two images (a folder and a file alike) beside entries that are not images.
        std::filesystem::create_directories(home / ".android/avd/a.avd/inner.avd");
        makeFile(home / ".android/avd/b.avd", kPlain);
        makeFile(home / ".android/avd/c.ini", kPlain);
        makeFile(home / ".android/avd/d.avd.ini", kPlain);

        // available is false even with the SDK found, and only the needs text changes.
        JSON expected {
            { "available", false },
            { "needs", c.installed ? "Needs an Android emulator image; not yet supported in this build" : "Needs Android SDK" },
            { "notes", notes(c.installed ? "installed" : "missing", "2") },
        };
        EXPECT_EQ(androidEmulatorStatus(home.path()), expected) << c.name;
    }
}

TEST(AndroidEmulatorStatus, NoHomeMeansNothingFound)
{
    // Never looked up relative to the current folder.
    for (const char* home : { "", "relative/home", "/nonexistent/home" }) {
        // No SDK is found at any of these paths, and with no readable .android/avd the image count
        // is 0.
        JSON status = androidEmulatorStatus(home);
        EXPECT_EQ(status["needs"].string(), "Needs Android SDK") << home;
        EXPECT_EQ(status["notes"].string(), notes("missing", "0")) << home;
    }
}
