// The readout items of a pane against page metrics, on hand-made resolved panes, and the
// locale-bound number format they are written in.

#include "core/readouts/Readouts.h"
#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lumora;
using lumora::test::parseJSON;

namespace {

// One shared en_US formatter, so the expected strings use a comma for grouping whatever locale the
// test machine runs in.
const ReadoutNumberFormat& english()
{
    static const ReadoutNumberFormat format("en_US");
    return format;
}

// A phone whose page is 390 × 844 with the toolbars expanded (large 390 × 876).
JSON phoneDocument()
{
    // The 32 px gap between the small and large heights marks expanded toolbars; vh and lvh follow
    // the large height, and svh and dvh the small one.
    return parseJSON(R"({
        "screen": {"w": 390, "h": 844, "dpr": 3},
        "safeArea": {"top": 47, "right": 0, "bottom": 34, "left": 0},
        "selection": {"orientation": "portrait", "device": "phone", "browser": "mob"},
        "viewport": {"small": {"w": 390, "h": 844}, "large": {"w": 390, "h": 876}, "current": {"w": 390, "h": 844},
                     "layout": {"w": 390, "h": 844}, "visual": {"h": 844},
                     "cssUnits": {"vh": 876, "svh": 844, "lvh": 876, "dvh": 844}}})");
}

// The full-size metrics of that phone, as a page in it would report them.
JSON phoneMetrics()
{
    // Each value matches the document, with safe in the order top, right, bottom, left as in
    // safeArea, so every comparison agrees.
    return parseJSON(R"({"width": 390, "height": 844, "clientWidth": 390, "clientHeight": 844, "visualWidth": 390,
        "visual": 844, "vh": 876, "svh": 844, "lvh": 876, "dvh": 844, "dpr": 3, "safe": [47, 0, 34, 0],
        "dark": false, "ua": "UA"})");
}

Pane phonePane(std::string browser = "mob")
{
    // The default browser id matches the document's selection; other ids exercise the desktop
    // scroll bar rule.
    return Pane("phone", "default", "17", std::move(browser), "1", "l");
}

ReadoutItem item(const std::vector<ReadoutItem>& items, int number)
{
    // Looks an item up by its number, not its position; a missing one records a failure and
    // returns an empty item so the rest of the test still runs.
    for (auto& entry : items) {
        if (entry.item == number)
            return entry;
    }
    ADD_FAILURE() << "no item " << number;
    return {};
}

std::vector<ReadoutItem> readouts(const JSON& metrics, const Pane& pane = phonePane(), JSON document = phoneDocument(),
    std::optional<double> layoutWidth = std::nullopt)
{
    // Wraps the document as a ResolvedPane with a null fourth argument and builds the items with
    // the shared formatter; layoutWidth is passed through as given.
    return Readouts(metrics, pane, ResolvedPane(document, "Phone", "Mobile", JSON()), layoutWidth, english()).items();
}

}

TEST(Readouts, MatchingMetricsShowNoMismatch)
{
    auto items = readouts(phoneMetrics());
    ASSERT_EQ(items.size(), 13u); // no density sample for this device
    // Items 2 to 10 are the compared values, and item 14 is the user agent text.
    for (int number = 2; number <= 10; ++number)
        EXPECT_FALSE(item(items, number).differs) << number;
    ReadoutItem inner = item(items, 2);
    EXPECT_EQ(inner.label, "innerWidth × innerHeight");
    EXPECT_EQ(inner.measured, "390 × 844");
    EXPECT_EQ(inner.expected, "Expected 390 × 844");
    EXPECT_EQ(inner.note, std::nullopt);
    EXPECT_EQ(item(items, 9).measured, "47 × 0 × 34 × 0");
    EXPECT_EQ(item(items, 9).note, "not settable on WebKitGTK"); // always
    EXPECT_EQ(item(items, 10).note, "host display");             // always
    EXPECT_EQ(item(items, 14).text, "UA: UA");
}

TEST(Readouts, AbsentValuesAreSkippedAndDiffer)
{
    struct Case {
        const char* metrics;
        int item;
        const char* measured;
    } cases[] = {
        { R"({"width": 390})", 2, "390" },
        { R"({"width": "390", "height": 844})", 2, "844" },
        { R"({})", 3, "Waiting…" },
        { R"({"safe": [47, 0, "34", 0]})", 9, "Waiting…" }, // only a whole list of numbers counts
        { R"({"safe": 47})", 9, "Waiting…" },
        { R"({"dpr": null})", 10, "Waiting…" },
    };
    // A partial value shows only the numbers it has: width alone shows 390, and a string width is
    // skipped, leaving the height. Nothing usable shows Waiting…, and each of these cases counts
    // as differing.
    for (auto& c : cases) {
        ReadoutItem line = item(readouts(parseJSON(c.metrics)), c.item);
        EXPECT_EQ(line.measured, c.measured) << c.metrics;
        EXPECT_TRUE(line.differs) << c.metrics;
    }
}

