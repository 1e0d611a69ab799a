// lumora-mac-providers run as the QC engine runs it: two arguments, a job on standard input, one
// JSON line on standard output and an exit status.

#include "providers/base/ProviderCommandLine.h"
#include "tests/providers/PNGImage.h"
#include "tests/providers/TempFolder.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <charconv>
#include <fstream>

using lumora::test::PNGImage;
using lumora::test::ProcessResult;
using lumora::test::TempFolder;

namespace {

// Looked up once when the test binary starts, and shared by every test in the file.
const std::string kProgram = lumora::test::binaryPath("lumora-mac-providers");

// Runs the program with the given arguments and writes `input` to its standard input. The result
// holds the exit code, standard output and standard error.
ProcessResult provider(const std::vector<std::string>& args, const std::string& input = {})
{
    return lumora::test::runProcess(kProgram, args, input);
}

// The program started through env(1), which sets the environment and folder exactly.
ProcessResult providerWith(const std::vector<std::string>& envArgs, const std::vector<std::string>& args)
{
    // env(1) reads its own arguments first: NAME=value, -u NAME or -C folder. Then it starts the
    // program with the arguments that follow it.
    std::vector<std::string> all = envArgs;
    all.push_back(kProgram);
    all.insert(all.end(), args.begin(), args.end());
    return lumora::test::runProcess("/usr/bin/env", all);
}

// Builds the same ten-member failure record as encodedRecord, followed by the newline the program
// ends its answer with. The code and message go in unescaped, so callers escape slashes themselves
// first, as the catalogue test does.
std::string failureLine(const std::string& code, const std::string& message)
{
    return R"({"analyticsBlockedRequests":0,"collected":null,"console":[],"error":{"code":")" + code
        + R"(","message":")" + message
        + R"("},"failedRequests":[],"fidelityNotes":[],"finalUrl":"","httpStatus":null,"loadMs":0,"screenshot":""})" + "\n";
}

std::string decimal(int number)
{
    // Sixteen characters hold any int in decimal. to_chars returns the end of the digits it wrote.
    char digits[16];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

std::string escapedSlashes(std::string text)
{
    // Searching again from at + 2 steps past the backslash just added and past the slash itself.
    // For example, "/t/a" becomes "\/t/a", then the search from index 2 finds the slash at 3,
    // giving "\/t\/a".
    for (std::size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 2))
        text.insert(at, "\\");
    return text;
}

}

// Each of these calls is refused before any job is read. Standard output stays empty, standard
// error holds exactly the usage text, and the status is 2.
TEST(ProviderProgram, UsageErrorsGoToStandardErrorWithStatusTwo)
{
    const std::vector<std::string> calls[] = {
        {},
        { "system-webkit" },
        { "status" },
        { "system-webkit", "status", "x" },
        { "system-webkit", "Status" },
        { "system-webkit", "idle-watch" },
        { "android-emulator", "text" },
        { "android-emulator", "sweep" },
        { "ios-simulator", "text" },
        { "bogus", "status" },
    };
    for (const auto& args : calls) {
        // A job on standard input is never read.
        ProcessResult result = provider(args, "{}");
        std::string shown;
        for (auto& word : args)
            shown += word + " ";
        EXPECT_EQ(result.exitCode, 2) << shown;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(result.err, lumora::providerUsage) << shown;
    }
}

TEST(ProviderProgram, SystemWebKitStatusNeedsNoDisplay)
{
    // Removes both display variables, so the status answer is given without any display.
    ProcessResult result = providerWith({ "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY" }, { "system-webkit", "status" });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
        R"({"analyticsBlocking":true,"available":true,"nativeChrome":true,)"
        R"("notes":"Shipping WebKitGTK with the shared QC collector; host DPR and safe-area limitations are reported.",)"
        R"("version":")" LUMORA_WEBKIT_VERSION "\"}\n");
}

TEST(ProviderProgram, AndroidStatusLooksUnderTheHomeFolderOnly)
{
    // The part of the notes shared by both answers; only the image count before it differs.
    const std::string closing = " existing emulator image(s), none claimed by Lumora. Existing emulators are never booted or changed. "
                                "No system image downloads and no physical devices.\"}\n";
    TempFolder home;
    for (const char* tool : { "Android/Sdk/emulator/emulator", "Android/Sdk/platform-tools/adb" }) {
        std::filesystem::create_directories((home / tool).parent_path());
        std::ofstream(home / tool) << "#!/bin/sh\n";
        std::filesystem::permissions(home / tool, std::filesystem::perms::owner_all);
    }
    // A folder and a file both ending in .avd, plus a .ini file. The expected answer counts two
    // images, so both .avd entries count whatever their kind, and the .ini does not.
    std::filesystem::create_directories(home / ".android/avd/a.avd");
    std::ofstream(home / ".android/avd/b.avd") << "";
    std::ofstream(home / ".android/avd/c.ini") << "";

    // Even with both tools found the engine reports itself unavailable, because only detection is
    // done.
    ProcessResult found = providerWith({ "HOME=" + home.path().string() }, { "android-emulator", "status" });
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.out,
        R"({"available":false,"needs":"Needs an Android emulator image; not yet supported in this build",)"
        R"("notes":"Detection only; rendering untested. SDK installed; 2)" + closing);

    // An empty HOME is no home: nothing is looked up in the current folder, which has it all.
    ProcessResult empty = providerWith({ "-C", home.path().string(), "HOME=" }, { "android-emulator", "status" });
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out,
        R"({"available":false,"needs":"Needs Android SDK",)"
        R"("notes":"Detection only; rendering untested. SDK missing; 0)" + closing);
}

