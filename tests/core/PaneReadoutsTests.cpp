// The pane readout sentences, from hand-made resolved panes and probe metrics.

#include "core/readouts/PaneReadouts.h"
#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace lumora;
using lumora::test::parseJSON;

namespace {

// Wraps a hand-written resolved document with the device name "Phone", the browser name "Mobile"
// and a default JSON as the last argument.
ResolvedPane resolvedFrom(std::string_view text)
{
    return ResolvedPane(parseJSON(text), "Phone", "Mobile", JSON());
}

// The document holds only "safeArea", built from Insets in top, right, bottom, left order.
ResolvedPane withSafeArea(double top, double right, double bottom, double left)
{
    return ResolvedPane(JSON { { "safeArea", Insets(top, right, bottom, left).toJSON() } }, "Phone", "Mobile", JSON());
}

// Both viewports are 402 wide, so only their heights differ between cases.
ResolvedPane withViewports(double currentHeight, double layoutHeight)
{
    return ResolvedPane(JSON { { "viewport", JSON { { "current", JSON { { "w", 402 }, { "h", currentHeight } } },
                                                 { "layout", JSON { { "w", 402 }, { "h", layoutHeight } } } } } },
        "Phone", "Mobile", JSON());
}

// NaN cannot be written in JSON text, so tests insert it into parsed metrics with with().
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

}

TEST(PaneReadouts, SafeAreaSentences)
{
    const std::string emulated = "Safe-area env() emulated (T/R/B/L 47/0/34/0 px) except in ";
    const std::string unsupported = "Safe-area env() unsupported · expected T/R/B/L 47/0/34/0 px. Page receives WebKitGTK insets.";
    struct Case {
        const char* metrics;
        std::optional<std::string> sentence;
    } cases[] = {
        { R"({"safe":[47,0,34,0]})", std::nullopt },
        { R"({"safe":[47,0,34.04,0],"envUnreadable":0,"envUnemulated":0})", std::nullopt },
        { R"({"safe":[47,0,34,0],"envUnreadable":1})", emulated + "1 cross-origin stylesheet; those rules see 0." },
        { R"({"safe":[47,0,34,0],"envUnreadable":2,"envUnemulated":3})",
            emulated + "2 cross-origin stylesheets and 3 CSS rules or inline styles left as written; those rules see 0." },
        { R"({"safe":[47,0,34,0],"envUnemulated":1.9})", emulated + "1 CSS rule or inline style left as written; those rules see 0." },
        { R"({"safe":[47,0,34,0],"envUnreadable":5000})", emulated + "999 cross-origin stylesheets; those rules see 0." },
        { R"({"safe":[47,0,34,0],"envUnreadable":-4,"envUnemulated":"7"})", std::nullopt },
        { R"({"safe":[47,0,33.9,0]})", unsupported },
        { R"({"safe":[47,0,34]})", unsupported },
        { R"({"safe":[47,0,34,0,0]})", unsupported },
        { R"({"safe":[47,0,"34",0]})", unsupported },
        { R"({})", unsupported },
    };
    // The page's "safe" array must hold exactly four numbers near the pane's insets, or the
    // unsupported sentence is given. 34.04 is accepted, but 33.9, a short or long array, a string
    // entry or no array are not. When the insets match, the counts decide the rest. envUnreadable
    // and envUnemulated are truncated (1.9 counts 1) and capped at 999. Negative or string counts
    // count nothing, and the wording switches between singular and plural.
    for (auto& c : cases)
        EXPECT_EQ(safeAreaReadout(withSafeArea(47, 0, 34, 0), parseJSON(c.metrics)), c.sentence) << c.metrics;

    // A pane without insets never has a safe-area readout, whatever the page reports.
    EXPECT_EQ(safeAreaReadout(withSafeArea(0, 0, 0, 0), parseJSON(R"({"safe":[47,0,34,0]})")), std::nullopt);
    // Fractional insets are written as "%g" writes them.
    EXPECT_EQ(safeAreaReadout(withSafeArea(20.5, 0, 0.125, 0), JSON::emptyObject()),
        "Safe-area env() unsupported · expected T/R/B/L 20.5/0/0.125/0 px. Page receives WebKitGTK insets.");
    // A count the page could only report as NaN counts 0.
    JSON metrics = parseJSON(R"({"safe":[47,0,34,0]})").with("envUnreadable", notANumber);
    EXPECT_EQ(safeAreaReadout(withSafeArea(47, 0, 34, 0), metrics), std::nullopt);
}