TEST(Readouts, ValuesDifferBeyondOneHundredthOfAPixel)
{
    struct Case {
        double height;
        bool differs;
    } cases[] = { { 844.005, false }, { 843.99, false }, { 844.02, true }, { 843.98, true } };
    // Values within about a hundredth of a pixel count as equal: 844.005 and 843.99 match, while
    // 844.02 and 843.98 differ.
    for (auto& c : cases) {
        JSON metrics = phoneMetrics().with("clientHeight", c.height);
        EXPECT_EQ(item(readouts(metrics), 3).differs, c.differs) << c.height;
    }
}

TEST(Readouts, FractionalViewportIsRoundedForTheInnerSize)
{
    JSON fractional = phoneDocument().with("viewport", phoneDocument()["viewport"].with("current", JSON { { "w", 390 }, { "h", 844.5 } }));
    ReadoutItem line = item(readouts(phoneMetrics(), phonePane(), fractional), 2);
    // A current height of 844.5 is expected as 845, so a page reporting 844 differs and gets the
    // rounding note.
    EXPECT_EQ(line.expected, "Expected 390 × 845");
    EXPECT_TRUE(line.differs);
    EXPECT_EQ(line.note, "fractional viewport rounded down by WebKitGTK");

    // When the page does report the rounded-up height, there is no note.
    EXPECT_EQ(item(readouts(phoneMetrics().with("height", 845), phonePane(), fractional), 2).note, std::nullopt);
    // A whole current height never has the note, whatever the page reports.
    EXPECT_EQ(item(readouts(phoneMetrics().with("height", 800)), 2).note, std::nullopt);
}

TEST(Readouts, DesktopScrollBarIsAddedBackBeforeComparing)
{
    JSON desktop = parseJSON(R"({"screen": {"w": 1280, "h": 800, "dpr": 2},
        "viewport": {"small": {"w": 1280, "h": 700}, "large": {"w": 1280, "h": 700}, "current": {"w": 1280, "h": 700},
                     "layout": {"w": 1280, "h": 700}, "visual": {"h": 700}}})");
    struct Case {
        const char* browser;
        double width, scrollbar, visualWidth;
        const char* layoutLine;
        const char* visualLine;
        bool differs;
    } cases[] = {
        { "chrome-desktop", 1280, 15, 1265, "1,265 (scroll bar 15) × 700", "1,265 (scroll bar 15) × 700", false },
        { "chrome-desktop", 1280, 15, 1280, "1,265 (scroll bar 15) × 700", "1,280 × 700", false },
        { "chrome-desktop", 1280, 0, 1265, "1,265 × 700", "1,265 × 700", true },
        { "chrome-desktop", 1279, 15, 1265, "1,265 × 700", "1,265 × 700", true },
        { "chrome-mac", 1280, 15, 1265, "1,265 × 700", "1,265 × 700", true },
    };
    // For chrome-desktop only, a width equal to client width plus scroll bar (1265 + 15 = 1280)
    // shows the bar and adds it back, matching the expected 1280. A zero bar, a width that does
    // not add up (1279) or another browser compares 1265 with 1280 and differs. The visual line
    // follows the same rule, and a visual width of 1280 is shown as it is.
    for (auto& c : cases) {
        JSON metrics = JSON { { "width", c.width }, { "clientWidth", 1265 }, { "scrollbarWidth", c.scrollbar },
            { "clientHeight", 700 }, { "visualWidth", c.visualWidth }, { "visual", 700 } };
        auto items = readouts(metrics, phonePane(c.browser), desktop);
        EXPECT_EQ(item(items, 3).measured, c.layoutLine) << c.browser << " " << c.width << " " << c.scrollbar;
        EXPECT_EQ(item(items, 3).expected, "Expected 1,280 × 700");
        EXPECT_EQ(item(items, 3).differs, c.differs) << c.browser << " " << c.width << " " << c.scrollbar;
        EXPECT_EQ(item(items, 4).measured, c.visualLine) << c.browser << " " << c.visualWidth;
    }
}

