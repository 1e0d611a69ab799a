// What recorded desktop chrome reads: the two shipped resource files and where they are looked
// for, the browser family, the Windows and dark-appearance tests, palette colours with their dark
// variants, and the dark adaptation of recorded light colours.

#include "chrome/desktop/DesktopNativeResources.h"
#include "chrome/kit/ItemRecorder.h"
#include "tests/chrome/DesktopNativeFixture.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace lumora;
using test::nativeWindow;
using test::NativeSetup;
using test::parse;

namespace {

// Fixture folders used here: "resources", which holds a good pair of files; "malformed"; and a
// folder name that does not exist.
const std::filesystem::path kFixtures = std::filesystem::path(LUMORA_SOURCE_DIR) / "tests" / "fixtures" / "desktop-native";
// The shipped resource files as they sit in the source tree, as opposed to the staged copies that
// the process-wide values read.
const std::filesystem::path kShipped = std::filesystem::path(LUMORA_SOURCE_DIR) / "resources";

// "RRGGBB", "clear" for a colour of opacity 0, "RRGGBB@percent" for any other opacity.
std::string hex(const Color& color)
{
    if (color.alpha == 0)
        return "clear";
    // An opacity of 0.5 gives, for example, "RRGGBB@50". A fully opaque colour adds no suffix.
    return hexDigits(color) + (color.alpha == 1 ? "" : "@" + std::to_string(int(std::lround(color.alpha * 100))));
}

}

// Both shipped files must load as objects, with "provenance.kind" equal to "seed". For each of the
// four families, the member must be present and empty: an array for surfaces, an object for
// glyphs. Each file must also be byte-for-byte what the core tool's JSON formatter prints for it.
TEST(DesktopNativeResources, ShippedFilesAreCanonicalAndHoldEveryFamilyEmpty)
{
    struct File {
        std::string_view path, member;
    } files[] = { { desktopNativeSurfacesPath, "surfaces" }, { desktopNativeInkPath, "glyphs" } };
    for (const File& file : files) {
        // Searches only the source tree's resources folder, so this checks those exact files.
        JSON loaded = loadDesktopNativeResource(file.path, { kShipped });
        ASSERT_TRUE(loaded.isObject()) << file.path;
        for (std::string family : { "chrome", "firefox", "edge", "safari" }) {
            const JSON& value = loaded[family][file.member];
            EXPECT_TRUE(file.member == "surfaces" ? value.isArray() && value.array().empty() : value.isObject() && value.object().empty())
                << file.path << " " << family;
        }
        EXPECT_EQ(loaded["provenance"]["kind"].string(), "seed");

        auto bytes = readFileBytes(kShipped / std::string(file.path));
        ASSERT_TRUE(bytes);
        // Formats the raw bytes with `json fmt --pretty`. Equal output means the file is already
        // in that layout, with nothing to reorder or re-indent.
        auto formatted = test::runLumoraCore({ "json", "fmt", "--pretty" }, *bytes);
        EXPECT_EQ(formatted.exitCode, 0) << formatted.err;
        EXPECT_EQ(formatted.out, *bytes) << file.path << " is not in our encoding";
    }
    // The staged copies beside the executables are what the process-wide values read.
    EXPECT_TRUE(desktopNativeSurfaces().isObject());
    EXPECT_TRUE(desktopNativeInk().isObject());
}