TEST(PaneReadouts, CrossOriginStylesheetSentences)
{
    const std::string subject = "Cross-origin stylesheet not emulated · ";
    struct Case {
        const char* metrics;
        std::optional<std::string> sentence;
    } cases[] = {
        { R"({})", std::nullopt },
        { R"({"unreadableSheets":[]})", std::nullopt },
        { R"({"unreadableSheets":{"url":"x"}})", std::nullopt },
        { R"({"unreadableSheets":[{"url":"http://127.0.0.1:9/a.css","uses":["vh","prefers-color-scheme"],"read":true}]})",
            subject + "http://127.0.0.1:9/a.css leaves its vh units and prefers-color-scheme media as written." },
        { R"({"unreadableSheets":[{"url":"http://h/b.css","uses":["env","svh","vh","dvh"]}]})",
            subject + "http://h/b.css leaves its safe-area env() and vh, svh and dvh units as written." },
        { R"({"unreadableSheets":[{"url":"http://h/c.css","uses":["prefers-color-scheme"],"read":false}]})",
            subject + "http://h/c.css could not be read, so its rules are left as written." },
        // Nothing the pane emulates, unknown uses and sheets without an address say nothing.
        { R"({"unreadableSheets":[{"url":"http://h/d.css","uses":[]},{"url":"http://h/e.css","uses":["cm",3]},{"uses":["vh"]},{"url":"","uses":["vh"]}]})",
            std::nullopt },
        { R"({"unreadableSheets":[{"url":"http://h/1.css","uses":["vh"]},{"url":"http://h/2.css","uses":["env"]}]})",
            subject + "http://h/1.css leaves its vh units as written.\n" + subject + "http://h/2.css leaves its safe-area env() as written." },
    };
    // A non-array unreadableSheets says nothing. Uses are reordered, so env, svh, vh, dvh reads as
    // "safe-area env() and vh, svh and dvh units". A false "read" replaces the uses with "could
    // not be read". Sheets are joined by newlines.
    for (auto& c : cases)
        EXPECT_EQ(crossOriginStylesheetReadout(parseJSON(c.metrics)), c.sentence) << c.metrics;

    // Beyond three sheets the rest are counted; a long address is cut short.
    JSON::Array sheets;
    for (int i = 0; i < 5; ++i)
        sheets.push_back(JSON { { "url", "http://h/" + std::to_string(i) + ".css" }, { "uses", JSON::array({ "lvh" }) } });
    auto many = crossOriginStylesheetReadout(JSON { { "unreadableSheets", JSON(sheets) } });
    ASSERT_TRUE(many.has_value());
    // Five sheets give three sheet lines plus one summary line, hence three newlines, and the
    // summary counts the remaining 2.
    EXPECT_EQ(std::count(many->begin(), many->end(), '\n'), 3) << *many;
    EXPECT_TRUE(many->ends_with("\nCross-origin stylesheets not emulated · 2 more left as written.")) << *many;
    JSON longSheet { { "url", "data:text/css," + std::string(400, 'a') }, { "uses", JSON::array({ "vh" }) } };
    auto cut = crossOriginStylesheetReadout(JSON { { "unreadableSheets", JSON::array({ longSheet }) } });
    ASSERT_TRUE(cut.has_value());
    // The 400-character data URL is shortened with an ellipsis before " leaves", keeping the whole
    // sentence under 250 bytes.
    EXPECT_LT(cut->size(), 250u) << *cut;
    EXPECT_NE(cut->find("aaa… leaves its vh units as written."), std::string::npos) << *cut;
}

TEST(PaneReadouts, ShortNumbersReadLikePrintfG)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = { { 47, "47" }, { 0, "0" }, { 20.5, "20.5" }, { 0.0001, "0.0001" }, { 0.00001, "1e-05" },
        { 123456, "123456" }, { 1234567, "1.23457e+06" }, { 1.0000001, "1" }, { -3.25, "-3.25" } };
    // As with %g, values keep six significant digits and switch to exponent form below 1e-4 or
    // from 1e6. So 1234567 becomes 1.23457e+06 and 1.0000001 becomes 1.
    for (auto& c : cases)
        EXPECT_EQ(shortNumberText(c.value), c.text) << c.value;
}

TEST(PaneReadouts, KeyboardViewportIsUnsupportedWhenOnlyTheVisualViewportResizes)
{
    struct Case {
        const char* keyboard;
        bool sentence;
    } cases[] = {
        { R"({"open":true,"resize":"resizes-visual"})", true },
        { R"({"open":true,"resize":"resizes-content"})", false },
        { R"({"open":false,"resize":"resizes-visual"})", false },
        { R"({"open":"true","resize":"resizes-visual"})", false },
        { R"({"resize":"resizes-visual"})", false },
    };
    // The sentence appears only when "open" is the boolean true and the resize mode is
    // "resizes-visual". The string "true" or a missing "open" gives nothing. clientHeight is the
    // same in every case.
    for (auto& c : cases) {
        ResolvedPane resolved(JSON { { "keyboard", parseJSON(c.keyboard) } }, "Phone", "Mobile", JSON());
        auto sentence = keyboardReadout(resolved, parseJSON(R"({"clientHeight":300})"));
        EXPECT_EQ(sentence, c.sentence ? std::optional<std::string>("Keyboard viewport unsupported · not available in WebKitGTK")
                                       : std::nullopt)
            << c.keyboard;
    }
}

