#include "app/panes/NavigationRules.h"
#include "app/panes/WebsiteData.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {
using Rules = NavigationRules;
}

TEST(NavigationRules, LoadRefusesAddressesByScheme)
{
    struct Case {
        const char* address;
        bool testRun;
        bool refusedInTestRun;
        std::optional<std::string_view> refusal;
    };
    const Case cases[] = {
        { "http://example.com/", true, true, std::nullopt },
        { "HTTPS://EXAMPLE.COM/", true, true, std::nullopt },
        { "http://example.com/", false, false, std::nullopt },
        { "http://localhost:8080/a", true, false, std::nullopt },
        { "http://127.0.0.1/", true, false, std::nullopt },
        { "http://[::1]:80/", true, false, std::nullopt },
        { "https://127.0.0.2/", true, true, std::nullopt },
        // Other schemes and texts that are no URL pass the test-run rule and fail the next one.
        { "ftp://example.com/x", true, false, Rules::httpOnlyAddress },
        { "example.com", true, false, Rules::httpOnlyAddress },
        { "http://a b/", true, false, Rules::httpOnlyAddress },
        { "", true, false, Rules::httpOnlyAddress },
        { "lumora:welcome", true, false, Rules::httpOnlyAddress },
        { "https://user@127.0.0.1/", true, false, Rules::credentialsInAddress },
        { "https://user:secret@127.0.0.1/", true, false, Rules::credentialsInAddress },
        { "https://:secret@127.0.0.1/", true, false, Rules::credentialsInAddress },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rules::refusedInTestRun(c.address, c.testRun), c.refusedInTestRun) << c.address;
        EXPECT_EQ(Rules::addressRefusal(c.address), c.refusal) << c.address;
    }
}

TEST(NavigationRules, PageNavigationsByAddress)
{
    using Verdict = Rules::Verdict;
    const Verdict admitted { true, std::nullopt };
    const Verdict httpOnly { false, Rules::httpOnlyNavigation };
    const Verdict loopback { false, Rules::loopbackRequired };
    struct Case {
        std::optional<std::string_view> uri;
        bool testRun;
        bool localPage;
        Verdict expected;
    };
    const Case cases[] = {
        { "http://127.0.0.1:8000/x", true, false, admitted },
        { "https://example.com/", false, false, admitted },
        { "https://example.com/", true, false, loopback },
        { "https://example.com/", true, true, loopback },
        // Frames show documents of their own making.
        { "about:blank", true, false, admitted },
        { "about:srcdoc", true, false, admitted },
        { "about:blank#top", true, false, admitted },
        { "data:text/html,<p>x</p>", true, false, admitted },
        { "blob:http://127.0.0.1:8000/4e2b", true, false, admitted },
        { "about:config", false, false, httpOnly },
        { "javascript:alert(1)", false, false, httpOnly },
        { "ftp://127.0.0.1/x", false, false, httpOnly },
        { "https://user:pw@example.com/", false, false, httpOnly },
        { "http:///nohost", false, false, httpOnly },
        { std::nullopt, false, false, httpOnly },
        // The local page's own file while the pane shows it; no other file.
        { "file:///usr/share/lumora/pages/Welcome.html", true, true, admitted },
        { "file:///etc/passwd", true, false, httpOnly },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rules::navigationVerdict(c.uri, c.testRun, c.localPage), c.expected) << c.uri.value_or("(none)");

    EXPECT_TRUE(Rules::isShowableMainFrameAddress("https://example.com/"));
    for (const char* refused : { "about:blank", "data:text/html,x", "https://u@example.com/", "ftp://example.com/" })
        EXPECT_FALSE(Rules::isShowableMainFrameAddress(refused)) << refused;
}

TEST(NavigationRules, IntentsStatusesAndSentences)
{
    // Engine navigation types: link, form, back/forward, reload, form resubmission, other.
    const bool intents[] = { true, true, true, false, true, false };
    for (int kind = 0; kind < 6; ++kind)
        EXPECT_EQ(Rules::isNavigationIntent(kind), intents[kind]) << kind;
    EXPECT_FALSE(Rules::isHTTPError(399));
    EXPECT_TRUE(Rules::isHTTPError(400));
    EXPECT_EQ(Rules::httpErrorSentence(404), "HTTP 404: This page could not be loaded.");
}

TEST(NavigationRules, DiagnosticsLine)
{
    EXPECT_TRUE(Rules::diagnosticsEnabled({ { "LUMORA_NAVIGATION_DIAGNOSTICS", "1" } }));
    EXPECT_FALSE(Rules::diagnosticsEnabled({ { "LUMORA_NAVIGATION_DIAGNOSTICS", "true" } }));
    EXPECT_FALSE(Rules::diagnosticsEnabled({}));
    auto pane = *UUID::parse("0b6f0bd4-7c0e-4f7e-9c53-7d8c9e0a1b2c");
    EXPECT_EQ(Rules::diagnosticsLine(1700000000.25, pane, "commit", "http://127.0.0.1/a", true, true, std::nullopt, std::nullopt),
        "NAV 1700000000.25 0B6F0BD4-7C0E-4F7E-9C53-7D8C9E0A1B2C commit http://127.0.0.1/a loading=true attached=true title=nil meta=nil");
    EXPECT_EQ(Rules::diagnosticsLine(1700000000, pane, "provisional-failure 302", "http://localhost/", false, false,
                  std::string("A page"), std::string("width=device-width")),
        "NAV 1700000000.0 0B6F0BD4-7C0E-4F7E-9C53-7D8C9E0A1B2C provisional-failure 302 http://localhost/ loading=false attached=false "
        "title=A page meta=width=device-width");

    // A page's title or meta never breaks the record into two lines.
    EXPECT_EQ(Rules::diagnosticsLine(1, pane, "finish", "http://127.0.0.1/", false, true, std::string("Two\nlines\r\tand\x7f"),
                  std::string("a\u0085b\u2028c\u2029d é\u00a0e")),
        "NAV 1.0 0B6F0BD4-7C0E-4F7E-9C53-7D8C9E0A1B2C finish http://127.0.0.1/ loading=false attached=true "
        "title=Two lines  and  meta=a b c d é\u00a0e");
}

TEST(WebsiteData, FixedStoreOnlyForAFixedHome)
{
    EXPECT_EQ(WebsiteData::storeIdentifier({}), std::nullopt);
    EXPECT_EQ(WebsiteData::storeIdentifier({ { "CFFIXED_USER_HOME", "" } }), std::nullopt);
    auto fixed = WebsiteData::storeIdentifier({ { "CFFIXED_USER_HOME", "/tmp/home" } });
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(fixed->string(), "B7B65883-03F8-43D2-AC67-32C4B7C16C2A");
    EXPECT_EQ(WebsiteData::storeFolder("/data", *fixed), std::filesystem::path("/data/website-data/B7B65883-03F8-43D2-AC67-32C4B7C16C2A"));
    EXPECT_EQ(WebsiteData::contentRulesFolder("/data"), std::filesystem::path("/data/content-rules"));
    EXPECT_EQ(WebsiteData::storeIdentifier({ { "LUMORA_TEST_RUN", "1" } })->string(), "0D7F66D6-A717-4F98-92A1-1350F68F18C4")
        << "a test run keeps its website data in its own data folder";
}
