// One data folder: the Sidecar, the provider program and the QC engine decide it alike for the
// same environment, and runs of the application and of pane hosts under a test leave nothing in
// the user's folders.

#include "core/base/JSON.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

// The QC engine's folder: what its data folder module decides in this environment.
std::string engineFolder(const std::vector<std::string>& environment)
{
    std::string module = std::string(LUMORA_SOURCE_DIR) + "/qc/dist/datafolder.js";
    std::vector<std::string> words = environment;
    words.insert(words.end(), { findOnPath("node"), "-e", "process.stdout.write(require(process.argv[1]).dataFolderPath())", module });
    return runProcess("/usr/bin/env", words).out;
}

// The provider program's folder: its simulator log lies in logs/ there.
std::string providerFolder(const std::vector<std::string>& environment)
{
    std::vector<std::string> words = environment;
    words.insert(words.end(), { binaryPath("lumora-simulator-tool"), "log", "where" });
    auto run = runProcess("/usr/bin/env", words);
    auto lines = jsonLines(run.out);
    return lines.empty() ? run.err : fs::path(lines[0]["path"].string()).parent_path().parent_path().string();
}

std::string sidecarFolder(const std::vector<std::string>& environment, const fs::path& boards)
{
    std::vector<std::string> words = environment;
    words.insert(words.end(), { binaryPath("lumora-sidecar"), "--boards", boards.string() });
    auto run = runProcess("/usr/bin/env", words);
    auto lines = jsonLines(run.out);
    return lines.empty() ? run.err : lines[0]["folder"].string();
}

}

TEST(DataFolderAgreement, SidecarProviderAndEngineAgree)
{
    fs::path root = privateFolder("lumora-data-agreement");
    ASSERT_FALSE(root.empty());
    fs::path home = root / "home";
    fs::create_directories(home);
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        fs::path boards;    // the board folder the application would have
        fs::path expected;
    };
    const std::vector<std::string> base { "-u", "LUMORA_TEST_RUN", "-u", "LUMORA_DATA_DIR", "-u", "LUMORA_QA_STORE", "-u", "XDG_DATA_HOME",
        "HOME=" + home.string() };
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = base;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        { "a user's run", with({}), home / ".local/share/Lumora/boards", home / ".local/share/Lumora" },
        { "XDG_DATA_HOME", with({ "XDG_DATA_HOME=" + (root / "xdg").string() }), root / "xdg/Lumora/boards", root / "xdg/Lumora" },
        { "LUMORA_DATA_DIR", with({ "LUMORA_DATA_DIR=" + (root / "given").string(), "LUMORA_TEST_RUN=1" }), root / "elsewhere/boards", root / "given" },
        { "QA store", with({ "LUMORA_QA_STORE=" + (root / "qa").string() }), root / "qa", root / "qa" },
        { "test host", with({ "LUMORA_TEST_HOST=1", "LUMORA_TEST_BOARD_DIR=" + (root / "host/boards").string() }), root / "host/boards",
            root / "host" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sidecarFolder(c.environment, c.boards), c.expected.string()) << c.what;
        EXPECT_EQ(providerFolder(c.environment), c.expected.string()) << c.what;
        EXPECT_EQ(engineFolder(c.environment), c.expected.string()) << c.what;
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
