// Every script text the panes inject must parse: a syntax error would silently disable a whole
// script in every page. node checks the texts exactly as they are handed to the web engine.
#include "core/linking/PageBridge.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/pagescripts/ScriptTexts.h"

using lumora::test::findOnPath;
using lumora::test::runProcess;

namespace {

}

TEST(PageScriptSyntax, EveryTextPassesNodeCheck)
{
    std::string node = findOnPath("node");
    ASSERT_FALSE(node.empty()) << "node is needed to check the page scripts";
    auto folder = std::filesystem::temp_directory_path() / ("lumora-script-check-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto texts = lumora::test::allScriptTexts();
    ASSERT_FALSE(texts.empty());
    for (const auto& [name, text] : texts) {
        // Scripts are classic scripts, not modules: .js checks them in that mode.
        auto file = folder / (name + ".js");
        std::ofstream(file) << text;
        auto result = runProcess(node, { "--check", file.string() });
        EXPECT_EQ(result.exitCode, 0) << name << ":\n" << result.err;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