TEST(PaneReadouts, ToolbarCollapseComparesTheLayoutViewportInWholePixels)
{
    struct Case {
        double current, layout;
        JSON clientHeight;
        std::optional<std::string> sentence;
    } cases[] = {
        { 748, 716, 748, "Toolbar collapse unsupported · layout 748 px (expected 716 px)" },
        { 748, 716, 716.5, std::nullopt },
        { 748, 664, 662.4, "Toolbar collapse unsupported · layout 662 px (expected 664 px)" },
        { 748, 664, 663.5, std::nullopt },
        { 748, 664, 665.5, "Toolbar collapse unsupported · layout 666 px (expected 664 px)" },
        { 716.5, 716, 748, std::nullopt }, // the page is not taller than its layout viewport
        { 716, 716, 748, std::nullopt },
        { 748, 716, JSON(), std::nullopt },
        { 748, 716, "748", std::nullopt },
        { 748, 716, notANumber, std::nullopt },
        { 748, 716, 1e300, std::nullopt }, // no whole number to write
    };
    // Half-pixel differences such as 716.5 against 716, or 663.5 against 664, pass. 662.4 and
    // 665.5 are reported and written as 662 and 666. A missing, non-numeric, NaN or too large
    // clientHeight says nothing.
    for (auto& c : cases) {
        // The case with a default JSON has no clientHeight member at all, rather than a null one.
        JSON metrics = c.clientHeight.exists() ? JSON { { "clientHeight", c.clientHeight } } : JSON::emptyObject();
        EXPECT_EQ(toolbarCollapseReadout(withViewports(c.current, c.layout), metrics), c.sentence)
            << c.current << " " << c.layout << " " << c.clientHeight.encode();
    }
}

TEST(PaneReadouts, AddressEditingOnAndroidBrowsers)
{
    const std::string sentence
        = "Address editing not simulated · tapping the address bar opens no editing screen. Use the board address bar.";
    // The sentence follows a behaviour platform of android, and also, with no behaviour, the
    // browser id chrome-android. An iOS pane gets none.
    EXPECT_EQ(addressEditingReadout(resolvedFrom(R"({"behaviour":{"platform":"android"},"selection":{"browser":"x"}})")), sentence);
    EXPECT_EQ(addressEditingReadout(resolvedFrom(R"({"selection":{"browser":"chrome-android"}})")), sentence);
    EXPECT_EQ(addressEditingReadout(resolvedFrom(R"({"behaviour":{"platform":"ios"},"selection":{"browser":"safari-ios"}})")),
        std::nullopt);
}

TEST(PaneReadouts, KeyboardInferenceNamesItsBasis)
{
    struct Case {
        const char* document;
        std::optional<std::string> sentence;
    } cases[] = {
        { R"({"keyboard":{"open":true,"measurementStatus":"inferred","source":{"inferred":true}},"selection":{"layout":"separate"}})",
            "Software keyboard inferred · calculated from this iPad's Compact four-tab measurement; no native capture in the "
            "Default tab context (medium confidence)." },
        { R"({"keyboard":{"open":true,"measurementStatus":"inferred","source":{"inferred":true}},"selection":{"layout":"compact"}})",
            "Software keyboard inferred · from this iPad's Compact four-tab measurement; no native capture in the Default tab "
            "context (medium confidence)." },
        { R"({"keyboard":{"open":true,"measurementStatus":"inferred","source":{"kind":"seed"}}})",
            "Software keyboard preview inferred from this iPad's Compact geometry." },
        { R"({"keyboard":{"open":true,"measurementStatus":"measured","source":{"inferred":true}}})", std::nullopt },
        { R"({"keyboard":{"open":false,"measurementStatus":"inferred","source":{"inferred":true}}})", std::nullopt },
    };
    // Only an open keyboard whose measurementStatus is "inferred" gets a sentence. source.inferred
    // gives the measurement sentence, prefixed by "calculated" for the separate layout, and a seed
    // source gives the preview sentence.
    for (auto& c : cases)
        EXPECT_EQ(keyboardInferenceReadout(resolvedFrom(c.document)), c.sentence) << c.document;
}