TEST(ProviderProgram, AndroidRenderIsAlwaysUnavailable)
{
    // A render request is answered with a failure record and status 0, whatever the job.
    ProcessResult result = provider({ "android-emulator", "render" }, "{}");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, failureLine("provider_failed", "android-emulator rendering is unavailable; see status"));

    // With no input at all, the JSON parser's own message becomes the record's message.
    ProcessResult empty = provider({ "android-emulator", "render" });
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out, failureLine("provider_failed", "unexpected end of input at byte 0"));
}

TEST(ProviderProgram, TextWritesTheImageAndAnswersInOneLine)
{
    TempFolder folder;
    std::string out = (folder / "a.png").string();
    // The answer is checked against the size read back from the PNG the program wrote, so a wrong
    // width or height in the answer fails.
    ProcessResult result = provider({ "system-webkit", "text" }, R"({"text":"Hello","outPath":")" + out + R"("})");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    PNGImage image(out);
    ASSERT_TRUE(image.valid());
    EXPECT_EQ(result.out,
        R"({"height":)" + decimal(image.height()) + R"(,"path":")" + escapedSlashes(out) + R"(","width":)"
            + decimal(image.width()) + "}\n");

    // A relative outPath is refused with status 2, yet the refusal is still a failure record on
    // standard output and nothing goes to standard error.
    ProcessResult refused = provider({ "system-webkit", "text" }, R"({"text":"Hello","outPath":"a.png"})");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, failureLine("provider_failed", "Text requires text and an absolute regular PNG outPath"));
    EXPECT_EQ(refused.err, "");
}

// sweep, remove and idle-watch are tested over the fake xcrun in tests/simulator.
TEST(ProviderProgram, SimulatorRenderAnswersEveryJobWithARecord)
{
    // Not JSON, or not an object: the plain failure record. Refused by the job: the record with
    // the analytics note, as for every failure of a real-Safari job. Exit status 0 each time.
    const std::pair<std::string, std::string> cases[] = {
        { "[]", failureLine("provider_failed", "RenderJob must be a JSON object") },
        { "{", failureLine("provider_failed", "RenderJob must be a JSON object") },
        { "{\"blockAnalytics\":true}",
            R"({"analyticsBlockedRequests":0,"collected":null,"console":[],"error":{"code":"provider_failed","message":"Real Safari cannot block analytics. Explicitly set block_analytics:false to opt out; Analytics not blocked in real Safari"},"failedRequests":[],"fidelityNotes":["Analytics not blocked in real Safari"],"finalUrl":"","httpStatus":null,"loadMs":0,"screenshot":""})" "\n" },
    };
    // Every case must exit 0, refusals included.
    for (const auto& [input, line] : cases) {
        ProcessResult result = provider({ "ios-simulator", "render" }, input);
        EXPECT_EQ(result.exitCode, 0) << input;
        EXPECT_EQ(result.out, line) << input;
    }
}

TEST(ProviderProgram, AProgramAwayFromItsResourcesNamesTheFileItMisses)
{
    // A copy outside the build tree finds no catalogue beside it; the answer says where it looked.
    TempFolder folder;
    std::filesystem::create_directories(folder / "bin");
    // The copy sits in a bin folder, so the catalogue it misses is looked for under the folder
    // above it, in share/lumora/catalogue.
    std::filesystem::path copy = folder / "bin" / "lumora-mac-providers";
    std::filesystem::copy_file(kProgram, copy);
    // A job that passes the other checks: a loopback URL, which a test run requires, and an
    // absolute output folder.
    std::string job = R"({"url":"http://127.0.0.1:9/","outDir":")" + (folder / "out").string() + R"(","target":{"id":"t1"}})";
    ProcessResult result = lumora::test::runProcess("/usr/bin/env",
        { "LUMORA_TEST_RUN=1", "LUMORA_DATA_DIR=" + (folder / "data").string(), copy.string(), "system-webkit", "render" }, job);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The folder is made canonical because the program names the resolved path, and the temporary
    // folder may be reached through a symbolic link.
    std::string expected = (std::filesystem::canonical(folder.path()) / "share" / "lumora" / "catalogue" / "lumora-catalogue.json").string();
    EXPECT_EQ(result.out, failureLine("provider_failed", escapedSlashes(expected + ": no such file (the catalogue that ships with Lumora)")));
}
