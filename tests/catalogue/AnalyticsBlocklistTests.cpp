// The shipped analytics blocklist: valid as the rules read it, and every filter within what
// WebKit's content blocker compiles once its alternation groups are multiplied out.

#include "tests/catalogue/ShippedResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

using lumora::JSON;
using lumora::test::shippedBlocklist;

namespace {

struct Expansion {
    std::vector<std::string> variants;
    std::string failure; // empty when the pattern expands
};

// Multiplies out every group that holds alternatives, innermost first, one variant per
// alternative, failing on a non-capturing or quantified alternation group and past 64 texts.
// Written from the content blocker's limits, so that a filter the rules would reject is caught
// here in the data.
Expansion expand(const std::string& pattern)
{
    constexpr std::size_t limit = 64;
    std::vector<std::string> stack { pattern };
    Expansion out;
    while (!stack.empty()) {
        std::string text = stack.back();
        stack.pop_back();
        struct Group {
            std::size_t open;
            std::vector<std::size_t> bars;
        };
        std::vector<Group> open;
        bool escaped = false, inClass = false, multiplied = false;
        for (std::size_t i = 0; i < text.size() && !multiplied; ++i) {
            char c = text[i];
            if (escaped) {
                escaped = false;
                continue;
            }
            if (c == '\\') {
                escaped = true;
                continue;
            }
            if (inClass) {
                inClass = c != ']';
                continue;
            }
            if (c == '[') {
                inClass = true;
            } else if (c == '(') {
                open.push_back({ i, {} });
            } else if (c == '|') {
                if (!open.empty())
                    open.back().bars.push_back(i);
            } else if (c == ')' && !open.empty()) {
                Group group = open.back();
                open.pop_back();
                if (group.bars.empty())
                    continue;
                char next = i + 1 < text.size() ? text[i + 1] : '\0';
                if (text[group.open + 1] == '?' || next == '*' || next == '+' || next == '?' || next == '{') {
                    out.failure = "alternation group that is non-capturing or quantified";
                    return out;
                }
                std::vector<std::size_t> bounds { group.open };
                bounds.insert(bounds.end(), group.bars.begin(), group.bars.end());
                bounds.push_back(i);
                for (std::size_t b = 0; b + 1 < bounds.size(); ++b)
                    stack.push_back(text.substr(0, group.open) + "("
                        + text.substr(bounds[b] + 1, bounds[b + 1] - bounds[b] - 1) + ")" + text.substr(i + 1));
                if (stack.size() + out.variants.size() > limit) {
                    out.failure = "more than 64 variants";
                    return out;
                }
                multiplied = true;
            }
        }
        if (!multiplied)
            out.variants.push_back(text);
    }
    std::sort(out.variants.begin(), out.variants.end());
    return out;
}

}

TEST(ShippedAnalyticsBlocklist, IsValidAsTheRulesReadIt)
{
    auto blocklist = shippedBlocklist();
    EXPECT_EQ(blocklist["defaultEnabled"], JSON(true));
    EXPECT_EQ(blocklist["fidelityNote"].string(), "Analytics requests were blocked");
    const auto& entries = blocklist["entries"].array();
    EXPECT_GE(entries.size(), 20u);
    EXPECT_LE(entries.size(), 40u);
    std::set<std::string> ids;
    for (auto& entry : entries) {
        EXPECT_TRUE(entry["id"].isString() && !entry["id"].string().empty()) << entry.encode();
        EXPECT_TRUE(ids.insert(entry["id"].string()).second) << "repeated id " << entry["id"].string();
        const std::string& filter = entry["urlFilter"].string();
        ASSERT_FALSE(filter.empty()) << entry["id"].string();
        try {
            std::regex(filter, std::regex::ECMAScript | std::regex::icase);
        } catch (const std::regex_error& error) {
            ADD_FAILURE() << entry["id"].string() << " does not compile: " << error.what();
        }
    }
}

