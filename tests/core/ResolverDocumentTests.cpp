// The resolved document as a whole: its members, layer rules and the order of its warnings.
#include "core/catalogue/CombinationMatrix.h"
#include "core/resolver/Resolver.h"

#include "tests/core/MiniCatalogue.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::catalogueFrom;
using lumora::test::fixtureCatalogue;
using lumora::test::fixtureDocument;
using lumora::test::MiniCatalogue;
using lumora::test::parseJSON;
using lumora::test::warningsOf;

namespace {

using Strings = std::vector<std::string>;

// Checks the resolved document as one JSON object: which members are always present and which
// appear only when a record supplies them, how layered records merge into the status-bar,
// behaviour and navigation members, the order of warnings, how recorded desktop chrome is adapted
// to another width or platform, and that every catalogue combination either resolves or is
// refused. Most tests change one MiniCatalogue record with with, without or merged and read a
// member back from resolve. Others resolve panes against the shared fixture catalogue through this
// helper. It reports a resolve error as a test failure and then returns an empty JSON, so the
// calling assertions still run.
JSON resolveFixture(const Pane& pane)
{
    auto resolved = Resolver::resolve(pane, fixtureCatalogue(), 0);
    EXPECT_TRUE(resolved) << (resolved ? "" : resolved.error().toJSON().encode());
    return resolved ? resolved->raw : JSON();
}

}

// Removing the browser's engine field still gives an engine member, set to null, so each key in
// the first list exists on every resolve. The second list names members that are absent here
// because the default MiniCatalogue supplies none of their records. The selection records every
// choice the pane resolved to, including toolbar expanded and gesture navigation.
TEST(ResolvedDocument, AlwaysPresentMembers)
{
    MiniCatalogue mini;
    mini.browser = mini.browser.without("engine");
    JSON document = mini.resolve(MiniCatalogue::pane());
    for (const char* key : { "homeIndicator", "screen", "bars", "viewport", "safeArea", "cutout", "keyboard", "ua", "behaviour",
             "source", "engine", "selection", "warnings", "body" })
        EXPECT_TRUE(document.object().contains(key)) << key;
    EXPECT_TRUE(document["engine"].isNull());
    EXPECT_EQ(document["behaviour"], JSON::emptyObject());
    for (const char* key : { "uaCH", "desktopSystem", "systemNavigation", "navigationPaint", "desktopChrome", "statusBar",
             "chromePresentation", "fold" })
        EXPECT_FALSE(document.object().contains(key)) << key;
    EXPECT_EQ(document["selection"], parseJSON(R"({"device":"phone","posture":"p","orientation":"portrait","os":"17",
        "browser":"mob","version":"1","layout":"l","toolbar":"expanded","navigationMode":"gesture"})"));
}

// Status-bar layers merge deeply, with later layers winning. The posture gives a1 b1 deep{x1 y1},
// the portrait entry of statusBarByOrientation sets deep.y to 2, the version sets b to 2, and the
// matching profile sets a and c to 3, which yields a3 b2 c3 deep{x1 y2}. Behaviour takes the
// version's behaviour and adds safeAreaByScrollState from the native profile whose device,
// postures, orientation, OS, browser, version and layouts all match the pane.
TEST(ResolvedDocument, StatusBarAndBehaviourLayers)
{
    MiniCatalogue mini;
    mini.posture = mini.posture.with("statusBar", parseJSON(R"({"a":1,"b":1,"deep":{"x":1,"y":1}})"))
                       .with("statusBarByOrientation", parseJSON(R"({"portrait":{"deep":{"y":2}}})"));
    mini.version = mini.version.with("statusBar", parseJSON(R"({"b":2})")).with("behaviour", parseJSON(R"({"toolbarModel":"fixed"})"));
    mini.profiles.push_back(MiniCatalogue::profile(R"("statusBar":{"a":3,"c":3},"chromePresentation":{"glass":"clear"})"));
    mini.nativeProfiles.push_back(parseJSON(R"({"device":"phone","postures":["p"],"orientation":"portrait","osVersions":["17"],
        "browser":"mob","version":"1","layouts":["l"],"safeAreaByScrollState":{"expanded":{"top":{"top":59}}}})"));
    JSON document = mini.resolve(MiniCatalogue::pane());
    EXPECT_EQ(document["statusBar"], parseJSON(R"({"a":3,"b":2,"c":3,"deep":{"x":1,"y":2}})"));
    EXPECT_EQ(document["chromePresentation"], parseJSON(R"({"glass":"clear"})"));
    EXPECT_EQ(document["behaviour"], parseJSON(R"({"toolbarModel":"fixed","safeAreaByScrollState":{"expanded":{"top":{"top":59}}}})"));
}

