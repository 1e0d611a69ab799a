/*
 * Tests PageBridge's reading of a viewport meta content string: which interactive-widget value
 * applies, and what width a mobile page lays out at. Both parsers take an optional content string,
 * where nullopt means there is no meta tag, and they split it into key=value pieces the same way.
 */
#include "core/linking/PageBridge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using lumora::PageBridge;

// Pieces are split on commas and semicolons, and empty pieces are skipped. Whitespace, including
// newlines and tabs, is trimmed around the key, the "=" and the value, and case is folded to
// lowercase. The first piece whose value is one of the three accepted names wins, and unknown
// values are passed over. Only the first "=" separates the key, so "==" leaves "=" in the value.
TEST(InteractiveWidget, ReadsTheFirstValidPiece)
{
    struct Case {
        std::optional<std::string> meta;
        std::optional<std::string> expected;
    } cases[] = {
        { std::nullopt, std::nullopt },
        { "", std::nullopt },
        { "width=device-width, interactive-widget=resizes-content", "resizes-content" },
        { "width=device-width;interactive-widget=overlays-content", "overlays-content" },
        { "INTERACTIVE-WIDGET=RESIZES-VISUAL", "resizes-visual" },
        { "interactive-widget=resizes-everything", std::nullopt },
        { "interactive-widget=bogus, interactive-widget=resizes-visual", "resizes-visual" },
        { " interactive-widget = resizes-content ", "resizes-content" },
        { "\n\tinteractive-widget\n=\nresizes-content\n", "resizes-content" },
        { "=interactive-widget=resizes-visual", "resizes-visual" }, // a leading "=" is lost
        { "interactive-widget==resizes-visual", std::nullopt },     // the value keeps the second "="
        { "interactive-widget", std::nullopt },
        { "interactive-widget=", std::nullopt },
        { ",,;;interactive-widget=resizes-visual,,", "resizes-visual" },
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> meta;
        if (c.meta)
            meta = *c.meta;
        EXPECT_EQ(PageBridge::interactiveWidget(meta), c.expected) << (c.meta ? *c.meta : "(none)");
    }
}

// With a device width of 390 and a fallback of 980, "device-width" gives 390. A positive finite
// number read in C style (sign, hexadecimal or exponent forms) gives itself, and anything else,
// including "980px", gives the fallback. The last width piece wins and overrides initial-scale.
// Only when there is no width does initial-scale equal to one give the device width.
TEST(MobileLayoutWidth, FollowsWidthThenInitialScale)
{
    struct Case {
        std::optional<std::string> meta;
        double expected;
    } cases[] = {
        { std::nullopt, 980 },
        { "", 980 },
        { "width=device-width", 390 },
        { "WIDTH=DEVICE-WIDTH", 390 },
        { "width=980", 980 },
        { "width=600.5", 600.5 },
        { "width=+600", 600 },
        { "width=0x1p9", 512 },
        { "width=1e3", 1000 },
        { "width=980px", 980 },  // the fallback, which happens to be 980 here
        { "width=0", 980 },
        { "width=-5", 980 },
        { "width=inf", 980 },
        { "width=nan", 980 },
        { "width=", 980 },
        { "initial-scale=1.0", 390 },
        { "initial-scale=1", 390 },
        { "initial-scale=0.5", 980 },
        { "initial-scale=one", 980 },
        { "width=600, initial-scale=1", 600 },
        { "width=300, width=device-width", 390 },
        { "width=device-width, width=300", 300 },
        { "width = 640 ; initial-scale = 1", 640 },
        { "width=bogus, initial-scale=1", 980 }, // a width that does not read gives the fallback
        { "height=500", 980 },
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> meta;
        if (c.meta)
            meta = *c.meta;
        EXPECT_EQ(PageBridge::mobileLayoutWidth(meta, 390, 980), c.expected) << (c.meta ? *c.meta : "(none)");
    }
    // A fallback of 1024 shows that "980px" gives the fallback and is not read as 980.
    EXPECT_EQ(PageBridge::mobileLayoutWidth("width=980px", 390, 1024), 1024);
}

// The six constant scripts are each checked for an arrow-function opening and an invocation close.
// Equal data pointers show that script() returns the same stored text on every call.
TEST(PageBridgeConstants, ProtocolNames)
{
    EXPECT_EQ(PageBridge::httpErrorStatusMinimum, 400);
    EXPECT_EQ(PageBridge::messageHandlerName, "lumora");
    // Every script is one immediately invoked function; the texts are stable across reads.
    for (auto text : { PageBridge::script(), PageBridge::relayScript(), PageBridge::editableFocusScript(),
             PageBridge::viewportMetaScript(), PageBridge::mobileScrollbarScript(), PageBridge::permissionScript() }) {
        EXPECT_NE(text.find("(() => {"), std::string_view::npos);
        EXPECT_NE(text.find("})();"), std::string_view::npos);
    }
    EXPECT_EQ(PageBridge::script().data(), PageBridge::script().data());
    EXPECT_NE(PageBridge::permissionScript().find("\"Location access is disabled in Lumora\""), std::string_view::npos);
    EXPECT_NE(PageBridge::mobileScrollbarScript().find("\"::-webkit-scrollbar{width:0!important;height:0!important}\""), std::string_view::npos);
}