TEST(DesktopNativeResources, TheFirstReadableFileDecides)
{
    std::filesystem::path good = kFixtures / "resources";
    std::filesystem::path malformed = kFixtures / "malformed";
    std::filesystem::path missing = kFixtures / "no-such-folder";
    // The good fixture folder alone yields an object.
    EXPECT_TRUE(loadDesktopNativeResource(desktopNativeSurfacesPath, { good }).isObject());
    // A damaged file in the first folder is not passed over for a good one later.
    EXPECT_TRUE(loadDesktopNativeResource(desktopNativeSurfacesPath, { malformed, good }).isNull());
    // A folder without the file is.
    EXPECT_EQ(loadDesktopNativeResource(desktopNativeSurfacesPath, { missing, good }),
        loadDesktopNativeResource(desktopNativeSurfacesPath, { good }));
    // A malformed file is not replaced by a fallback object; the result is null.
    EXPECT_TRUE(loadDesktopNativeResource(desktopNativeInkPath, { malformed }).isNull());
    // With no folders at all there is nothing to read, so the result is null.
    EXPECT_TRUE(loadDesktopNativeResource(desktopNativeInkPath, {}).isNull());

    // load searches the same folder list for both files. The missing folder is skipped, so both
    // files come from the fixture folder and report provenance "fixture".
    auto both = DesktopNativeResources::load({ missing, good });
    EXPECT_EQ(both.ink["provenance"]["kind"].string(), "fixture");
    EXPECT_EQ(both.surfaces["provenance"]["kind"].string(), "fixture");
}

// Only the exact lowercase browser ids map to chrome, firefox or edge. Anything else, including
// "chrome-android" and a differently cased "Desktop-Chrome", counts as safari.
TEST(DesktopNativeResources, FamilyWindowsAndDarkAppearance)
{
    struct Case {
        std::string browser, family;
    } families[] = { { "desktop-chrome", "chrome" }, { "firefox-desktop", "firefox" }, { "edge-desktop", "edge" },
        { "safari-desktop", "safari" }, { "chrome-android", "safari" }, { "Desktop-Chrome", "safari" } };
    for (const Case& c : families)
        EXPECT_EQ(nativeWindow(JSON(), { .browser = c.browser }).family(), c.family) << c.browser;

    struct Windows {
        std::string device, platform;
        bool windows;
    } windows[] = { { "mb-air-13", "windows", true }, { "windows-laptop-fhd", "", true }, { "surface-pro", "macos", true },
        { "surface-pro-x", "", false }, { "mb-air-13", "Windows", false } };
    for (const Windows& c : windows)
        EXPECT_EQ(nativeWindow(JSON(), { .device = c.device, .platform = c.platform }).isWindows(), c.windows) << c.device;

    struct Dark {
        std::string theme;
        ColorScheme scheme;
        bool dark;
    } dark[] = { { "dark", ColorScheme::Light, true }, { "system", ColorScheme::Dark, true }, { "system", ColorScheme::Light, false },
        { "light", ColorScheme::Dark, false }, { "Dark", ColorScheme::Dark, false } };
    for (const Dark& c : dark)
        EXPECT_EQ(nativeWindow(JSON(), { .theme = c.theme, .scheme = c.scheme }).darkAppearance(), c.dark) << c.theme;
}