// Gesture navigation yields only a navigationPaint member. Switching the same Pixel pane to
// 3-button adds systemNavigation, whose fillPolicy and palette come from the version's
// navigationPaint, while the nav entry in bars keeps the record's own opaque paint policy.
TEST(ResolvedDocument, AndroidNavigationMembers)
{
    Pane gesture("pixel-9", "default", "16", "chrome-android", "140", "top");
    JSON document = resolveFixture(gesture);
    EXPECT_EQ(document["navigationPaint"]["fillPolicy"].string(), "page");
    EXPECT_FALSE(document.object().contains("systemNavigation"));

    Pane threeButton = gesture;
    threeButton.navigationMode = "3-button";
    JSON buttons = resolveFixture(threeButton);
    const JSON& navigation = buttons["systemNavigation"];
    EXPECT_EQ(navigation["placement"].string(), "bottom");
    EXPECT_EQ(navigation["thickness"].number(), 48);
    EXPECT_EQ(navigation["fillPolicy"].string(), "page"); // the paint's, over the record's own
    EXPECT_EQ(navigation["palette"], fixtureCatalogue().browser("chrome-android")["versions"][0]["navigationPaint"]["palette"]);
    EXPECT_EQ(navigation["paintSource"], parseJSON(R"({"kind":"doc"})"));
    EXPECT_TRUE(navigation["nativeArtwork"].boolean()); // a measured three-button profile
    // The test expects the nav bar as the last entry of bars, after every browser bar.
    const JSON& nav = buttons["bars"][buttons["bars"].array().size() - 1];
    EXPECT_EQ(nav["kind"].string(), "nav");
    EXPECT_EQ(nav["height"].number(), 48);
    EXPECT_EQ(nav["paintPolicy"].string(), "opaque"); // the bar carries the record's own policy

    // Without a version record the paint is the default seed.
    Pane firefox("pixel-9", "default", "16", "firefox-android", "141", "bottom");
    EXPECT_EQ(resolveFixture(firefox)["navigationPaint"], parseJSON(R"({"fillPolicy":"page",
        "source":{"kind":"seed","confidence":"seed","note":"No provenance supplied."}})"));
    // An iOS pane gets no navigationPaint member at all, not even the seed.
    EXPECT_FALSE(resolveFixture(fixtureCatalogue().defaultPane("iphone-17")).object().contains("navigationPaint"));
}

// homeIndicator is true only when the current toolbar state's bottom bars hold a home-indicator
// bar and that state's homeIndicator flag, where given, is not false.
TEST(ResolvedDocument, HomeIndicatorFollowsBarsAndLayout)
{
    MiniCatalogue mini;
    mini.layout = mini.layout.with("portrait", parseJSON(R"({"expanded":{"top":[],"bottom":[{"kind":"home-indicator","height":21}]},
        "collapsed":{"top":[],"bottom":[]}})"));
    EXPECT_TRUE(mini.resolve(MiniCatalogue::pane())["homeIndicator"].boolean());
    // merged keeps the existing expanded bars and adds only the flag.
    mini.layout = mini.layout.with("portrait", mini.layout["portrait"].merged(parseJSON(R"({"expanded":{"homeIndicator":false}})")));
    EXPECT_FALSE(mini.resolve(MiniCatalogue::pane())["homeIndicator"].boolean());
    // The flag alone draws nothing.
    Pane collapsed = MiniCatalogue::pane();
    collapsed.setCollapsed(true);
    mini.layout = mini.layout.with("portrait", mini.layout["portrait"].merged(parseJSON(R"({"collapsed":{"homeIndicator":true}})")));
    EXPECT_FALSE(mini.resolve(collapsed)["homeIndicator"].boolean());
}