TEST(Readouts, UnitNotesTellExpandedToolbarsFromOtherGaps)
{
    const std::string expanded = "not settable while expanded on WebKitGTK";
    const std::string native = "WebKitGTK CSS viewport differs from the native measurement";
    JSON flat = phoneDocument().with("viewport", phoneDocument()["viewport"].with("large", JSON { { "w", 390 }, { "h", 844 } }));
    struct Case {
        const char* unit;
        int item;
        double gap;
        bool largeTaller;
        std::optional<std::string> note;
    } cases[] = {
        { "vh", 5, -10, true, expanded },
        { "lvh", 7, -10, true, expanded },
        { "svh", 6, -10, true, native },
        { "dvh", 8, 10, true, native },
        { "vh", 5, -10, false, native },
        { "vh", 5, -0.01, true, std::nullopt },
        { "vh", 5, 0, true, std::nullopt },
    };
    // Each case moves one unit away from the document's prediction by the gap. A short vh or lvh
    // while the large height is taller gets the expanded-toolbar note; any other gap, vh with
    // equal heights included, gets the native-measurement note. A hundredth stays within
    // tolerance, and differs is true exactly when there is a note.
    for (auto& c : cases) {
        JSON document = c.largeTaller ? phoneDocument() : flat;
        double predicted = document["viewport"]["cssUnits"][c.unit].number();
        JSON metrics = phoneMetrics().with(c.unit, predicted + c.gap);
        ReadoutItem line = item(readouts(metrics, phonePane(), document), c.item);
        EXPECT_EQ(line.label, "100" + std::string(c.unit));
        EXPECT_EQ(line.note, c.note) << c.unit << " " << c.gap;
        EXPECT_EQ(line.differs, c.note.has_value()) << c.unit << " " << c.gap;
    }
}

TEST(Readouts, LayoutNoteAndKeyboardNote)
{
    // A collapsed toolbar leaves the page taller than its layout viewport, which the page did
    // not keep.
    JSON collapsed = phoneDocument().with("viewport", phoneDocument()["viewport"].with("current", JSON { { "w", 390 }, { "h", 876 } }));
    // Even with the page matching the collapsed height of 876, item 3 carries the parity note.
    EXPECT_EQ(item(readouts(phoneMetrics().with("clientHeight", 876), phonePane(), collapsed), 3).note,
        "WebKitGTK cannot keep the expanded layout viewport while growing innerHeight and the visual viewport with the "
        "measured CSS viewport units. Toolbar-collapse parity is unsupported in this preview.");
    // A clientHeight half a pixel off the expected 844 gives the shorter layout note instead; an
    // exact match gives none.
    EXPECT_EQ(item(readouts(phoneMetrics().with("clientHeight", 844.5)), 3).note,
        "not settable on WebKitGTK; layout size already applied");
    EXPECT_EQ(item(readouts(phoneMetrics()), 3).note, std::nullopt);

    Pane keyboard = phonePane();
    keyboard.keyboardOpen = true;
    // An open keyboard puts a fixed note on the visual viewport item even when every value
    // matches.
    EXPECT_EQ(item(readouts(phoneMetrics(), keyboard), 4).note, "not settable on WebKitGTK");
    EXPECT_EQ(item(readouts(phoneMetrics()), 4).note, std::nullopt);
}

TEST(Readouts, DevicePixelRatioSchemeAndLayoutWidth)
{
    // Item 10 sets the page's ratio against the screen ratio from the document.
    ReadoutItem ratio = item(readouts(phoneMetrics().with("dpr", 2)), 10);
    EXPECT_EQ(ratio.measured, "2");
    EXPECT_EQ(ratio.expected, "Expected 3");
    EXPECT_TRUE(ratio.differs);
    // No ratio in the catalogue screen: the expectation is 0.
    EXPECT_EQ(item(readouts(phoneMetrics(), phonePane(), phoneDocument().without("screen")), 10).expected, "Expected 0");

    struct Case {
        JSON dark;
        const char* theme;
        const char* scheme;
        bool differs;
    } cases[] = {
        { true, "dark", "dark", false },
        { true, "light", "dark", true },
        { false, "dark", "light", true },
        { JSON(), "dark", "light", true },
        { "true", "light", "light", false },
        { true, "system", "dark", false },
        { false, "system", "light", false },
    };
    // The scheme reads dark only for a boolean true, so a string or a missing value reads light;
    // it differs when it disagrees with the pane's theme, except that the system theme accepts
    // either.
    for (auto& c : cases) {
        Pane pane = phonePane();
        pane.theme = c.theme;
        JSON metrics = c.dark.exists() ? JSON { { "dark", c.dark } } : JSON::emptyObject();
        ReadoutItem line = item(readouts(metrics, pane), 12);
        EXPECT_EQ(line.label, "prefers-color-scheme");
        EXPECT_EQ(line.text, c.scheme) << c.dark.encode() << " " << c.theme;
        EXPECT_EQ(line.differs, c.differs) << c.dark.encode() << " " << c.theme;
    }

    // Item 13 writes the layout width with grouping and its fraction, or a dash when none is
    // given; item 14 shows Waiting… for a non-string user agent.
    EXPECT_EQ(item(readouts(phoneMetrics(), phonePane(), phoneDocument(), 1280.5), 13).text,
        "viewport meta: applied by Lumora (layout width 1,280.5)");
    EXPECT_EQ(item(readouts(phoneMetrics()), 13).text, "viewport meta: applied by Lumora (layout width —)");
    EXPECT_EQ(item(readouts(JSON::emptyObject().with("ua", 3)), 14).text, "UA: Waiting…");
}

