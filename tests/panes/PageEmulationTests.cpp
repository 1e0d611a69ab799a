#include "app/panes/PageEmulation.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// A resolved pane with the given viewport heights (current, small, large, visual) and widths.
ResolvedPane resolvedPane(double width, double current, double small, double large, JSON extra = JSON::emptyObject())
{
    JSON viewport {
        { "current", JSON { { "w", width }, { "h", current } } },
        { "small", JSON { { "w", width }, { "h", small } } },
        { "large", JSON { { "w", width }, { "h", large } } },
        { "visual", JSON { { "w", width }, { "h", current } } },
    };
    JSON raw { { "viewport", viewport }, { "safeArea", JSON { { "top", 47 }, { "right", 0 }, { "bottom", 34 }, { "left", 0 } } },
        { "behaviour", JSON { { "viewportMeta", JSON { { "noMetaLayoutWidth", 980 } } },
                             { "collapseOnScroll", JSON { { "expandOn", JSON::array({ "reach-bottom", 7 }) } } } } } };
    return ResolvedPane(raw.merged(extra), "Phone", "Safari", JSON());
}

}

TEST(PageEmulation, EmulatesOnlyUnitsThePageWouldGetWrong)
{
    // vh and lvh are the large height; svh the small one, which here is the page's own height.
    auto phone = resolvedPane(390, 664, 664, 750);
    auto values = PageEmulation::emulationValues(phone, true);
    EXPECT_EQ(values.insets, (PageBridge::Values { { "top", 47 }, { "right", 0 }, { "bottom", 34 }, { "left", 0 } }));
    EXPECT_EQ(values.units, (PageBridge::Values { { "lvh", 750 }, { "vh", 750 } }));

    struct Case {
        double unit;
        bool emulated;
    };
    // Within half a pixel of the viewport's own height, or not positive: left to the engine.
    for (auto c : { Case { 664.5, false }, Case { 663.5, false }, Case { 664.6, true }, Case { 0, false }, Case { -20, false } }) {
        auto pane = resolvedPane(390, 664, 664, 750, JSON { { "viewport", JSON { { "cssUnits", JSON { { "vh", c.unit } } } } } });
        EXPECT_EQ(PageEmulation::emulationValues(pane, true).units.contains("vh"), c.emulated) << c.unit;
    }

    auto desktop = PageEmulation::emulationValues(phone, false);
    EXPECT_EQ(desktop.insets, (PageBridge::Values { { "top", 0 }, { "right", 0 }, { "bottom", 0 }, { "left", 0 } }));
    EXPECT_TRUE(desktop.units.empty());
}

