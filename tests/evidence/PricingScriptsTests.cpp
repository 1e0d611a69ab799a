// The pricing scenario's site address, page scripts and link test.
#include "app/evidence/PricingScripts.h"

#include <gtest/gtest.h>

using namespace lumora;

TEST(PricingScripts, OnlyLoopbackHTTPFixtureAddressesAreUsed)
{
    struct Case {
        std::string base;
        std::optional<std::string> site;
    };
    const Case cases[] = {
        { "http://127.0.0.1:4321/qa", "http://127.0.0.1:4321/qa/site/" },
        { "http://localhost:8", "http://localhost:8/site/" },
        { "http://[::1]:8/qa", "http://[::1]:8/qa/site/" },
        { "http://127.0.0.1:4321/qa/", "http://127.0.0.1:4321/qa//site/" },
        { "http://example.com", std::nullopt },
        { "http://127.0.0.1.example.com", std::nullopt },
        { "https://127.0.0.1:4321", std::nullopt },
        { "file:///tmp", std::nullopt },
        { "", std::nullopt },
        { "127.0.0.1:4321", std::nullopt },
    };
    for (const Case& test : cases) {
        auto site = PricingScripts::sitePageURL(test.base);
        EXPECT_EQ(site.has_value(), test.site.has_value()) << test.base;
        if (site && test.site) {
            EXPECT_EQ(*site, *test.site) << test.base;
        }
        if (!site) {
            EXPECT_EQ(site.error().describe(), "The fixture URL must be a loopback http URL") << test.base;
        }
    }
}

TEST(PricingScripts, ScriptTexts)
{
    // The priming scroll goes down n viewport heights, capped at the page's scroll height. The
    // script ends in `true` so that it yields a value.
    EXPECT_EQ(PricingScripts::primingScroll(1), "scrollTo({top:Math.min(document.scrollingElement.scrollHeight,innerHeight*1),behavior:'instant'});true");
    EXPECT_EQ(PricingScripts::primingScroll(20), "scrollTo({top:Math.min(document.scrollingElement.scrollHeight,innerHeight*20),behavior:'instant'});true");
    // Whole tops are written with ".0", and others in their shortest round-trip form. For example,
    // 0.1 + 0.2 appears as 0.30000000000000004, not rounded to 0.3.
    EXPECT_EQ(PricingScripts::leaderJump(1520), "window.__lmNative.claim();scrollTo({top:1520.0,behavior:'instant'});true");
    EXPECT_EQ(PricingScripts::leaderJump(1520.5), "window.__lmNative.claim();scrollTo({top:1520.5,behavior:'instant'});true");
    EXPECT_EQ(PricingScripts::leaderJump(0), "window.__lmNative.claim();scrollTo({top:0.0,behavior:'instant'});true");
    EXPECT_EQ(PricingScripts::leaderJump(0.1 + 0.2), "window.__lmNative.claim();scrollTo({top:0.30000000000000004,behavior:'instant'});true");
}

TEST(PricingScripts, TheFollowerHasFollowedWithinTheTolerance)
{
    struct Case {
        std::optional<double> leader;
        std::optional<double> follower;
        bool linked;
    };
    // The follower counts as linked within 0.005 of the leader: 0.5 against 0.504 passes, and a
    // gap of 0.006 either way fails. A leader at 0 never counts, even with an equal follower, and
    // a missing reading on either side fails.
    const Case cases[] = {
        { 0.5, 0.5, true },
        { 0.5, 0.504, true },
        { 0.005, 0.0, true },
        { 0.006, 0.0, false },
        { 0.5, 0.494, false },
        { 0.5, 0.506, false },
        { 0.0, 0.0, false },
        { std::nullopt, 0.5, false },
        { 0.5, std::nullopt, false },
    };
    for (const Case& test : cases)
        EXPECT_EQ(PricingScripts::linked(test.leader, test.follower), test.linked) << test.leader.value_or(-1) << " " << test.follower.value_or(-1);
}