// Every warning source fires at once so their order can be fixed. The posture allows only
// landscape, so the portrait pane is coerced and orientation_coerced comes first. The version
// lists OS 16 against the pane's 17. The landscape profile has no safe area or geometry, so both
// rotation fallbacks warn. The keyboard opens without a height. The seed posture source gives the
// not-verified warning, and the user-agent warning closes the list.
TEST(ResolvedDocument, WarningsInTheirOrder)
{
    MiniCatalogue mini;
    mini.posture = mini.posture.with("orientations", JSON::array({ "landscape" })).with("source", parseJSON(R"({"kind":"seed"})"));
    mini.version = mini.version.with("osVersions", JSON::array({ "16" }));
    mini.profiles.push_back(MiniCatalogue::profile(R"("orientation":"landscape")"));
    Pane pane = MiniCatalogue::pane("portrait");
    pane.keyboardOpen = true;
    JSON document = mini.resolve(pane);
    EXPECT_EQ(warningsOf(document), (Strings {
                                        "orientation_coerced",
                                        "OS/browser version combination is not verified.",
                                        "Landscape safe area is rotated from portrait; not measured.",
                                        "Landscape chrome falls back to portrait; not measured.",
                                        "Keyboard height not measured; supply keyboardHeight.",
                                        "Not yet verified: one or more device/chrome values are seed or app-1.3.",
                                        "Viewport measured on  / ; individual chrome sizes and bar split may remain inferred.",
                                        "Exact user agent not verified.",
                                    }));
    // The selection reports the coerced orientation, not the requested one.
    EXPECT_EQ(document["selection"]["orientation"].string(), "landscape");
}

// A laptop family on a desktop-platform browser is resolved in landscape even when the pane asks
// for portrait, and this turn does not put orientation_coerced first. The portrait layout is
// copied into landscape so the laptop has landscape chrome to use.
TEST(ResolvedDocument, LaptopOrientation)
{
    MiniCatalogue mini;
    mini.device = mini.device.with("family", "laptop").with("os", "macos");
    mini.browser = mini.browser.with("platform", "desktop");
    mini.layout = mini.layout.with("landscape", mini.layout["portrait"]);
    EXPECT_EQ(mini.resolve(MiniCatalogue::pane("portrait"))["selection"]["orientation"].string(), "landscape");
    EXPECT_NE(warningsOf(mini.resolve(MiniCatalogue::pane("portrait"))).front(), "orientation_coerced");
    // A posture that only stands in portrait turns the laptop back, with a warning.
    mini.posture = mini.posture.with("orientations", JSON::array({ "portrait" }));
    JSON stand = mini.resolve(MiniCatalogue::pane("portrait"));
    EXPECT_EQ(stand["selection"]["orientation"].string(), "portrait");
    EXPECT_EQ(warningsOf(stand).front(), "orientation_coerced");
}

// Adapting recorded desktop chrome to a new width moves each control by its anchor. A left anchor
// stays put, a right anchor moves by the full change, a center anchor moves by half, a stretch
// control grows in width, and a control with no anchor stays. From 1000 to 1200 (a change of 200),
// right goes 900 to 1100, centre 450 to 550, the stretch width 800 to 1000 and address 300 to 400.
// The inside control is left-anchored but lies within the address rect, so it moves with it to
// 410. A one-number rect keeps x 5, and a non-object entry reports x 0.
TEST(DesktopChromeAdaptation, AnchorsAndWidths)
{
    JSON record = parseJSON(R"({"referenceSize":{"w":1000,"h":100},"tabStripHeight":40,"extra":"kept","controls":[
        {"id":"left","rect":[10,10,50,20],"anchor":"left"},
        {"id":"right","rect":[900,10,40,20],"anchor":"right"},
        {"id":"centre","rect":[450,10,100,20],"anchor":"center"},
        {"id":"stretch","rect":[100,40,800,30],"anchor":"stretch"},
        {"id":"address","rect":[300,50,400,30],"anchor":"center"},
        {"id":"inside","rect":[310,55,20,20],"anchor":"left"},
        {"id":"outside","rect":[100,55,20,20]},
        {"id":"short","rect":[5]},
        "not a control"]})");
    auto xs = [](const JSON& adapted) {
        std::vector<double> result;
        for (auto& control : adapted["controls"].array())
            result.push_back(control["rect"][0].number());
        return result;
    };

    // At the capture width nothing moves and the surface stays native with no adaptationSource.
    // Every control's anchor reads left, unknown members such as extra pass through, and the
    // platform is recorded.
    JSON same = Resolver::resolveDesktopChrome(record, 1000, "macos");
    EXPECT_EQ(same["surfacePolicy"].string(), "native");
    EXPECT_FALSE(same.object().contains("adaptationSource"));
    EXPECT_EQ(xs(same), (std::vector<double> { 10, 900, 450, 100, 300, 310, 100, 5, 0 }));
    for (auto& control : same["controls"].array())
        EXPECT_EQ(control["anchor"].string(), "left");
    EXPECT_EQ(same["extra"].string(), "kept");
    EXPECT_TRUE(same["controlsResolved"].boolean());
    EXPECT_EQ(same["platformLayout"].string(), "macos");

    JSON wider = Resolver::resolveDesktopChrome(record, 1200, "macos");
    EXPECT_EQ(xs(wider), (std::vector<double> { 10, 1100, 550, 100, 400, 410, 100, 5, 0 }));
    EXPECT_EQ(wider["controls"][3]["rect"][2].number(), 1000);
    EXPECT_EQ(wider["surfacePolicy"].string(), "redraw");
    EXPECT_TRUE(wider["adaptationSource"]["note"].string().starts_with("R3: window/platform rectangles"));
    EXPECT_EQ(wider["referenceSize"], parseJSON(R"({"w":1200,"h":100})"));
    EXPECT_EQ(wider["referenceCaptureSize"], parseJSON(R"({"w":1000,"h":100})"));

    // Shrinking to 100 leaves the stretch control 80 wide, not the -100 that 800 - 900 would give.
    EXPECT_EQ(Resolver::resolveDesktopChrome(record, 100, "macos")["controls"][3]["rect"][2].number(), 80);

    // Without referenceSize the reference width counts as 0, so the whole width is the change and
    // the right control moves to 900 + 1000 = 1900. The output referenceSize then has only w, and
    // referenceCaptureSize is null.
    JSON unreferenced = Resolver::resolveDesktopChrome(record.without("referenceSize"), 1000, "macos");
    EXPECT_EQ(unreferenced["referenceSize"], parseJSON(R"({"w":1000})"));
    EXPECT_TRUE(unreferenced["referenceCaptureSize"].isNull());
    EXPECT_EQ(unreferenced["controls"][1]["rect"][0].number(), 1900);
    // A record that is not an object still yields a referenceSize with the requested width.
    EXPECT_EQ(Resolver::resolveDesktopChrome(JSON("junk"), 800, "linux")["referenceSize"], parseJSON(R"({"w":800})"));
}