TEST(ReadoutNumberFormat, LocaleDigitsGroupingAndTwoFractionDigits)
{
    struct Case {
        const char* locale;
        double value;
        const char* text;
    } cases[] = {
        { "en_US", 1280, "1,280" },
        { "en_US", 390, "390" },
        { "en_US", 2.625, "2.62" }, // the formatter's own tie rule: half to even
        { "en_US", 0.333333, "0.33" },
        { "en_US", -0.001, "0" }, // no sign on a zero
        { "de_DE", 1455.5, "1.455,5" },
        { "de_DE.UTF-8", 1455, "1.455" },
        { "fr_FR", 1280, "1\u202f280" },
        { "C", 1280, "1280" },
        { "C.UTF-8", 1234567.891, "1234567.89" },
        { "POSIX", 1280, "1280" },
        { "", 1280, "1280" },
    };
    // Each locale groups with its own separator, a narrow no-break space for fr_FR, and prints at
    // most two fraction digits without trailing zeros; an encoding suffix is ignored, and C, POSIX
    // and the empty name use no grouping.
    for (auto& c : cases)
        EXPECT_EQ(ReadoutNumberFormat(c.locale).format(c.value), c.text) << c.locale << " " << c.value;
    // C.UTF-8 maps to the en_US_POSIX locale name, and both the encoding and the modifier are
    // dropped from de_DE.
    EXPECT_EQ(ReadoutNumberFormat("C.UTF-8").localeName(), "en_US_POSIX");
    EXPECT_EQ(ReadoutNumberFormat("de_DE.UTF-8@euro").localeName(), "de_DE");
}

TEST(ReadoutNumberFormat, EnvironmentLocaleFollowsThePosixOrder)
{
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    } saved[] = { { "LC_ALL", {} }, { "LC_NUMERIC", {} }, { "LANG", {} } };
    // Saves the three variables so they can be put back at the end, since other tests read the
    // same environment.
    for (auto& variable : saved) {
        if (const char* value = std::getenv(variable.name))
            variable.value = value;
    }
    // Sets each variable to the given value, or unsets it when given nullptr.
    auto set = [](const char* all, const char* numeric, const char* lang) {
        for (auto [name, value] : { std::pair { "LC_ALL", all }, std::pair { "LC_NUMERIC", numeric }, std::pair { "LANG", lang } }) {
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
    };
    set("de_DE.UTF-8", "fr_FR", "en_GB");
    // A non-empty LC_ALL wins over the other two.
    EXPECT_EQ(ReadoutNumberFormat::environmentLocaleName(), "de_DE.UTF-8");
    set("", "fr_FR", "en_GB");
    // An empty LC_ALL is skipped, leaving LC_NUMERIC ahead of LANG.
    EXPECT_EQ(ReadoutNumberFormat::environmentLocaleName(), "fr_FR");
    set(nullptr, nullptr, "en_GB.UTF-8");
    EXPECT_EQ(ReadoutNumberFormat::environmentLocaleName(), "en_GB.UTF-8");
    set(nullptr, nullptr, nullptr);
    // With none of the three set, the name falls back to C.
    EXPECT_EQ(ReadoutNumberFormat::environmentLocaleName(), "C");
    // Restores the saved values and unsets those that were absent before.
    for (auto& variable : saved) {
        if (variable.value)
            ::setenv(variable.name, variable.value->c_str(), 1);
        else
            ::unsetenv(variable.name);
    }
}
