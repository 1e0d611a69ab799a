#include "core/base/JSON.h"
#include "tests/core/CatalogueFixture.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <sstream>

using lumora::JSON;
using lumora::test::fixtureResources;
using lumora::test::parseJSON;
using lumora::test::runLumoraCore;

namespace {

std::vector<JSON> lines(const std::string& out)
{
    std::vector<JSON> result;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        result.push_back(parseJSON(line));
    return result;
}

}

TEST(CoverageCommand, PrintsTheSummaryThenOneLinePerSection)
{
    auto shipped = runLumoraCore({ "coverage" });
    ASSERT_EQ(shipped.exitCode, 0) << shipped.err;
    auto shippedLines = lines(shipped.out);
    ASSERT_EQ(shippedLines.size(), 1u);
    EXPECT_EQ(shippedLines[0]["summary"].string(), "0 scoped browser profiles · catalogue 1.0.0");

    auto fixture = runLumoraCore({ "coverage", "--resources", fixtureResources().string(), "--locale", "en_US" });
    ASSERT_EQ(fixture.exitCode, 0) << fixture.err;
    auto fixtureLines = lines(fixture.out);
    ASSERT_EQ(fixtureLines.size(), 6u);
    EXPECT_EQ(fixtureLines[0]["summary"].string(), "7 scoped browser profiles · catalogue fixture-3");
    EXPECT_EQ(fixtureLines[0]["profiles"].number(), 7);
    std::vector<std::string> titles;
    for (std::size_t i = 1; i < fixtureLines.size(); ++i)
        titles.push_back(fixtureLines[i]["title"].string());
    EXPECT_EQ(titles, (std::vector<std::string> { "Chrome 140.0.7339", "Safari 26.0", "Safari 26.1", "Safari 27.0", "Safari 27.0.1" }));
    const JSON& first = fixtureLines[1]["rows"][0];
    EXPECT_EQ(first["lines"][0].string(), "MacBook Air 13-inch · Chrome 140.0.7339");
    EXPECT_TRUE(first["summary"].string().starts_with("MacBook Air 13-inch, Chrome 140.0.7339, Default, Window, Single browser window, "));

    auto unknown = runLumoraCore({ "coverage", "--sections" });
    EXPECT_EQ(unknown.exitCode, 64);
}