// Windows adaptation shifts the tab strip by tabLeadingOffset and merges controlOverrides into
// matching controls. With addressConstraints it also refits the address field, capping it at
// maxWidth 600 and centring it at (1000 - 600) / 2 = 200.
TEST(DesktopChromeAdaptation, WindowsAndAddressRefit)
{
    JSON record = parseJSON(R"({"referenceSize":{"w":1000},"tabStripHeight":40,"controls":[
        {"id":"window-close","rect":[10,10,12,12]},
        {"id":"tab-0","rect":[80,6,240,34]},
        {"id":"new-tab","rect":[330,6,30,30],"anchor":"right"},
        {"id":"tab-list","rect":[950,6,30,30],"anchor":"right"},
        {"id":"back","rect":[10,48,28,28]},
        {"id":"address","rect":[120,46,700,34]},
        {"id":"page-menu","rect":[0,50,20,20]},
        {"id":"reload","rect":[0,50,20,20]}],
      "platformAdaptation":{"windows":{"tabLeadingOffset":12,"controlOverrides":{"back":{"rect":[14,48,28,28],"label":"Back"}}}},
      "addressConstraints":{"maxWidth":600,"leadingClearance":150,"trailingClearance":150}})");
    // These changes mark the surface redrawn even at the capture width.
    JSON windows = Resolver::resolveDesktopChrome(record, 1000, "windows");
    EXPECT_EQ(windows["surfacePolicy"].string(), "redraw");
    auto x = [&](int i) { return windows["controls"][i]["rect"][0].number(); };
    EXPECT_EQ(x(0), 10);  // window buttons stay
    EXPECT_EQ(x(1), 92);  // tab strip moves by the leading offset
    EXPECT_EQ(x(2), 330); // right-anchored ones do not
    EXPECT_EQ(x(3), 832); // the tab list sits at width − 168
    EXPECT_EQ(x(4), 14);  // override merged; below the tab strip
    EXPECT_EQ(windows["controls"][4]["label"].string(), "Back");
    EXPECT_EQ(windows["platformAdaptation"]["windows"]["tabLeadingOffset"].number(), 0);
    EXPECT_EQ(windows["platformAdaptation"]["windows"]["controlOverrides"], record["platformAdaptation"]["windows"]["controlOverrides"]);
    // The address field refitted: 600 wide at 200, its buttons with it.
    EXPECT_EQ(windows["controls"][5]["rect"], JSON::array({ 200, 46, 600, 34 }));
    // page-menu and reload, both recorded at x 0, are placed within the refitted field's span of
    // 200 to 800.
    EXPECT_EQ(x(6), 209);
    EXPECT_EQ(x(7), 773);

    // macOS at the capture width, but the address field changes width: redrawn.
    JSON mac = Resolver::resolveDesktopChrome(record, 1000, "macos");
    // macOS gets no tab offset, yet the address refit alone forces a redraw.
    EXPECT_EQ(mac["surfacePolicy"].string(), "redraw");
    EXPECT_EQ(mac["controls"][1]["rect"][0].number(), 80);
    EXPECT_EQ(mac["platformAdaptation"]["windows"]["tabLeadingOffset"].number(), 0);
    // Without maxWidth the field does not keep its 700 width; it becomes 80 wide, centred at 500.
    JSON noMax = Resolver::resolveDesktopChrome(record.with("addressConstraints", parseJSON(R"({"leadingClearance":10})")), 1000, "macos");
    EXPECT_EQ(noMax["controls"][5]["rect"], JSON::array({ 460, 46, 80, 34 }));
    // A maxWidth of 700 equals the recorded width, so nothing changes and the surface stays
    // native.
    JSON fits = Resolver::resolveDesktopChrome(record.with("addressConstraints", parseJSON(R"({"maxWidth":700})")), 1000, "macos");
    EXPECT_EQ(fits["surfacePolicy"].string(), "native");
}

