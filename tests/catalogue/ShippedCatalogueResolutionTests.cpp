// The shipped catalogue resolved: it loads as the application loads it, every combination it
// offers resolves, every combination it refuses is refused for availability, and the panes a new
// user starts with (each device's default pane, the starter boards) resolve.

#include "core/base/ResourceBundle.h"
#include "core/boards/Board.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/CombinationMatrix.h"
#include "core/resolver/Resolver.h"
#include "tests/catalogue/ShippedResources.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace lumora;
using lumora::test::binaryPath;
using lumora::test::runProcess;
using lumora::test::shippedResources;

namespace {

// Points both resource folders at the source tree for the life of the test, so the catalogue
// and its default browsers are read exactly as they ship.
class ShippedCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResourceBundle::overrideApplicationRoot(shippedResources());
        ResourceBundle::overrideLibraryRoot(shippedResources());
        auto loaded = Catalogue::bundled();
        ASSERT_TRUE(loaded.has_value()) << "the shipped catalogue does not load";
        m_catalogue = *loaded;
    }
    void TearDown() override
    {
        ResourceBundle::overrideApplicationRoot(std::nullopt);
        ResourceBundle::overrideLibraryRoot(std::nullopt);
    }
    const Catalogue& catalogue() const { return *m_catalogue; }

private:
    std::optional<Catalogue> m_catalogue;
};

std::string describe(const Pane& pane)
{
    return pane.deviceId + "/" + pane.postureId + " " + pane.orientation + " os " + pane.osVersion + " "
        + pane.browserId + " " + pane.browserVersion + " " + pane.layoutId + (pane.keyboardOpen ? " keyboard" : "")
        + (pane.collapsed() ? " collapsed" : "");
}


}

TEST_F(ShippedCatalogue, ValidatesAndSummarises)
{
    auto file = (shippedResources() / "catalogue/lumora-catalogue.json").string();
    auto validate = runProcess(binaryPath("lumora-core"), { "catalogue", "validate", file });
    EXPECT_EQ(validate.exitCode, 0) << validate.err;
    auto summary = JSON::decode(validate.out);
    ASSERT_TRUE(summary.has_value()) << validate.out;
    EXPECT_EQ((*summary)["valid"], JSON(true));
    EXPECT_EQ((*summary)["version"].string(), catalogue().version());
    EXPECT_EQ((*summary)["devices"].number(), static_cast<double>(catalogue().devices().size()));
    EXPECT_EQ((*summary)["browsers"].number(), static_cast<double>(catalogue().browsers().size()));
    EXPECT_EQ(catalogue().defaultBrowsers().size(), 6u) << "default browsers did not load";
}

TEST_F(ShippedCatalogue, CheckAllRefusesOnlyForAvailability)
{
    auto run = runProcess(binaryPath("lumora-core"), { "check-all", "--resources", shippedResources().string() });
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    auto summary = JSON::decode(run.out);
    ASSERT_TRUE(summary.has_value()) << run.out;
    EXPECT_EQ((*summary)["unexpected"].number(), 0) << run.out;
    EXPECT_GT((*summary)["resolved"].number(), 1000) << run.out;
    // The catalogue refuses on purpose (a Safari bound to another iOS version, a phone layout on
    // a tablet posture), and every refusal is the availability code.
    EXPECT_GT((*summary)["unavailable"].number(), 0) << run.out;
    EXPECT_EQ((*summary)["errors"], (JSON { { "invalid_combination", (*summary)["unavailable"] } })) << run.out;
}

TEST_F(ShippedCatalogue, EveryOfferedCombinationGivesAUsablePane)
{
    std::size_t resolved = 0;
    for (auto& combination : CombinationMatrix::enumerate(catalogue())) {
        if (!combination.available)
            continue;
        const Pane& pane = combination.pane;
        auto result = Resolver::resolve(pane, catalogue());
        ASSERT_TRUE(result.has_value()) << describe(pane) << ": " << result.error().code;
        ++resolved;
        EXPECT_FALSE(result->ua().empty()) << describe(pane);
        EXPECT_GT(result->current().w, 0) << describe(pane);
        EXPECT_GT(result->current().h, 0) << describe(pane);
        EXPECT_LE(result->large().h, result->screen().h) << describe(pane);
        EXPECT_GE(result->large().h, result->small().h) << describe(pane);
        // No warning but the one every estimated value carries, and the keyboard one on devices
        // that have no software keyboard.
        for (auto& warning : result->warnings()) {
            bool desktopKeyboard = pane.keyboardOpen && warning == "Keyboard height not measured; supply keyboardHeight.";
            EXPECT_TRUE(warning.starts_with("Not yet verified") || warning == "orientation_coerced" || desktopKeyboard)
                << describe(pane) << ": " << warning;
        }
    }
    EXPECT_GT(resolved, 1000u);
}

TEST_F(ShippedCatalogue, TheKeyboardOfEveryMobileDeviceHasAHeight)
{
    for (auto& device : catalogue().devices()) {
        if (device["family"].string() == "laptop" || device["family"].string() == "desktop")
            continue;
        Pane pane = catalogue().defaultPane(device["id"].string());
        pane.keyboardOpen = true;
        auto result = Resolver::resolve(pane, catalogue());
        ASSERT_TRUE(result.has_value()) << describe(pane);
        EXPECT_GT(result->raw["keyboard"]["height"].number(), 0) << describe(pane);
    }
}

TEST_F(ShippedCatalogue, TheDefaultPaneOfEveryDeviceAndEveryBrowserResolves)
{
    std::vector<Pane> panes { catalogue().defaultPane() };
    for (auto& device : catalogue().devices()) {
        panes.push_back(catalogue().defaultPane(device["id"].string()));
        for (auto& browser : catalogue().browsers())
            if (Resolver::isBrowserAvailable(browser, device))
                panes.push_back(catalogue().defaultPane(device["id"].string(), browser["id"].string()));
    }
    for (auto& browser : catalogue().browsers())
        panes.push_back(catalogue().defaultPane(std::nullopt, browser["id"].string()));
    for (auto& pane : panes) {
        auto result = Resolver::resolve(pane, catalogue());
        EXPECT_TRUE(result.has_value()) << describe(pane) << ": " << (result ? "" : result.error().code);
    }
    // A device's default pane is for that device: nothing falls back to the first device.
    for (auto& device : catalogue().devices())
        EXPECT_EQ(catalogue().defaultPane(device["id"].string()).deviceId, device["id"].string());
}

TEST_F(ShippedCatalogue, EveryStarterBoardResolves)
{
    auto boards = Board::starters(catalogue());
    ASSERT_EQ(boards.size(), 4u);
    // The first three boards are complete; the fourth holds measured Safari layouts, and the
    // shipped catalogue claims no measurement, so it starts empty.
    EXPECT_EQ(boards[0].panes.size(), 3u);
    EXPECT_EQ(boards[1].panes.size(), 3u);
    EXPECT_EQ(boards[2].panes.size(), 2u);
    EXPECT_TRUE(boards[3].panes.empty());
    for (auto& board : boards)
        for (auto& pane : board.panes) {
            auto result = Resolver::resolve(pane, catalogue());
            EXPECT_TRUE(result.has_value()) << board.name << ": " << describe(pane) << ": "
                                            << (result ? "" : result.error().code);
        }
}
