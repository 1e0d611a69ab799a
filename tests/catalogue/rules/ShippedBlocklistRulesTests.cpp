// The shipped blocklist read and expanded by the analytics rules themselves, as panes and the
// provider program read it.

#include "core/base/ResourceBundle.h"
#include "core/scripts/AnalyticsRules.h"
#include "tests/catalogue/ShippedResources.h"

#include <gtest/gtest.h>

using lumora::AnalyticsRules;
using lumora::JSON;
using lumora::ResourceBundle;
using lumora::test::shippedResources;

namespace {

// Only the library root is redirected, and TearDown clears it again.
class ShippedBlocklistRules : public ::testing::Test {
protected:
    void SetUp() override { ResourceBundle::overrideLibraryRoot(shippedResources()); }
    void TearDown() override { ResourceBundle::overrideLibraryRoot(std::nullopt); }
};

}

TEST_F(ShippedBlocklistRules, EveryFilterExpandsAndTheRulesEncode)
{
    auto filters = AnalyticsRules::filters();
    ASSERT_TRUE(filters.has_value()) << filters.error().message;
    // Loose bounds on how many filters ship, so a blocklist that is truncated or bloated fails
    // here.
    EXPECT_GE(filters->size(), 20u);
    EXPECT_LE(filters->size(), 40u);
    std::size_t variants = 0;
    for (auto& filter : *filters) {
        // Each filter expands into WebKit variants, never more than maxVariants. The sum is
        // checked against the encoded rules below.
        auto expanded = AnalyticsRules::webKitVariants(filter);
        ASSERT_TRUE(expanded.has_value()) << filter << ": " << expanded.error().message;
        EXPECT_LE(expanded->size(), AnalyticsRules::maxVariants) << filter;
        variants += expanded->size();
    }
    auto rules = AnalyticsRules::encodedRules();
    ASSERT_TRUE(rules.has_value()) << rules.error().message;
    auto decoded = JSON::decode(*rules);
    ASSERT_TRUE(decoded.has_value());
    // The encoded rules hold exactly one entry per variant, and none of them keeps a '|'
    // alternation.
    EXPECT_EQ(decoded->array().size(), variants);
    EXPECT_EQ(rules->find('|'), std::string::npos) << "alternation left in the rules";
}