// At the fixture's capture size the chrome is native, and the record's own source is reported as
// both the artwork and the chrome source. Widening the screen forces a redraw, and both sources
// then turn to the seed kind.
TEST(DesktopChromeAdaptation, RedrawnChromeReportsTheSeedRecord)
{
    const JSON recorded = fixtureCatalogue().browser("chrome-desktop")["versions"][0]["desktopChrome"];
    auto capture = Resolver::resolve(fixtureCatalogue().defaultPane("mb-air-13"), fixtureCatalogue(), 0);
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->raw["desktopChrome"]["surfacePolicy"].string(), "native");
    EXPECT_EQ(capture->desktopChrome, capture->raw["desktopChrome"]);
    EXPECT_EQ(capture->artworkChromeSource, recorded["source"]);
    EXPECT_EQ(capture->source()["chrome"], recorded["source"]);

    // The same laptop with a 200-point wider screen: the adapted record's reference width is
    // the screen's, yet the artwork is redrawn and must say so.
    JSON document = fixtureDocument();
    // Rebuilds the device list with only mb-air-13's first posture widened to 1640 points, keeping
    // every other device unchanged.
    JSON::Array devices;
    for (auto& device : document["devices"].array()) {
        if (device["id"].string() == "mb-air-13") {
            JSON posture = device["postures"][0];
            devices.push_back(device.with("postures", JSON::array({ posture.with("screen", posture["screen"].with("w", 1640)) })));
        } else {
            devices.push_back(device);
        }
    }
    auto wider = catalogueFrom(document.with("devices", JSON(devices)));
    auto redrawn = Resolver::resolve(wider.defaultPane("mb-air-13"), wider, 0);
    ASSERT_TRUE(redrawn) << redrawn.error().code;
    const JSON& adapted = redrawn->raw["desktopChrome"];
    EXPECT_EQ(adapted["referenceSize"]["w"].number(), 1640);
    EXPECT_EQ(adapted["surfacePolicy"].string(), "redraw");
    auto byID = [&](const char* id) {
        for (auto& control : adapted["controls"].array()) {
            if (control["id"].string() == id)
                return control["rect"][0].number();
        }
        return -1.0;
    };
    // 1600 is the captured x plus the 200-point width change.
    EXPECT_EQ(byID("profile"), 1600); // right-anchored: +200
    EXPECT_EQ(byID("back"), 10);
    ASSERT_TRUE(redrawn->artworkChromeSource);
    EXPECT_EQ((*redrawn->artworkChromeSource)["kind"].string(), "seed");
    EXPECT_EQ(redrawn->source()["chrome"]["kind"].string(), "seed");
}

// Every enumerated combination must either resolve or be refused as unavailable, and every refusal
// must carry invalid_combination. No outcome may be flagged unexpected, and requiring more than
// 100 resolved keeps an almost empty enumeration from passing.
TEST(CombinationMatrixCheck, FixtureHasNoUnexpectedResult)
{
    CombinationMatrix::Summary summary;
    for (auto& combination : CombinationMatrix::enumerate(fixtureCatalogue())) {
        auto outcome = CombinationMatrix::check(combination, fixtureCatalogue());
        summary.add(combination, outcome);
        EXPECT_FALSE(outcome.unexpected) << CombinationMatrix::describe(combination, outcome).encode();
    }
    EXPECT_EQ(summary.unexpected, 0u);
    EXPECT_GT(summary.resolved, 100u);
    EXPECT_EQ(summary.errors["invalid_combination"], summary.unavailable);
    EXPECT_EQ(summary.combinations, summary.resolved + summary.unavailable);
}
