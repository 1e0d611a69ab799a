/*
 * Tests the text builders that feed emulation state into pages. PageBridge writes insets and
 * viewport units as a JSON argument, with numbers formatted by scriptNumber. It then places that
 * argument into an injected script and a guarded call, and builds orientation and color-scheme
 * scripts from quoted arguments. CaptureReadiness texts are checked for being built once with
 * every placeholder filled. occurrences counts matches of a marker, which shows both substitution
 * and duplication.
 */
#include "core/linking/PageBridge.h"
#include "core/scripts/CaptureReadiness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using lumora::CaptureReadiness;
using lumora::PageBridge;

namespace {

// Counts non-overlapping matches, because the search resumes after each match; for example, "aaaa"
// holds "aa" twice.
std::size_t occurrences(std::string_view text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

}

// Insets are written in the order top, right, bottom, left, with 0.0 for any side not given, and
// keys that are not sides are dropped. Units keep every key and are written sorted by key, so
// "dvh" precedes "lvh".
TEST(EmulationArgument, WritesInsetsInOrderAndUnitsSorted)
{
    EXPECT_EQ(PageBridge::emulationArgument({ { "top", 47 }, { "bottom", 34 } }, { { "svh", 664 }, { "vh", 750 } }),
        R"({"insets":{"top":47.0,"right":0.0,"bottom":34.0,"left":0.0},"units":{"svh":664.0,"vh":750.0}})");
    EXPECT_EQ(PageBridge::emulationArgument({}, {}), R"({"insets":{"top":0.0,"right":0.0,"bottom":0.0,"left":0.0},"units":{}})");
    // Keys other than the four sides are not written; unit keys are written whatever they are.
    EXPECT_EQ(PageBridge::emulationArgument({ { "left", 20.5 }, { "middle", 9 } }, { { "lvh", 844 }, { "dvh", 0.1 } }),
        R"({"insets":{"top":0.0,"right":0.0,"bottom":0.0,"left":20.5},"units":{"dvh":0.1,"lvh":844.0}})");
}

// Each number is written in the shortest form that reads back to the same double. Integral values
// get ".0", and large or tiny values use exponent form such as "1e+21". NaN and infinity become
// "0.0", so the script never receives a non-numeric literal.
TEST(EmulationArgument, NumbersInShortestRoundTripForm)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        { 47, "47.0" },
        { 0.1, "0.1" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { -0.0, "-0.0" },
        { -12.25, "-12.25" },
        { 1e21, "1e+21" },
        { 1e-7, "1e-07" },
        { std::numeric_limits<double>::quiet_NaN(), "0.0" },
        { std::numeric_limits<double>::infinity(), "0.0" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PageBridge::scriptNumber(c.value), c.text) << c.value;
        // Every text reads back as a number in a script.
        EXPECT_TRUE(std::isfinite(std::strtod(c.text, nullptr)));
    }
}

// The full argument appears twice in the script and the placeholder is gone. The call tests for
// the function with && before calling it, so a page without the script raises no error.
TEST(EmulationScripts, ArgumentWrittenTwiceAndCallGuarded)
{
    PageBridge::Values insets { { "top", 47 } };
    PageBridge::Values units { { "vh", 750 } };
    std::string argument = PageBridge::emulationArgument(insets, units);
    std::string script = PageBridge::emulationScript(insets, units);
    EXPECT_EQ(occurrences(script, argument), 2u);
    EXPECT_EQ(occurrences(script, "LUMORA_EMULATION_ARGUMENT"), 0u);
    EXPECT_EQ(PageBridge::emulationCall(insets, units), "window.__lmApplyEmulation&&window.__lmApplyEmulation(" + argument + ")");
}

TEST(OrientationScript, OpensWithTypeAndAngle)
{
    EXPECT_TRUE(PageBridge::orientationScript("landscape-primary", 90).starts_with(
        "(()=>{let type=\"landscape-primary\",angle=90;const o=screen.orientation;"));
    EXPECT_TRUE(PageBridge::orientationScript("a\"b\\c\n", 0).starts_with(R"((()=>{let type="a\"b\\c\u000a",angle=0;const o=)"));
    EXPECT_TRUE(PageBridge::orientationScript("x", 0).ends_with("})();\n"));
}

// Only "dark" and "light" pass through, "system" becomes null, and any other theme, such as
// "sepia", falls back to "light".
TEST(ColorSchemeScripts, ThemeToScheme)
{
    EXPECT_EQ(PageBridge::colorSchemeCall("dark"), "window.__lmSetColorScheme&&window.__lmSetColorScheme(\"dark\")");
    EXPECT_EQ(PageBridge::colorSchemeCall("light"), "window.__lmSetColorScheme&&window.__lmSetColorScheme(\"light\")");
    EXPECT_EQ(PageBridge::colorSchemeCall("system"), "window.__lmSetColorScheme&&window.__lmSetColorScheme(null)");
    EXPECT_EQ(PageBridge::colorSchemeCall("sepia"), "window.__lmSetColorScheme&&window.__lmSetColorScheme(\"light\")");
    std::string script = PageBridge::colorSchemeScript("dark");
    EXPECT_EQ(occurrences(script, "const requested = \"dark\";"), 1u);
    EXPECT_EQ(occurrences(script, "LUMORA_COLOR_SCHEME"), 0u);
}

TEST(CaptureReadinessTexts, AssembledOnceFromTheirTemplates)
{
    // Equal data pointers show that each call returns the same stored text, not a rebuilt copy.
    EXPECT_EQ(CaptureReadiness::bootstrap().data(), CaptureReadiness::bootstrap().data());
    EXPECT_EQ(CaptureReadiness::status().data(), CaptureReadiness::status().data());
    EXPECT_EQ(occurrences(CaptureReadiness::bootstrap(), "const instrument = true;"), 1u);
    EXPECT_EQ(occurrences(CaptureReadiness::passiveBootstrap(), "const instrument = false;"), 1u);
    for (auto text : { CaptureReadiness::bootstrap(), CaptureReadiness::passiveBootstrap(), CaptureReadiness::status() }) {
        EXPECT_EQ(occurrences(text, "INSTRUMENT_WORK"), 0u);
        EXPECT_EQ(occurrences(text, "CONTENT"), 0u);
    }
    // The status script holds the content text exactly once.
    EXPECT_EQ(occurrences(CaptureReadiness::status(), CaptureReadiness::content()), 1u);
}
