// Desktop panes with a desktop-chrome descriptor drawn whole by lumora-chrome-render: the shipped
// seed descriptors, hand-made descriptors the resolver did not place (through --resolved), the
// placements the tool prints, and recorded ink and surfaces taken from --resources.

#include "core/base/FileError.h"
#include "tests/chrome/ChromeFixture.h"
#include "tests/chrome/PaneRender.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace lumora;
using test::renderPane;

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(LUMORA_SOURCE_DIR) / "tests" / "fixtures" / "desktop-native";

Pane shippedPane(const std::string& device, const std::string& browser, const std::function<void(Pane&)>& edit = {})
{
    Pane pane = test::shippedCatalogue().defaultPane(device, browser);
    pane.url = "https://example.com";
    if (edit)
        edit(pane);
    return pane;
}

std::string encoded(const Pane& pane)
{
    return pane.encode().value().encode();
}

JSON fixture(const std::string& name)
{
    auto bytes = readFileBytes(kFixtures / name);
    EXPECT_TRUE(bytes) << name;
    return bytes ? test::parse(*bytes) : JSON();
}

// The pane's resolved document with `descriptor` as its desktop chrome.
std::string documentWith(const Pane& pane, const JSON& descriptor)
{
    return test::resolve(pane).raw.with("desktopChrome", descriptor).encode();
}

test::ProcessResult placements(std::vector<std::string> args, const std::string& input = {})
{
    args.push_back("--desktop-placements");
    return test::runProcess(test::binaryPath("lumora-chrome-render"), args, input);
}

// A resource folder holding the shipped catalogue and fonts beside the fixture's recorded ink and
// surfaces, removed with the value.
struct ResourceFolder {
    std::filesystem::path path;

    ResourceFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-native-XXXXXX").string();
        path = mkdtemp(pattern.data());
        std::filesystem::path shipped = std::filesystem::path(LUMORA_BIN_DIR) / ".." / "share" / "lumora";
        std::filesystem::create_directory(path / "catalogue");
        std::filesystem::create_directory_symlink(std::filesystem::canonical(shipped / "fonts"), path / "fonts");
        for (std::string name : { "lumora-catalogue.json", "default-browsers.json" })
            std::filesystem::copy_file(shipped / "catalogue" / name, path / "catalogue" / name);
        for (std::string name : { "desktop-native-ink.json", "desktop-native-surfaces.json" })
            std::filesystem::copy_file(kFixtures / "resources" / "catalogue" / name, path / "catalogue" / name);
    }
    ~ResourceFolder() { std::filesystem::remove_all(path); }
};

}

TEST(DesktopNativeRender, ShippedChromeSeedLightAndDark)
{
    struct Probe {
        int x, y;
        std::string light, dark;
    } probes[] = {
        { 18, 58, "FF5F57", "FF5F57" },   // close
        { 38, 58, "FEBC2E", "FEBC2E" },   // minimise
        { 58, 58, "28C840", "28C840" },   // zoom
        { 700, 40, "DEE1E6", "1F2020" },  // tab strip
        { 250, 70, "FFFFFF", "3C3C3C" },  // the active tab, in the toolbar's colour
        { 700, 102, "EDF0F5", "282828" }, // address field
        { 700, 122, "FFFFFF", "3C3C3C" }, // toolbar
    };
    auto light = renderPane({ "--pane", encoded(shippedPane("mb-air-13", "desktop-chrome")), "--no-bezel" });
    auto dark = renderPane({ "--pane", encoded(shippedPane("mb-air-13", "desktop-chrome", [](Pane& p) { p.theme = "dark"; })), "--no-bezel" });
    ASSERT_EQ(light.exitCode, 0) << light.err;
    ASSERT_EQ(dark.exitCode, 0) << dark.err;
    for (const Probe& p : probes) {
        EXPECT_EQ(light.pixel(p.x, p.y), p.light) << p.x << "," << p.y;
        EXPECT_EQ(dark.pixel(p.x, p.y), p.dark) << p.x << "," << p.y;
    }
    // The seed descriptor's controls in the vocabulary's glyphs, the address and the tab's title.
    EXPECT_FALSE(light.items("name", "reload").empty());
    EXPECT_FALSE(light.items("name", "tune").empty());
    EXPECT_FALSE(light.items("name", "chevron.down").empty());
    EXPECT_FALSE(light.items("text", "example.com").empty());
    EXPECT_FALSE(light.items("text", "New tab").empty());
    EXPECT_TRUE(light.items("id", "recorded").empty()) << "nothing is recorded in the shipped ink";
}

TEST(DesktopNativeRender, UnplacedDescriptorsPlaceAsTheResolverWould)
{
    Pane windows = shippedPane("windows-laptop-fhd", "desktop-chrome");
    ASSERT_EQ(test::resolve(windows).screen().w, 1536) << "the fixture is recorded 200 wider";
    std::string document = documentWith(windows, fixture("unplaced-windows.json"));
    auto printed = placements({ "--resolved", "-", "--no-bezel" }, document);
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_EQ(printed.out,
        "active-tab 18 6 240 36\n"
        "tab-list 1368 9 24 24\n" // S − 168
        "window-close 1490 0 46 42\n"
        "back 10 49 32 32\n"
        "address 120 47 80 36\n" // stretched, never below 80
        "menu 1496 49 32 32\n");

    // An address field of no width holding a glyph: the picture still has its window buttons.
    Pane mac = shippedPane("mb-air-13", "safari-desktop");
    std::string zero = documentWith(mac, fixture("zero-width-address.json"));
    auto zeroPlaced = placements({ "--resolved", "-" }, zero);
    EXPECT_NE(zeroPlaced.out.find("address 735 11 0 30\nreload 735 14 0 24\n"), std::string::npos) << zeroPlaced.out;
    auto rendered = renderPane({ "--resolved", "-", "--no-bezel" }, zero);
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    EXPECT_EQ(rendered.pixel(26, 63), "FF5F57");
    EXPECT_EQ(rendered.pixel(46, 63), "FEBC2E");
    EXPECT_EQ(rendered.pixel(66, 63), "28C840");
}

TEST(DesktopNativeRender, RecordedInkAndSurfacesFromTheResourceFolder)
{
    ResourceFolder folder;
    // The fixture's reload: a black square on a white backdrop, which Chrome drops.
    std::vector<std::string> chrome = { "--pane", encoded(shippedPane("mb-air-13", "desktop-chrome")), "--no-bezel" };
    auto shipped = renderPane(chrome);
    chrome.insert(chrome.end(), { "--resources", folder.path.string() });
    auto recorded = renderPane(chrome);
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    EXPECT_EQ(recorded.err, "") << "the folder's fonts are found";
    EXPECT_EQ(recorded.pixel(98, 102), "000000");
    EXPECT_EQ(shipped.pixel(98, 102), "FFFFFF");
    auto item = recorded.item("name", "reload");
    EXPECT_EQ(item["id"].string(), "recorded");

    // The family's surfaces follow the controls in the placements.
    auto safari = placements({ "--pane", encoded(shippedPane("mb-air-13", "safari-desktop")), "--resources", folder.path.string() });
    ASSERT_EQ(safari.exitCode, 0) << safari.err;
    EXPECT_TRUE(safari.out.ends_with("active-tab 0 52 1470 30\nbadge 1200 20 20 10\naddress 400 10 600 30\n")) << safari.out;
}
