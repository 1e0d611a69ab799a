// The software keyboard: height, interactive-widget mode, visual viewport and the keyboard record.
#include "core/resolver/Resolver.h"

#include "tests/core/MiniCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumora;
using lumora::test::fixtureCatalogue;
using lumora::test::MiniCatalogue;
using lumora::test::parseJSON;
using lumora::test::warningsOf;

namespace {

using Strings = std::vector<std::string>;

// Checks how the resolver sizes and reports the software keyboard. It covers where an open
// keyboard's height comes from and in what order, which heights are refused, and when a
// keyboardMeasurementByOrientation record marks a selection unmeasured. It also covers how the
// interactive-widget mode decides whether the keyboard shrinks the visual viewport or the current
// one. The open helper returns the MiniCatalogue pane with the keyboard open and an optional
// height override, and warns matches a warning text exactly. These two strings are the warnings
// for a missing height and for an unmeasured selection.
constexpr const char* notMeasured = "Keyboard height not measured; supply keyboardHeight.";
constexpr const char* unmeasuredLandscape = "Landscape page keyboard is unmeasured; no keyboard inset is asserted. Supply "
                                            "keyboardHeight for an explicit seed preview.";

Pane open(std::optional<double> height = std::nullopt)
{
    Pane pane = MiniCatalogue::pane();
    pane.keyboardOpen = true;
    pane.keyboardHeightOverride = height;
    return pane;
}

bool warns(const JSON& document, std::string_view text)
{
    auto warnings = warningsOf(document);
    return std::find(warnings.begin(), warnings.end(), text) != warnings.end();
}

}

// The pane override beats the posture's per-orientation height (300 over 336), and so does a
// profile keyboardHeight (320). The version's keyboardDefaults (250) apply only when the posture
// has no keyboard record. A closed keyboard reports height 0 without warning, while an open one
// with no source, or with an explicit 0, reports 0 and warns.
TEST(ResolverKeyboard, HeightsAndTheirSources)
{
    MiniCatalogue mini;
    mini.posture = mini.posture.with("keyboard", parseJSON(R"({"portrait":336})"));
    mini.version = mini.version.with("keyboardDefaults", parseJSON(R"({"portrait":250,"landscape":200})"));

    JSON closed = mini.resolve(MiniCatalogue::pane());
    EXPECT_EQ(closed["keyboard"], parseJSON(R"({"resizes":"visual","accessoryBar":0,"open":false,"height":0,
        "visualViewport":{"w":393,"h":743},"resize":"resizes-visual"})"));
    EXPECT_FALSE(warns(closed, notMeasured));

    JSON posture = mini.resolve(open());
    EXPECT_EQ(posture["keyboard"]["height"].number(), 336);
    EXPECT_TRUE(posture["keyboard"]["open"].boolean());
    // With the default visual resize the keyboard takes 336 off the visual height only, 743 - 336
    // = 407.
    EXPECT_EQ(posture["viewport"]["visual"]["h"].number(), 743 - 336);
    EXPECT_EQ(posture["viewport"]["current"]["h"].number(), 743); // resizes the visual viewport only
    EXPECT_EQ(mini.resolve(open(300))["keyboard"]["height"].number(), 300);

    MiniCatalogue defaults = mini;
    defaults.posture = mini.posture.without("keyboard");
    EXPECT_EQ(defaults.resolve(open())["keyboard"]["height"].number(), 250);
    MiniCatalogue measured = mini;
    measured.profiles.push_back(MiniCatalogue::profile(R"("keyboardHeight":320,"keyboardAccessoryBar":null,"keyboardPresentation":{"x":1})"));
    JSON profiled = measured.resolve(open());
    EXPECT_EQ(profiled["keyboard"]["height"].number(), 320);
    EXPECT_EQ(profiled["keyboard"]["presentation"], parseJSON(R"({"x":1})"));

    MiniCatalogue none;
    JSON zero = none.resolve(open());
    EXPECT_EQ(zero["keyboard"]["height"].number(), 0);
    EXPECT_TRUE(warns(zero, notMeasured));
    EXPECT_TRUE(warns(mini.resolve(open(0)), notMeasured));

    // A negative, NaN or infinite override, or a negative version default, refuses the
    // combination.
    for (double bad : { -1.0, std::nan(""), std::numeric_limits<double>::infinity() })
        EXPECT_EQ(mini.refuse(open(bad)), ResolverError("invalid_combination")) << bad;
    MiniCatalogue negative = defaults;
    negative.version = negative.version.with("keyboardDefaults", parseJSON(R"({"portrait":-5})"));
    EXPECT_EQ(negative.refuse(open()), ResolverError("invalid_combination"));
}

