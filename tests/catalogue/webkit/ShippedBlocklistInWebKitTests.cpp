// Every variant of the shipped blocklist compiles in WebKit's content-filter store.

#include "core/base/ResourceBundle.h"
#include "core/scripts/AnalyticsRules.h"
#include "tests/catalogue/ShippedResources.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using lumora::AnalyticsRules;
using lumora::ResourceBundle;
using lumora::test::binaryPath;
using lumora::test::runProcess;
using lumora::test::shippedResources;

// The rules are encoded from the shipped blocklist, and the root override is cleared before the
// assertion.
TEST(ShippedBlocklistInWebKit, EveryVariantCompilesInTheFilterStore)
{
    ResourceBundle::overrideLibraryRoot(shippedResources());
    auto rules = AnalyticsRules::encodedRules();
    ResourceBundle::overrideLibraryRoot(std::nullopt);
    ASSERT_TRUE(rules.has_value()) << rules.error().message;

    // The process id in the file name keeps parallel runs apart. The file is removed before the
    // checks, so a failure leaves nothing behind.
    auto file = std::filesystem::temp_directory_path() / ("lumora-shipped-rules-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << *rules;
    auto compiled = runProcess(binaryPath("lumora-page-harness"), { "--compile-rules", file.string() });
    std::filesystem::remove(file);
    EXPECT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;
    // Success needs both a zero exit and a "compiled" event in the harness output.
    EXPECT_NE(compiled.out.find("\"event\":\"compiled\""), std::string::npos) << compiled.out << compiled.err;
}
