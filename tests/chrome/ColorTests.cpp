/*
 * Checks how `Color` reads six-digit hex literals and how the capture reads CSS `rgb()`/`rgba()`
 * text. It also checks which ink `contrastingInk` picks for a background, and that non-finite
 * components leave a Cairo context usable. Both parsing tables live in helpers so a second test
 * can rerun them under a German process locale, where the decimal separator is a comma. That shows
 * the parsing does not follow the locale.
 */
#include "chrome/kit/Color.h"
#include "tests/chrome/Raster.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <optional>
#include <string>

using lumora::Color;
using lumora::contrastingInk;
namespace NativeChromeCapture = lumora::NativeChromeCapture;

namespace {

// Every case, accepted or not, expects alpha 1, so refused text reads as opaque black. For
// "FF1C1C1E" only the low 24 bits count, giving 28, 28, 30. "1E" reads as 0x00001E, which is blue
// 30.
void expectHexTable()
{
    struct Case {
        std::string text;
        int red, green, blue;
    } cases[] = {
        { "1C1C1E", 28, 28, 30 },
        { "1c1c1e", 28, 28, 30 },
        { "0A84FF", 10, 132, 255 },
        { "+1C1C1E", 28, 28, 30 },
        { "FF1C1C1E", 28, 28, 30 },   // only the last six digits count
        { "1E", 0, 0, 30 },           // short literals read as padded with zeros
        { "FFFFFFFFFFFFFFFF", 255, 255, 255 },
        { "#1C1C1E", 0, 0, 0 },
        { " 1C1C1E", 0, 0, 0 },
        { "1C1C1E ", 0, 0, 0 },
        { "0x1C1C1E", 0, 0, 0 },
        { "", 0, 0, 0 },
        { "+", 0, 0, 0 },
        { "-1", 0, 0, 0 },
        { "GGGGGG", 0, 0, 0 },
        { "FFFFFFFFFFFFFFFFF", 0, 0, 0 }, // seventeen digits overflow 64 bits
    };
    for (const auto& c : cases) {
        Color color = Color::hex(c.text);
        EXPECT_EQ(color, Color::bytes(c.red, c.green, c.blue)) << "'" << c.text << "'";
        EXPECT_EQ(color.alpha, 1) << c.text;
    }
}

// Components that cannot be read as numbers ("x", "50%", "none", "nan", empty) are dropped rather
// than refusing the text. The first three remaining give the channels and a fourth gives alpha, so
// "rgb(1, 2, nan, 4)" gives blue 4. Fewer than three remaining gives nullopt.
void expectCSSTable()
{
    struct Case {
        std::string text;
        // `std::nullopt` marks text the parser must refuse as a whole.
        std::optional<Color> expected;
    } cases[] = {
        { "rgb(255, 0, 0)", Color::bytes(255, 0, 0) },
        { "rgba(0, 0, 0, 0)", Color::bytes(0, 0, 0, 0) },
        { "rgba(10,20,30,0.5)", Color::bytes(10, 20, 30, 0.5) },
        { "rgba(1, 2, 3, 0.5, 9)", Color::bytes(1, 2, 3, 0.5) },
        { "rgb(1, x, 2, 3)", Color::bytes(1, 2, 3) },       // the unreadable piece is skipped
        { "rgb(300, 0, 0)", Color::bytes(300, 0, 0) },      // not clamped
        { "rgb(12.5, 1e2, -4)", Color::bytes(12.5, 100, -4) },
        { "rgb(\t1 , +2,3\t)", Color::bytes(1, 2, 3) },
        { "rgb(1,,2,,3)", Color::bytes(1, 2, 3) },
        { "rgb(1, 50%, 2, none, 3)", Color::bytes(1, 2, 3) },
        { "rgb(\u00A01, 2, 3)", Color::bytes(1, 2, 3) },     // a no-break space is white space too
        { "rgb(1, 2)", std::nullopt },
        { "rgb(10 20 30)", std::nullopt },
        { "RGB(1, 2, 3)", std::nullopt },
        { "#1C1C1E", std::nullopt },
        { "transparent", std::nullopt },
        { "", std::nullopt },
        { "rgb(1, 2, 3)\n", std::nullopt },                  // "3\n" is not a number
        { "rgb(1, 2, 0x3)", std::nullopt },
        { "rgb(1, 2, inf)", std::nullopt },                  // never a non-finite component
        { "rgb(1, 2, nan, 4)", Color::bytes(1, 2, 4) },
        { "rgb(1, 2, 1e999)", std::nullopt },
    };
    // Comparing the optionals directly also checks whether the text was accepted at all, not only
    // the channel values.
    for (const auto& c : cases)
        EXPECT_EQ(NativeChromeCapture::color(c.text), c.expected) << "'" << c.text << "'";
}

}