// An unmeasured record applies only when its devices list, if present, names the pane's device,
// its osVersions, if present, include the pane's OS 17, and the keyboard is open. It then forces
// height and accessory bar to 0, reports the status and the record's source, and gives the
// unmeasured warning rather than the missing-height one.
TEST(ResolverKeyboard, UnmeasuredSelections)
{
    auto withRecord = [](const char* record) {
        MiniCatalogue mini;
        mini.posture = mini.posture.with("keyboard", parseJSON(R"({"portrait":336})"));
        mini.version = mini.version.with("keyboardMeasurementByOrientation", parseJSON(record))
                           .with("behaviour", parseJSON(R"({"keyboard":{"resizes":"visual","accessoryBar":45}})"));
        return mini;
    };
    JSON elsewhere = withRecord(R"({"portrait":{"status":"unmeasured","devices":["other"]}})").resolve(open());
    EXPECT_EQ(elsewhere["keyboard"]["height"].number(), 336);
    EXPECT_EQ(elsewhere["keyboard"]["accessoryBar"].number(), 45);
    EXPECT_FALSE(elsewhere["keyboard"]["measurementStatus"].exists());

    JSON here = withRecord(R"({"portrait":{"status":"unmeasured","devices":["phone"],"source":{"kind":"seed"}}})").resolve(open());
    EXPECT_EQ(here["keyboard"]["height"].number(), 0);
    EXPECT_EQ(here["keyboard"]["accessoryBar"].number(), 0);
    EXPECT_EQ(here["keyboard"]["measurementStatus"].string(), "unmeasured");
    EXPECT_EQ(here["keyboard"]["source"], parseJSON(R"({"kind":"seed"})"));
    EXPECT_TRUE(warns(here, unmeasuredLandscape));
    EXPECT_FALSE(warns(here, notMeasured));
    // An explicit height still wins.
    EXPECT_EQ(withRecord(R"({"portrait":{"status":"unmeasured"}})").resolve(open(280))["keyboard"]["height"].number(), 280);
    EXPECT_FALSE(withRecord(R"({"portrait":{"status":"unmeasured","osVersions":["16"]}})").resolve(open())["keyboard"]["measurementStatus"].exists());
    // Closed keyboards are never unmeasured.
    EXPECT_FALSE(withRecord(R"({"portrait":{"status":"unmeasured"}})").resolve(MiniCatalogue::pane())["keyboard"]["measurementStatus"].exists());

    // The fixture's iPhone Safari pane in landscape has such a record and reports it through
    // keyboard().
    Pane landscape("iphone-17", "default", "27", "safari-ios", "27", "bottom");
    landscape.orientation = "landscape";
    landscape.keyboardOpen = true;
    auto fixture = Resolver::resolve(landscape, fixtureCatalogue(), 0);
    ASSERT_TRUE(fixture);
    EXPECT_EQ(fixture->keyboard()["measurementStatus"].string(), "unmeasured");
    EXPECT_TRUE(warns(fixture->raw, unmeasuredLandscape));
}

// When the browser honours the viewport meta interactive-widget and resizes the layout, the
// keyboard becomes resizes-content. Current and visual both drop by 300 to 443, while small stays
// 743, and overlays-content from the pane leaves visual at 743. Without that support the pane's
// choice is ignored and the visual viewport shrinks, and an 800-point keyboard brings it down to 0
// rather than a negative height.
TEST(ResolverKeyboard, InteractiveWidgetModes)
{
    MiniCatalogue layout;
    layout.version = layout.version.with("behaviour", parseJSON(R"({"keyboard":{"resizes":"layout"},"viewportMeta":{"interactiveWidget":true}})"));
    JSON content = layout.resolve(open(300));
    EXPECT_EQ(content["keyboard"]["resize"].string(), "resizes-content");
    EXPECT_EQ(content["viewport"]["current"]["h"].number(), 443);
    EXPECT_EQ(content["viewport"]["visual"]["h"].number(), 443);
    EXPECT_EQ(content["viewport"]["small"]["h"].number(), 743);

    Pane overlays = open(300);
    overlays.interactiveWidget = "overlays-content";
    JSON overlaid = layout.resolve(overlays);
    EXPECT_EQ(overlaid["keyboard"]["resize"].string(), "overlays-content");
    EXPECT_EQ(overlaid["viewport"]["visual"]["h"].number(), 743);

    // A browser that ignores the page's interactive-widget keeps its own behaviour.
    MiniCatalogue ignoring;
    JSON ignored = ignoring.resolve(overlays);
    EXPECT_EQ(ignored["keyboard"]["resize"].string(), "resizes-visual");
    EXPECT_EQ(ignored["viewport"]["visual"]["h"].number(), 443);
    EXPECT_EQ(ignoring.resolve(open(800))["viewport"]["visual"]["h"].number(), 0);
}
