/*
 * Checks the starter boards that Board::starters builds from a catalogue, and a board's JSON round
 * trip. It covers the starters' names, each pane's device, browser and layout, and how missing
 * browsers or profiles shorten the boards. It also checks that decoding failures are reported by
 * field path. Tests read the shared fixture catalogue, or build a catalogue with catalogueFrom
 * from an edited copy of the fixture document, so each edit stays local to its test.
 */
#include "core/boards/Board.h"

#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

using namespace lumora;
using lumora::test::catalogueFrom;
using lumora::test::fixtureCatalogue;
using lumora::test::fixtureDocument;
using lumora::test::parseJSON;

namespace {

// Turns each pane into "device/browser/layout" so that a whole board can be compared with one
// vector literal. Pane order is kept, so every expectation built on this also checks the order of
// the panes.
std::vector<std::string> selections(const Board& board)
{
    std::vector<std::string> result;
    for (auto& pane : board.panes)
        result.push_back(pane.deviceId + "/" + pane.browserId + "/" + pane.layoutId);
    return result;
}

}

// The four names and their order are what Board::starters yields for this catalogue; later indexes
// into boards rely on that order.
TEST(StarterBoards, FromTheFixtureCatalogue)
{
    auto boards = Board::starters(fixtureCatalogue());
    ASSERT_EQ(boards.size(), 4u);
    EXPECT_EQ(boards[0].name, "iPhones");
    EXPECT_EQ(boards[1].name, "Safari vs Chrome vs Firefox");
    EXPECT_EQ(boards[2].name, "Light + Dark");
    EXPECT_EQ(boards[3].name, "Safari layouts");

    // "iphone-duo" is not catalogued: it becomes the catalogue's first device.
    EXPECT_EQ(selections(boards[0]),
        (std::vector<std::string> { "iphone-17/safari-ios/bottom", "iphone-se-3/safari-ios/compact", "iphone-17/safari-ios/bottom" }));
    // The browser-comparison board puts one pane per browser, each on a device the catalogue pairs
    // with that browser.
    EXPECT_EQ(selections(boards[1]),
        (std::vector<std::string> { "iphone-17/safari-ios/bottom", "pixel-9/chrome-android/top", "pixel-9/firefox-android/bottom" }));
    // Only compact and bottom have measured profiles.
    EXPECT_EQ(selections(boards[3]), (std::vector<std::string> { "iphone-17/safari-ios/compact", "iphone-17/safari-ios/bottom" }));

    // The Light + Dark board must hold exactly two panes that differ only in id and theme.
    const Board& pair = boards[2];
    ASSERT_EQ(pair.panes.size(), 2u);
    EXPECT_EQ(pair.panes[0].theme, "light");
    EXPECT_EQ(pair.panes[1].theme, "dark");
    EXPECT_NE(pair.panes[0].id, pair.panes[1].id);
    // Copying the dark pane and overwriting just its id and theme must reproduce the light pane,
    // so any other field that differed would fail the equality.
    Pane darkAsLight = pair.panes[1];
    darkAsLight.id = pair.panes[0].id;
    darkAsLight.theme = "light";
    EXPECT_EQ(darkAsLight, pair.panes[0]);

    // Ids from two separate calls over the same catalogue are gathered in one set, and 8 distinct
    // ids mean every call mints fresh board ids rather than reusing them.
    std::set<std::string> ids;
    for (auto& board : boards) {
        EXPECT_TRUE(board.linking);
        EXPECT_EQ(board.url, "lumora:welcome");
        ids.insert(board.id.string());
    }
    for (auto& board : Board::starters(fixtureCatalogue()))
        ids.insert(board.id.string());
    EXPECT_EQ(ids.size(), 8u);
}

TEST(StarterBoards, MissingBrowsersAndProfilesLeaveBoardsShorter)
{
    JSON document = fixtureDocument();
    JSON::Array browsers;
    for (auto& browser : document["browsers"].array()) {
        if (browser["id"].string() != "firefox-android")
            browsers.push_back(browser);
    }
    // With firefox-android removed from the document, its pane is dropped instead of being
    // replaced, so the comparison board keeps two panes.
    auto noFirefox = Board::starters(catalogueFrom(document.with("browsers", JSON(browsers))));
    EXPECT_EQ(selections(noFirefox[1]), (std::vector<std::string> { "iphone-17/safari-ios/bottom", "pixel-9/chrome-android/top" }));

    // Without viewportProfiles the layouts board is still produced, but it is empty, so the
    // starter count stays at four.
    auto noProfiles = Board::starters(catalogueFrom(document.without("viewportProfiles")));
    ASSERT_EQ(noProfiles.size(), 4u);
    EXPECT_TRUE(noProfiles[3].panes.empty());
}

TEST(BoardJSON, RoundTripAndFailures)
{
    // Two default panes are used, the second for pixel-9. Linking and url are moved off their
    // starter values so the round trip covers values that were actually set.
    Board board("Mine", { fixtureCatalogue().defaultPane(), fixtureCatalogue().defaultPane("pixel-9") });
    board.linking = false;
    board.url = "https://example.com/";
    auto encoded = board.encode();
    ASSERT_TRUE(encoded);
    EXPECT_EQ((*encoded)["id"].string(), board.id.string());
    auto decoded = Board::decode(*encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, board);

    // Each case pairs a broken encoding with the error path decode must report. Nested fields
    // report with their index, for example panes[1].theme when only the second pane lacks a theme.
    struct Case {
        JSON input;
        const char* path;
    } cases[] = {
        { encoded->without("linking"), "linking" },
        { encoded->with("linking", "yes"), "linking" },
        { encoded->without("url"), "url" },
        { encoded->with("id", 5), "id" },
        { encoded->with("panes", JSON::emptyObject()), "panes" },
        { encoded->with("panes", JSON::array({ (*encoded)["panes"][0], (*encoded)["panes"][1].without("theme") })), "panes[1].theme" },
    };
    for (auto& c : cases) {
        auto result = Board::decode(c.input);
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error().path, c.path);
    }
    // Ids are read in either case.
    std::string lower = board.id.string();
    // Lowercases byte by byte. The cast to unsigned char keeps std::tolower defined for bytes
    // above 127.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto lowerCase = Board::decode(encoded->with("id", lower));
    ASSERT_TRUE(lowerCase);
    EXPECT_EQ(lowerCase->id, board.id);
}
