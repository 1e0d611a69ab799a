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

TEST(BoardsCommand, SavesAndLoadsWithRepairNotices)
{
    TemporaryFolder temp;
    std::string folder = (temp.path() / "boards").string();
    auto starters = runLumoraCore({ "starters", "--resources", fixtureResources().string() });
    ASSERT_EQ(starters.exitCode, 0) << starters.err;

    // Strand the first pane of the first board on a device the catalogue lacks.
    JSON boards = parseJSON(starters.out);
    JSON board = boards[0];
    JSON pane = board["panes"][0].with("deviceId", "no-such-phone");
    JSON::Array panes = board["panes"].array();
    panes[0] = pane;
    JSON::Array list = boards.array();
    list[0] = board.with("panes", JSON(panes));

    auto saved = runLumoraCore({ "boards", "save", folder }, JSON(list).encode());
    ASSERT_EQ(saved.exitCode, 0) << saved.err;

    auto loaded = runLumoraCore({ "boards", "load", folder, "--resources", fixtureResources().string() });
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    JSON result = parseJSON(loaded.out);
    ASSERT_EQ(result["notices"].array().size(), 1u);
    EXPECT_EQ(result["notices"][0].string(),
        "A stored pane referenced missing catalogue data and was restored with the device default.");
    EXPECT_EQ(result["boards"][0]["panes"][0]["id"], pane["id"]);
    EXPECT_EQ(result["boards"][0]["panes"][0]["url"], pane["url"]);
    EXPECT_NE(result["boards"][0]["panes"][0]["deviceId"].string(), "no-such-phone");

    auto unrepaired = runLumoraCore({ "boards", "load", folder, "--no-repair" });
    ASSERT_EQ(unrepaired.exitCode, 0) << unrepaired.err;
    EXPECT_EQ(parseJSON(unrepaired.out)["boards"], JSON(list));
}

TEST(BoardsCommand, GarbageBoardFileIsSetAsideWithAnError)
{
    TemporaryFolder temp;
    temp.write("boards/boards.json", "[{\"id\":");
    auto loaded = runLumoraCore({ "boards", "load", (temp.path() / "boards").string(), "--no-repair" });
    EXPECT_EQ(loaded.exitCode, 1);
    JSON error = parseJSON(loaded.out)["error"];
    EXPECT_EQ(error["kind"].string(), "decode");
    EXPECT_TRUE(error["setAside"].string().ends_with(".bad"));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "boards" / "boards.json"));

    EXPECT_EQ(runLumoraCore({ "boards", "save", (temp.path() / "x").string() }, "{").exitCode, 1);
    EXPECT_EQ(runLumoraCore({ "boards", "save", (temp.path() / "x").string() }, "[{}]").exitCode, 1);
    EXPECT_EQ(runLumoraCore({ "boards", "frobnicate", "dir" }).exitCode, 64);
}