TEST(ColorHex, ReadsSixDigitLiteralsAndFallsBackToBlack)
{
    expectHexTable();
}

TEST(ColorCSS, ReadsFunctionalNotation)
{
    expectCSSTable();
}

TEST(ColorParsing, IgnoresTheProcessLocale)
{
    // The name is copied into a `std::string` because the pointer `setlocale` returns may be
    // overwritten by the next `setlocale` call.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    // The C++ global locale is switched as well as the C locale, so parsing through either one
    // would show a locale effect.
    std::locale previousGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    expectHexTable();
    expectCSSTable();
    // Both locales are restored, in reverse order, so later tests in the process run under the
    // original settings. A failing `EXPECT` does not stop the test before this point.
    std::locale::global(previousGlobal);
    std::setlocale(LC_ALL, previous.c_str());
}

// Black ink is chosen when relative luminance is above 0.5, otherwise white. BBBBBB (0.4969) and
// BCBCBC (0.5029) sit on either side of that switch. `clear()` gives white and transparent white
// gives black, so alpha plays no part. Out-of-range bytes (300) still give black.
TEST(ContrastingInk, SwitchesAtRelativeLuminanceOneHalf)
{
    struct Case {
        Color background;
        Color ink;
    } cases[] = {
        { Color::white(), Color::black() },
        { Color::hex("F7F7F7"), Color::black() },
        { Color::hex("E8EAED"), Color::black() },
        { Color::hex("00FF00"), Color::black() }, // L 0.7152
        { Color::hex("FFFF00"), Color::black() },
        { Color::hex("00FFFF"), Color::black() },
        { Color::hex("BCBCBC"), Color::black() }, // L 0.5029
        { Color::black(), Color::white() },
        { Color::hex("1C1C1E"), Color::white() },
        { Color::hex("808080"), Color::white() },
        { Color::hex("FF0000"), Color::white() }, // L 0.2126
        { Color::hex("0000FF"), Color::white() },
        { Color::hex("0A84FF"), Color::white() },
        { Color::hex("FF9500"), Color::white() },
        { Color::hex("BBBBBB"), Color::white() }, // L 0.4969: the middle of the bytes is not the switch
        { Color::clear(), Color::white() },       // judged by colour alone
        { Color::white().opacity(0), Color::black() },
        { Color::bytes(300, 300, 300), Color::black() },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(contrastingInk(c.background), c.ink)
            << c.background.red << " " << c.background.green << " " << c.background.blue;
    }
    // These checks pin the luminance values the comments in the table rely on, so a change to the
    // formula fails here and not only in the ink cases.
    EXPECT_NEAR(Color::hex("BBBBBB").luminance(), 0.4969, 1e-4);
    EXPECT_NEAR(Color::hex("BCBCBC").luminance(), 0.5029, 1e-4);
}

TEST(ColorSource, NonFiniteComponentsNeverBreakTheContext)
{
    // A 4×4 ARGB surface is enough, since only the context's state after painting is checked.
    auto surface = lumora::test::makeSurface(4, 4, CAIRO_FORMAT_ARGB32);
    bool healthy = lumora::test::paint(surface.get(), [](cairo_t* cr) {
        // NaN red and infinite blue are passed straight to `setSource`. The helper's result
        // reports whether the context is still healthy after `cairo_paint`.
        Color { std::nan(""), 1, std::numeric_limits<double>::infinity(), 1 }.setSource(cr);
        cairo_paint(cr);
    });
    EXPECT_TRUE(healthy);
}
