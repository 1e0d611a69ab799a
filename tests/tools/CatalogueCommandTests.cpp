#include "core/base/JSON.h"
#include "tests/core/CatalogueFixture.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

using lumora::JSON;
using lumora::test::binaryPath;
using lumora::test::fixtureResources;
using lumora::test::parseJSON;
using lumora::test::runLumoraCore;
using lumora::test::runProcess;
using lumora::test::TemporaryFolder;

namespace {


std::vector<std::string> withFixture(std::vector<std::string> args)
{
    args.push_back("--resources");
    args.push_back(fixtureResources().string());
    return args;
}

std::string fixtureCatalogueFile()
{
    return (fixtureResources() / "catalogue" / "lumora-catalogue.json").string();
}

}

TEST(CatalogueCommand, ValidateAcceptsTheFixtureAndRejectsBrokenDocuments)
{
    auto good = runLumoraCore(withFixture({ "catalogue", "validate", fixtureCatalogueFile() }));
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(parseJSON(good.out)["version"].string(), "fixture-3");

    TemporaryFolder folder;
    JSON fixture = lumora::test::fixtureDocument();
    JSON twinDevice = fixture.with("devices", JSON::array({ fixture["devices"][0], fixture["devices"][0] }));
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        { "duplicate-device.json", twinDevice.encode() },
        { "schema-text.json", fixture.with("schemaVersion", "1").encode() },
        { "no-browsers.json", fixture.with("browsers", JSON::array({})).encode() },
    };
    for (auto& c : cases) {
        auto result = runLumoraCore(withFixture({ "catalogue", "validate", folder.write(c.name, c.text).string() }));
        EXPECT_EQ(result.exitCode, 1) << c.name;
        JSON error = parseJSON(result.out)["error"];
        EXPECT_EQ(error["code"].number(), 259) << c.name;
        EXPECT_EQ(error["domain"].string(), "lumora.file") << c.name;
    }

    auto notJSON = runLumoraCore({ "catalogue", "validate", folder.write("bad.json", "{").string() });
    EXPECT_EQ(notJSON.exitCode, 1);
    EXPECT_EQ(parseJSON(notJSON.out)["error"]["domain"].string(), "json");
    auto missing = runLumoraCore({ "catalogue", "validate", (folder.path() / "nothing.json").string() });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(parseJSON(missing.out)["error"]["code"].number(), 4);
    EXPECT_EQ(runLumoraCore({ "catalogue", "validate" }).exitCode, 64);
}

TEST(CatalogueCommand, InfoAndMissingCatalogue)
{
    auto info = runLumoraCore(withFixture({ "catalogue", "info" }));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    JSON summary = parseJSON(info.out);
    EXPECT_EQ(summary["devices"].number(), 7);
    EXPECT_EQ(summary["measuredCoverage"].array().size(), 7u);
    EXPECT_EQ(summary["defaultBrowsers"]["android"].string(), "chrome-android");

    TemporaryFolder empty;
    auto none = runLumoraCore({ "catalogue", "info", "--resources", empty.path().string() });
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(parseJSON(none.out)["error"]["code"].number(), 4);
}

TEST(PaneCommand, DecodeNamesTheFirstBadMemberAndRoundTrips)
{
    auto made = runLumoraCore({ "pane", "new", "--device", "pixel-9", "--browser", "chrome-android", "--layout", "top" });
    ASSERT_EQ(made.exitCode, 0) << made.err;
    JSON pane = parseJSON(made.out);
    EXPECT_EQ(pane.object().size(), 17u);
    EXPECT_EQ(pane["deviceId"].string(), "pixel-9");

    JSON full = pane.with("tabCount", 3).with("viewportFit", "cover").with("keyboardHeightOverride", 280.5);
    auto again = runLumoraCore({ "pane", "decode" }, full.encode());
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(parseJSON(again.out), full);
    EXPECT_EQ(again.out, full.encode() + "\n");

    auto noTheme = runLumoraCore({ "pane", "decode" }, pane.without("theme").encode());
    EXPECT_EQ(noTheme.exitCode, 1);
    EXPECT_NE(noTheme.err.find("theme"), std::string::npos) << noTheme.err;
    EXPECT_EQ(noTheme.out, "");
    EXPECT_EQ(runLumoraCore({ "pane", "decode" }, "[").exitCode, 1);
    EXPECT_EQ(runLumoraCore({ "pane", "new" }).exitCode, 64);
}

TEST(CatalogueCommand, PanesAndStarters)
{
    auto byDefault = runLumoraCore(withFixture({ "default-pane", "--browser", "chrome-android" }));
    ASSERT_EQ(byDefault.exitCode, 0) << byDefault.err;
    EXPECT_EQ(parseJSON(byDefault.out)["deviceId"].string(), "pixel-9");
    EXPECT_EQ(parseJSON(byDefault.out)["navigationMode"].string(), "3-button");

    auto measured = runLumoraCore(withFixture({ "measured-pane", "--device", "iphone-se-3" }));
    ASSERT_EQ(measured.exitCode, 0) << measured.err;
    EXPECT_EQ(parseJSON(measured.out)["osVersion"].string(), "18.10");
    EXPECT_EQ(runLumoraCore(withFixture({ "measured-pane", "--device", "fold-x" })).exitCode, 3);
    EXPECT_EQ(runLumoraCore(withFixture({ "measured-pane" })).exitCode, 64);

    auto starters = runLumoraCore(withFixture({ "starters" }));
    ASSERT_EQ(starters.exitCode, 0) << starters.err;
    JSON boards = parseJSON(starters.out);
    ASSERT_EQ(boards.array().size(), 4u);
    EXPECT_EQ(boards[1]["panes"].array().size(), 3u);
    EXPECT_EQ(boards[3]["name"].string(), "Safari layouts");
}