TEST(DesktopNativeResources, PaletteColours)
{
    // The keys cover a good colour, a two-element and a four-element array, a three-element array
    // with a string in it, and a saturated blue. Both "darkPalette" and "paletteDark" spellings
    // appear, each with a different address colour.
    JSON descriptor = parse(R"({
        "palette": {"toolbar": [255, 255, 255], "tabs": [200, 200, 200], "short": [255, 255], "long": [255, "x", 0, 1],
                    "odd": [255, "x", 0], "blue": [10, 132, 255]},
        "paletteDark": {"tabs": [1, 2, 3], "address": [4, 5, 6]},
        "darkPalette": {"address": [7, 8, 9]}
    })");
    struct Case {
        std::string browser, theme, key, expected;
    } cases[] = {
        { "desktop-chrome", "light", "toolbar", "FFFFFF" },
        { "desktop-chrome", "light", "short", "clear" }, // not three elements: clear
        { "desktop-chrome", "light", "long", "clear" },
        { "desktop-chrome", "light", "odd", "FF0000" },     // a non-number counts as 0
        { "desktop-chrome", "light", "missing", "clear" },
        { "edge-desktop", "dark", "toolbar", "3C3C3C" },    // the built-in dark palette
        { "desktop-chrome", "dark", "ink", "E8EAED" },
        { "firefox-desktop", "dark", "toolbar", "2B2A33" },
        { "firefox-desktop", "dark", "capsule", "42414D" },
        { "safari-desktop", "dark", "toolbar", "242424" },  // no built-in palette: white dark-adapted
        { "safari-desktop", "dark", "blue", "0A84FF" },     // saturated: unchanged
        { "safari-desktop", "dark", "missing", "clear" },
        { "desktop-chrome", "dark", "tabs", "010203" },     // "darkPalette" lacks it, "paletteDark" has it
        { "desktop-chrome", "dark", "address", "070809" },  // "darkPalette" first
        { "desktop-chrome", "light", "address", "clear" }, // dark palettes only in dark appearance
    };
    // For each case, builds a window with that browser and theme and compares the palette colour
    // for the key, using the file's hex form.
    for (const Case& c : cases) {
        auto native = nativeWindow(descriptor, { .browser = c.browser, .theme = c.theme });
        EXPECT_EQ(hex(native.paletteColor(c.key)), c.expected) << c.browser << " " << c.theme << " " << c.key;
    }

    // color() reads a three-element byte array, dark-adapts it in dark appearance (white becomes
    // 242424), and returns the given fallback for a short array or a hex string.
    auto light = nativeWindow(descriptor);
    auto dark = nativeWindow(descriptor, { .theme = "dark" });
    EXPECT_EQ(light.color(parse("[32, 33, 36]"), Color::clear()), Color::bytes(32, 33, 36));
    EXPECT_EQ(dark.color(parse("[255, 255, 255]"), Color::clear()), Color::hex("242424"));
    EXPECT_EQ(light.color(parse("[32, 33]"), Color::white()), Color::white());
    EXPECT_EQ(light.color(parse("\"202124\""), Color::white()), Color::white());
}

// Greys are inverted in dark appearance: a channel value v maps to 36/255 + (219/255)(1 − v).
// White gives 0x24 and black gives white. Saturated colours, and any colour in light appearance,
// pass through unchanged.
TEST(DesktopNativeResources, DarkAdaptationMapsGreysBetweenTheDarkWindowColours)
{
    struct Case {
        Color input;
        bool dark;
        Color expected;
    } cases[] = {
        { Color::white(), true, Color::hex("242424") },
        { Color::black(), true, Color::white() },
        { Color::rgb(0.04, 0.52, 1.0), true, Color::rgb(0.04, 0.52, 1.0) }, // saturated
        { Color::white(), false, Color::white() },
        { Color::black(), false, Color::black() },
        { Color::hex("808080"), true, Color::hex("919191") }, // 36 + 219 × 127 / 255
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(darkAdaptedColor(c.input, c.dark)), hex(c.expected)) << hex(c.input) << (c.dark ? " dark" : " light");
    // A light blue is pale enough to count as grey (its least channel is above 0.6); its
    // opacity is kept.
    Color paleBlue = darkAdaptedColor(Color::rgb(0.7, 0.8, 0.9, 0.5), true);
    // The test expects the grey level to come from 0.8 and the red and blue channels to come out
    // equal, so the pale blue becomes a grey.
    double t = 1 - 0.8;
    double low = double(0x24) / 255;
    EXPECT_NEAR(paleBlue.red, low + (1 - low) * t, 1e-9);
    EXPECT_NEAR(paleBlue.blue, paleBlue.red, 1e-9);
    EXPECT_EQ(paleBlue.alpha, 0.5);
}

// Chrome has four controls listed as having transparent backdrops; the Safari-family fixture's
// reload sits in the render tests on a white backdrop that Chrome drops. Firefox lists only
// tab-close. Edge and Safari list none.
TEST(DesktopNativeResources, TransparentBackdropControlsOfChromeAndFirefoxOnly)
{
    EXPECT_EQ(transparentBackdropControls("chrome"), (std::set<std::string, std::less<>> { "reload", "site-info", "profile-glyph", "tab-close" }));
    EXPECT_EQ(transparentBackdropControls("firefox"), (std::set<std::string, std::less<>> { "tab-close" }));
    EXPECT_TRUE(transparentBackdropControls("edge").empty());
    EXPECT_TRUE(transparentBackdropControls("safari").empty());
}