TEST(PageEmulation, LayoutWidthFollowsTheReportedViewportMeta)
{
    auto phone = resolvedPane(390, 664, 664, 750);
    struct Case {
        bool mobile;
        bool reported;
        std::optional<std::string> meta;
        double width;
    };
    const Case cases[] = {
        { true, false, std::nullopt, 390 },
        { true, true, std::nullopt, 980 },
        { true, true, "width=device-width, initial-scale=1", 390 },
        { true, true, "width=600", 600 },
        { true, true, "initial-scale=1", 390 },
        { false, true, std::nullopt, 390 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageEmulation::layoutWidth(phone, c.mobile, c.reported, c.meta), c.width) << c.meta.value_or("(none)");
}

TEST(PageEmulation, ViewportInsetsScaleWithTheLayoutWidth)
{
    Viewport current { 0, 0, 390, 664 };
    Viewport small { 0, 0, 390, 620 };
    // 980 wide on a 390-wide viewport: each height is scaled by 980/390 and rounded first.
    EXPECT_EQ(PageEmulation::viewportBottomInset(current, small, 980), 1669 - 1558);
    EXPECT_EQ(PageEmulation::viewportBottomInset(current, small, 390), 44);
    EXPECT_EQ(PageEmulation::viewportBottomInset(small, current, 390), 0);
    EXPECT_EQ(PageEmulation::viewportBottomInset({ 0, 0, 0, 664 }, small, 980), 0);
    Viewport visual { 0, 0, 390, 364 };
    EXPECT_DOUBLE_EQ(PageEmulation::obscuredBottomInset(current, visual, 980), 300 * 980.0 / 390);
    EXPECT_EQ(PageEmulation::obscuredBottomInset(visual, current, 390), 0);

    auto phone = resolvedPane(390, 664, 620, 750);
    auto key = PageEmulation::viewportGeometryKey(phone, 390);
    EXPECT_EQ(key, PageEmulation::viewportGeometryKey(resolvedPane(390, 664, 620, 750), 390));
    EXPECT_NE(key, PageEmulation::viewportGeometryKey(phone, 980));
    EXPECT_NE(key, PageEmulation::viewportGeometryKey(resolvedPane(390, 620, 620, 750), 390));
}

TEST(PageEmulation, ToolbarConfigurationAndRequestedState)
{
    Pane pane("iphone-17", "default", "27", "safari-ios", "27", "compact");
    auto config = PageEmulation::toolbarConfig(pane, resolvedPane(390, 664, 620, 750));
    EXPECT_EQ(config, ToolbarMachine::Config(620, 750, "auto", false, false, { "reach-bottom", "" }));

    struct Case {
        std::string toolbar;
        bool keyboard;
        bool standalone;
        ToolbarMachine::State state;
    };
    using State = ToolbarMachine::State;
    for (const auto& c : { Case { "auto", false, false, State::Expanded }, Case { "collapsed", false, false, State::Collapsed },
             Case { "collapsed", true, false, State::Expanded }, Case { "collapsed", true, true, State::None },
             Case { "expanded", false, false, State::Expanded } }) {
        pane.toolbar = c.toolbar;
        pane.keyboardOpen = c.keyboard;
        pane.standalone = c.standalone;
        EXPECT_EQ(PageEmulation::requestedToolbarState(pane), c.state) << c.toolbar << c.keyboard << c.standalone;
    }
}

TEST(PageEmulation, PageEdgeColourBySafariVersion)
{
    JSON probe { { "topEdge", "rgb(1, 1, 1)" }, { "fixedTop", "rgb(2, 2, 2)" }, { "pageEdge", "rgb(3, 3, 3)" } };
    JSON unfixed = probe.with("fixedTop", "");
    auto selection = [](const char* browser, const char* version) { return JSON { { "browser", browser }, { "version", version } }; };
    struct Case {
        JSON probe;
        JSON selection;
        std::optional<std::string> colour;
    };
    const Case cases[] = {
        { probe, selection("safari-ios", "26"), "rgb(2, 2, 2)" },
        { probe, selection("safari-ios", "26.1"), "rgb(2, 2, 2)" },
        { probe, selection("safari-ios", "18.5"), "rgb(1, 1, 1)" },
        { unfixed, selection("safari-ios", "26.1"), "rgb(3, 3, 3)" },
        { unfixed, selection("safari-ipados", "27"), "rgb(3, 3, 3)" },
        { JSON::emptyObject(), selection("safari-ios", "26"), std::nullopt },
        { probe, selection("safari-ios", "26.0.1"), "rgb(1, 1, 1)" }, // not one number: version 0
        { probe, selection("safari-ios", "18"), "rgb(1, 1, 1)" },
        { probe, selection("chrome-android", "140"), "rgb(1, 1, 1)" },
        { probe, JSON(), "rgb(1, 1, 1)" },
        { JSON { { "topEdge", 4 } }, JSON(), std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageEmulation::pageEdgeColor(c.probe, c.selection, "topEdge", "fixedTop"), c.colour) << c.selection.encode();
}

TEST(PageEmulation, OrientationTextsAndMobileBrowsers)
{
    ScreenOrientation landscape { "landscape-primary", 90 };
    EXPECT_EQ(PageEmulation::orientationCall(landscape), "window.__lmSetOrientation?.('landscape-primary',90)");
    EXPECT_EQ(PageEmulation::orientationKey(landscape), "landscape-primary|90");
    EXPECT_TRUE(PageEmulation::isMobileBrowser(nullptr, "safari-desktop"));
}