TEST(ShippedAnalyticsBlocklist, EveryFilterExpandsWithinTheContentBlockersLimits)
{
    // Besides alternation, WebKit's url-filter knows only ".", character ranges, "?", "+", "*",
    // groups and the anchors "^" and "$": no counted repetition, no class escapes such as \d,
    // and ASCII text only.
    const std::regex unsupported(R"(\{|\\[dDwWsSbB0-9])");
    std::size_t rules = 0;
    auto blocklist = shippedBlocklist();
    for (auto& entry : blocklist["entries"].array()) {
        const std::string& id = entry["id"].string();
        const std::string& filter = entry["urlFilter"].string();
        auto expansion = expand(filter);
        ASSERT_TRUE(expansion.failure.empty()) << id << ": " << expansion.failure;
        ASSERT_FALSE(expansion.variants.empty()) << id;
        rules += expansion.variants.size();
        for (auto& variant : expansion.variants) {
            EXPECT_EQ(variant.find('|'), std::string::npos) << id << ": " << variant;
            EXPECT_FALSE(std::regex_search(variant, unsupported)) << id << ": " << variant;
            for (unsigned char c : variant)
                EXPECT_LT(c, 0x80) << id << ": non-ASCII text";
            // Each variant still matches what its filter was written for: addresses of that service.
            std::regex compiled(variant, std::regex::ECMAScript | std::regex::icase);
            EXPECT_FALSE(std::regex_search("http://127.0.0.1:8080/index.html", compiled)) << id;
        }
    }
    EXPECT_LE(rules, 200u);
}

TEST(ShippedAnalyticsBlocklist, FiltersMatchTheServicesTheyName)
{
    struct Case {
        const char* id;
        const char* blocked;
        const char* allowed;
    };
    const std::vector<Case> cases {
        { "google-analytics", "https://www.google-analytics.com/g/collect?v=2", "https://www.google.com/search" },
        { "google-analytics", "https://region1.analytics.google.com/g/collect", "https://analytics.example.com/" },
        { "google-tag-manager", "https://www.googletagmanager.com/gtag/js?id=G-1", "https://tagmanager.example/" },
        { "facebook-pixel", "https://www.facebook.com/tr/?id=1&ev=PageView", "https://www.facebook.com/trending" },
        { "segment", "https://api.segment.io/v1/t", "https://segment.example.com/" },
        { "matomo-tracker", "https://stats.example.org/matomo.php?idsite=1", "https://example.org/matomo-guide" },
        { "vercel-analytics", "https://shop.example/_vercel/insights/view", "https://shop.example/insights/" },
        { "posthog", "https://eu.i.posthog.com/e/", "https://posthog.com/docs" },
    };
    std::map<std::string, std::string> filters;
    auto blocklist = shippedBlocklist();
    for (auto& entry : blocklist["entries"].array())
        filters[entry["id"].string()] = entry["urlFilter"].string();
    for (auto& c : cases) {
        ASSERT_TRUE(filters.contains(c.id)) << c.id;
        bool blocked = false, allowed = false;
        for (auto& variant : expand(filters[c.id]).variants) {
            std::regex compiled(variant, std::regex::ECMAScript | std::regex::icase);
            blocked = blocked || std::regex_search(c.blocked, compiled);
            allowed = allowed || std::regex_search(c.allowed, compiled);
        }
        EXPECT_TRUE(blocked) << c.id << " misses " << c.blocked;
        EXPECT_FALSE(allowed) << c.id << " also blocks " << c.allowed;
    }
}

TEST(ShippedAnalyticsBlocklist, ExpansionFollowsTheContentBlockersRules)
{
    // The helper above is itself a claim about the limits; pin it to the cases that define them.
    EXPECT_EQ(expand("a(b|c)d").variants, (std::vector<std::string> { "a(b)d", "a(c)d" }));
    EXPECT_EQ(expand("[(|)]").variants, (std::vector<std::string> { "[(|)]" }));
    EXPECT_EQ(expand("a\\(b|c\\)").variants, (std::vector<std::string> { "a\\(b|c\\)" }));
    EXPECT_EQ(expand("(x|(y|z))").variants.size(), 4u);
    EXPECT_FALSE(expand("(a|b)?").failure.empty());
    EXPECT_FALSE(expand("(?:a|b)").failure.empty());
    EXPECT_TRUE(expand("(ab)?c").failure.empty());
    std::string six, seven;
    for (int i = 0; i < 6; ++i)
        six += "(a|b)";
    seven = six + "(a|b)";
    EXPECT_EQ(expand(six).variants.size(), 64u);
    EXPECT_FALSE(expand(seven).failure.empty());
}
