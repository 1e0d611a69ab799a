// Status bars: the derived positions, the Android, One UI, iPad and iPhone layouts, and the
// render tool's status piece on every shipped device.

#include "chrome/mobile/StatusBar.h"
#include "tests/chrome/ChromeFixture.h"
#include "tests/chrome/PaneRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>

using namespace lumora;
using lumora::test::parse;
using lumora::test::record;
using lumora::test::resolve;
using lumora::test::shippedPane;
using lumora::test::withDocument;

namespace {

// Checks status-bar placement and drawing by building a StatusBar from a shipped device's pane,
// optionally edited and overlaid with JSON, then reading derived() positions or recording a draw
// and comparing item names, rects and inks. statusBarOf finds the resolved bar of kind "status",
// drawn records it on a fixed canvas, cornerPadding computes the expected Android side padding,
// and names lists the drawn items in order. Sweeps over the shipped catalogue check that each
// Android posture and orientation keeps its content inside the top screen corners and that every
// device with a status bar draws a battery. The StatusPiece tests run the render tool as a child
// process and compare its JSON report of pieces and items.
StatusBar statusBarOf(const Pane& pane, const ResolvedPane& resolved, Color background = Color::white())
{
    // The first bar of kind "status" wins; any later one is ignored.
    for (const ChromeBar& bar : resolved.bars()) {
        if (bar.kind == "status")
            return StatusBar { pane, resolved, bar, background, true };
    }
    // ADD_FAILURE records the failure but lets the test go on, so a StatusBar over a default
    // ChromeBar is still returned.
    ADD_FAILURE() << pane.deviceId << " has no status bar";
    return StatusBar { pane, resolved, ChromeBar {}, background, true };
}

StatusBar statusBarOf(const std::string& device, const JSON& overlay = JSON::emptyObject(),
    const std::function<void(Pane&)>& edit = {})
{
    // The edit runs on the pane before resolving; the overlay is then laid over the resolved
    // record by withDocument.
    Pane pane = shippedPane(device, edit);
    return statusBarOf(pane, withDocument(resolve(pane), overlay));
}

test::Recording drawn(const StatusBar& bar)
{
    // Every draw goes onto the same 1400 × 80 recording, with the bar at the canvas origin.
    return record(1400, 80, [&](const DrawContext& ctx) { bar.draw(ctx); });
}

// The padding an Android status bar 24 high keeps from the side of a screen with circular corners
// of `radius`: 16, and what the corner's curve takes at the bar's middle.
double cornerPadding(double radius)
{
    // Worked example for radius 38: (38 − 12)² = 676 and 38² = 1444, sqrt(768) ≈ 27.71, so the
    // padding is 16 + 38 − 27.71 ≈ 26.29; a radius of 12 or less keeps 16.
    return radius > 12 ? 16 + radius - std::sqrt(radius * radius - (radius - 12) * (radius - 12)) : 16;
}

std::vector<std::string> names(const test::Recording& r)
{
    std::vector<std::string> all;
    // Names are kept in drawing order, so comparisons below also check the order.
    for (const auto& item : r.items)
        all.push_back(item.name);
    return all;
}

}

TEST(StatusBarPlacement, ClockCentreAndAndroidIconEdge)
{
    struct Case {
        const char* what;
        std::string device;
        JSON overlay;
        std::function<void(Pane&)> edit;
        Point clock;
        double iconRight;
    } cases[] = {
        // Island phone: the clock sits in the middle of the strip left of the cutout, at the
        // cutout's middle height.
        { "island", "iphone-17", JSON::emptyObject(), {}, { 69, 29.5 }, 402 - 16 },
        // A punch hole keeps the clock at the bar's middle height.
        { "centred punch hole", "pixel-9", JSON::emptyObject(), {}, { 87, 12 }, 344 },
        { "punch hole near the right edge", "pixel-9", parse(R"({"cutout":{"rect":[300,8,12,12]}})"), {}, { 150, 12 }, 292 },
        { "punch hole below the bar", "pixel-9", parse(R"({"cutout":{"rect":[300,30,12,12]}})"), {}, { 150, 12 }, 344 },
        { "measured icon region", "pixel-9", parse(R"({"statusBar":{"iconRegion":{"right":300}}})"), {}, { 87, 12 }, 300 },
        // One UI reserves 69 for its marks, so a hole at x 280 is "near the right edge" there.
        { "One UI reserve", "galaxy-s24", parse(R"({"cutout":{"rect":[280,8,10,10]}})"), {}, { 140, 12 }, 272 },
        { "One UI without cellular", "galaxy-s24", parse(R"({"cutout":{"rect":[280,8,10,10]},"statusBar":{"cellular":false}})"), {},
            { 140, 12 }, 344 },
        { "no cutout", "pixel-9", parse(R"({"cutout":{"type":"none"}})"), {}, { 0.19 * 360, 12 }, 344 },
        { "three-element rect", "iphone-17", parse(R"({"cutout":{"rect":[138,11,126]}})"), {}, { 0.19 * 402, 31 }, 402 - 16 },
        { "tablet", "ipad-pro-11", JSON::emptyObject(), {}, { 0.19 * 834, 16 }, 834 - 16 },
    };
    for (const auto& c : cases) {
        // On square screens: the corners' own rule is pinned below.
        StatusBar bar = statusBarOf(c.device, c.overlay.merged(parse(R"({"screen":{"cornerRadius":0}})")), c.edit);
        // When a hole counts as near the right edge, the icons end 8 left of it (300 → 292, 280 →
        // 272); a hole below the bar, no cutout, or One UI without cellular leave them at the
        // padding. Without a usable cutout the clock moves to 0.19 of the width.
        auto d = bar.derived();
        EXPECT_NEAR(d.clockCentre.x, c.clock.x, 1e-9) << c.what;
        EXPECT_NEAR(d.clockCentre.y, c.clock.y, 1e-9) << c.what;
        EXPECT_NEAR(d.androidIconRight, c.iconRight, 1e-9) << c.what;
    }

    // Landscape: the icons end at the side padding, and the clock ignores the measured position.
    Pane landscape = shippedPane("galaxy-z-flip7", [](Pane& p) { p.orientation = "landscape"; });
    // The measured cx 90 and cy 9 are supplied only to show they are ignored in landscape.
    StatusBar flip = statusBarOf(landscape, withDocument(resolve(landscape), parse(R"({"statusBar":{"time":{"cx":90,"cy":9}}})")));
    auto d = flip.derived();
    // The icons' right edge is the width minus the trailing padding.
    EXPECT_EQ(d.androidIconRight, flip.size().width - d.androidTrailing);
    auto clock = drawn(flip).first("9:30");
    ASSERT_TRUE(clock);
    // The clock's left edge is the leading padding itself, not a centre taken from the record.
    EXPECT_EQ(clock->rect.x, d.androidLeading);
    EXPECT_EQ(clock->rect.y, flip.bar.height / 2 - 8.5);
}

TEST(StatusBarPlacement, AndroidPaddingGrowsByWhatTheCornerTakes)
{
    struct Case {
        const char* what;
        JSON overlay;
        double leading, trailing;
    } cases[] = {
        { "square screen", parse(R"({"screen":{"cornerRadius":0}})"), 16, 16 },
        { "corner within the bar's middle", parse(R"({"screen":{"cornerRadius":12}})"), 16, 16 },
        { "pixel 9's corners", parse(R"({"screen":{"cornerRadius":38}})"), cornerPadding(38), cornerPadding(38) },
        { "corners of their own",
            parse(R"({"screen":{"cornerRadius":38,"cornerRadii":{"topLeft":20,"topRight":50,"bottomRight":0,"bottomLeft":0}}})"),
            cornerPadding(20), cornerPadding(50) },
        // A viewport that starts past the corner's curve needs no more padding on that side.
        { "viewport clear of the left corner", parse(R"({"screen":{"cornerRadius":38},"viewport":{"x":40,"current":{"w":320}}})"), 16,
            cornerPadding(38) },
    };
    for (const auto& c : cases) {
        // Each overlay is applied to the same Pixel 9 pane.
        auto d = statusBarOf("pixel-9", c.overlay).derived();
        EXPECT_NEAR(d.androidLeading, c.leading, 1e-9) << c.what;
        EXPECT_NEAR(d.androidTrailing, c.trailing, 1e-9) << c.what;
    }
    // The measured clock position and icon region stay as measured.
    auto measured = statusBarOf("pixel-9", parse(R"({"statusBar":{"iconRegion":{"right":350},"time":{"cx":12}}})"));
    // 350 is kept although the corner rule alone would end the icons near 360 − 26.29 ≈ 333.7.
    EXPECT_EQ(measured.derived().androidIconRight, 350);
    // The measured cx 12 becomes the drawn clock's left x.
    EXPECT_EQ(drawn(measured).first("9:30")->rect.x, 12);
}

// On every shipped Android device, posture and orientation, no text or mark of the status bar
// reaches past the screen's rounded corners.
TEST(StatusBarPlacement, AndroidStatusContentStaysInsideTheScreenCorners)
{
    const Catalogue& catalogue = test::shippedCatalogue();
    int checked = 0;
    // Only devices whose "os" is "android" are swept.
    for (const JSON& device : catalogue.devices()) {
        if (device["os"].string() != "android")
            continue;
        for (const JSON& posture : device["postures"].array()) {
            for (const char* orientation : { "portrait", "landscape" }) {
                Pane pane = shippedPane(device["id"].string(), [&](Pane& p) {
                    p.postureId = posture["id"].string();
                    p.orientation = orientation;
                });
                // A posture and orientation that do not resolve give a falsy result and are
                // skipped.
                auto resolved = Resolver::resolve(pane, catalogue);
                if (!resolved)
                    continue; // a posture that offers no such orientation, or needs another layout
                std::string what = pane.deviceId + " " + pane.postureId + " " + orientation;
                CornerRadii corners = resolved->screenCorners();
                Dimensions screen = resolved->screen();
                Viewport current = resolved->current();
                for (const ChromeBar& bar : resolved->bars()) {
                    // Written as !(height > 0) so a NaN height is skipped as well as zero or
                    // negative ones.
                    if (bar.kind != "status" || !(bar.height > 0))
                        continue;
                    StatusBar status { pane, *resolved, bar, Color::white(), false };
                    auto drawing = record(int(screen.w), int(screen.h), [&](const DrawContext& ctx) {
                        // The bar draws at its own origin; shifting by the viewport's x and the
                        // bar's y puts recorded rects in screen coordinates, where the corners are
                        // measured.
                        cairo_translate(ctx.cr, current.x, bar.y);
                        status.draw(ctx);
                    });
                    // A point in a top corner's square lies within that corner's circle.
                    auto withinCorner = [](Point p, Point centre, double radius) {
                        // 1e-9 lets a point exactly on the circle pass despite rounding.
                        return std::hypot(p.x - centre.x, p.y - centre.y) <= radius + 1e-9;
                    };
                    for (const auto& item : drawing.items) {
                        const Rect& r = item.rect;
                        double left = corners.topLeft, right = corners.topRight;
                        // Only an item whose top-left point lies in the r × r square of the
                        // top-left corner is tested, against the circle centred at (r, r).
                        if (r.minX() < left && r.minY() < left) {
                            EXPECT_TRUE(withinCorner({ r.minX(), r.minY() }, { left, left }, left))
                                << what << ": " << item.name << " starts at " << r.minX() << ", " << r.minY();
                        }
                        // Mirror of the left check: the item's top-right point against the circle
                        // centred r in from the right edge and r down.
                        if (r.maxX() > screen.w - right && r.minY() < right) {
                            EXPECT_TRUE(withinCorner({ r.maxX(), r.minY() }, { screen.w - right, right }, right))
                                << what << ": " << item.name << " ends at " << r.maxX() << ", " << r.minY();
                        }
                        ++checked;
                    }
                }
            }
        }
    }
    // Guards against a sweep that passes because nothing was drawn or nothing resolved.
    EXPECT_GT(checked, 50);
}

TEST(StatusBarLayouts, WhatEachVariantDraws)
{
    struct Case {
        const char* what;
        StatusBar bar;
        std::vector<std::string> items;
    } cases[] = {
        { "Android", statusBarOf("pixel-9"), { "background", "9:30", "wifi", "signal", "battery" } },
        { "One UI", statusBarOf("galaxy-s24"), { "background", "9:30", "wifi", "one-ui-signal", "battery", "100" } },
        { "One UI without cellular", statusBarOf("galaxy-s24", parse(R"({"statusBar":{"cellular":false}})")),
            { "background", "9:30", "wifi", "battery", "100" } },
        { "One UI tablet", statusBarOf("galaxy-tab-s10"), { "background", "9:30", "wifi", "battery", "100" } },
        { "notch", statusBarOf("iphone-17e"), { "background", "9:41", "signal", "wifi", "battery" } },
        { "home button", statusBarOf("iphone-se-3"), { "background", "Network Provider", "wifi", "9:41", "battery" } },
        { "iPad, Safari 27", statusBarOf("ipad-pro-11"), { "background", "9:41  Fri 20 Nov  Safari", "wifi", "battery", "100" } },
        { "iPad, Safari 26", statusBarOf("ipad-pro-11", JSON::emptyObject(), [](Pane& p) { p.osVersion = p.browserVersion = "26"; }),
            { "background", "9:41  Fri 20 Nov", "wifi", "100%", "battery" } },
        { "iPad without the app label", statusBarOf("ipad-pro-11", parse(R"({"statusBar":{"showApp":false}})")),
            { "background", "9:41  Fri 20 Nov", "wifi", "battery", "100" } },
        { "iPad, charge beside the battery", statusBarOf("ipad-pro-11", parse(R"({"statusBar":{"batteryStyle":"outside","app":"Mail"}})")),
            { "background", "9:41  Fri 20 Nov  Mail", "wifi", "100%", "battery" } },
        { "compact iPad without a clock",
            statusBarOf("ipad-pro-11", parse(R"({"chromePresentation":{"sizeClass":"compact"},"statusBar":{"showTime":false}})")),
            { "background", "wifi", "battery", "100" } },
        { "windowed iPad beside another app",
            statusBarOf("ipad-pro-11", parse(R"({"body":{"style":"window"},"selection":{"posture":"split-half"}})")),
            { "background", "9:41  Fri 20 Nov  Safari" } },
        { "iPad without connectivity", statusBarOf("ipad-pro-11", parse(R"({"statusBar":{"showConnectivity":false}})")),
            { "background", "9:41  Fri 20 Nov  Safari" } },
    };
    // Names are compared in drawing order, so each variant must paint its background first and its
    // marks in the listed order.
    for (const auto& c : cases) {
        auto r = drawn(c.bar);
        // The recording's healthy flag must hold for each variant as well as the item list.
        EXPECT_TRUE(r.healthy) << c.what;
        EXPECT_EQ(names(r), c.items) << c.what;
    }

    // An iOS bar lower than 20 shows only its background, or nothing without it.
    StatusBar low = statusBarOf("iphone-17");
    // 19.5 is just under the 20 below which an iOS bar shows no content.
    low.bar.height = 19.5;
    EXPECT_EQ(names(drawn(low)), std::vector<std::string> { "background" });
    low.paintsBackground = false;
    EXPECT_TRUE(drawn(low).items.empty());
}

TEST(StatusBarLayouts, InkFollowsTheBackgroundExceptTheGreySignal)
{
    // BCBCBC and BBBBBB differ by one step yet flip the ink from black to white, pinning the
    // switch point between them.
    for (auto [background, ink] : { std::pair { "FFFFFF", "000000" }, std::pair { "BCBCBC", "000000" }, std::pair { "BBBBBB", "FFFFFF" },
             std::pair { "202124", "FFFFFF" } }) {
        StatusBar bar = statusBarOf("iphone-17e");
        bar.background = Color::hex(background);
        auto r = drawn(bar);
        EXPECT_EQ(hexDigits(r.first("9:41")->ink), ink) << background;
        EXPECT_EQ(hexDigits(r.first("battery")->ink), ink) << background;
        // The notch phone's signal mark stays BDBDBD whatever the background.
        EXPECT_EQ(hexDigits(r.first("signal")->ink), "BDBDBD") << background;
    }
    // The One UI charge is cut out of the battery in the background colour.
    StatusBar galaxy = statusBarOf("galaxy-s24");
    galaxy.background = Color::hex("3366CC");
    // The charge text's ink equals the background, here 3366CC.
    EXPECT_EQ(hexDigits(drawn(galaxy).first("100")->ink), "3366CC");
}

TEST(StatusBarLayouts, IslandMarksByWidthAndDevice)
{
    struct Case {
        std::string device;
        double batteryX, batteryY;
    } cases[] = {
        { "iphone-17", 1015.0 / 3, 77.0 / 3 },
        { "iphone-17-pro-max", 368.5, 77.0 / 3 }, // 440 wide: its own positions
        { "iphone-air", 354.5, 77.0 / 3 + 6 },    // lowered by 6
        { "iphone-16", 1015.0 / 3 - 9, 77.0 / 3 }, // 393 wide: shifted with the width
    };
    // On iphone-17 the battery's middle is 1015 / 3 ≈ 338.33 across and 77 / 3 ≈ 25.67 down;
    // iphone-16 is 393 wide, 9 less than 402, so its battery moves 9 left. Every case keeps the
    // battery 29 wide.
    for (const auto& c : cases) {
        auto battery = drawn(statusBarOf(c.device)).first("battery");
        ASSERT_TRUE(battery) << c.device;
        EXPECT_NEAR(battery->rect.midX(), c.batteryX, 1e-9) << c.device;
        EXPECT_NEAR(battery->rect.midY(), c.batteryY, 1e-9) << c.device;
        EXPECT_NEAR(battery->rect.width, 29, 1e-9) << c.device;
    }

    // A measured clock "cx" of 0 falls back to 63 on a notch phone, and is used as 0 elsewhere.
    auto notch = drawn(statusBarOf("iphone-17e", parse(R"({"statusBar":{"time":{"cx":0}}})"))).first("9:41");
    auto island = drawn(statusBarOf("iphone-17", parse(R"({"statusBar":{"time":{"cx":0}}})"))).first("9:41");
    // The notch phone treats a cx of 0 as absent and uses 63.
    EXPECT_NEAR(notch->rect.midX(), 63, 1e-9);
    // The island phone uses the 0 as given.
    EXPECT_NEAR(island->rect.midX(), 0, 1e-9);

    // A notch phone in landscape uses the generic clock and the row at 0.81 of the width.
    Pane landscape = shippedPane("iphone-17e", [](Pane& p) { p.orientation = "landscape"; });
    ResolvedPane turned = resolve(landscape);
    // Built by hand: a top status bar 24 high at y 0 with an empty record.
    ChromeBar bar { "top-0", "status", "top", 24, 0, false, JSON::emptyObject() };
    auto row = drawn(StatusBar { landscape, turned, bar, Color::white(), true });
    double width = turned.current().w;
    auto wifi = row.first("wifi");
    ASSERT_TRUE(wifi);
    // Traced: the row is 20 + 6 + 19 + 6 + 29 = 80 wide, centred at 0.81 of the width, so it
    // starts 40 left of that point; wifi follows a 20-wide mark and a 6 gap and is 19 wide, so its
    // middle is 20 + 6 + 9.5 = 35.5 into the row.
    EXPECT_NEAR(wifi->rect.midX(), 0.81 * width - (20 + 6 + 19 + 6 + 29) / 2.0 + 20 + 6 + 19 / 2.0, 1e-9);
    // Its clock is the generic one, which takes the measured position as it is.
    EXPECT_NEAR(row.first("9:41")->rect.midX(), 63, 1e-9);
    EXPECT_NEAR(row.first("9:41")->rect.midY(), 27, 1e-9);
}

TEST(StatusBarLayouts, EveryShippedDeviceDrawsItsStatusBars)
{
    // More than 20 devices are required so an empty or truncated catalogue cannot pass.
    auto devices = test::shippedCatalogue().raw()["devices"].array();
    ASSERT_GT(devices.size(), 20u);
    int drawnBars = 0;
    for (const JSON& device : devices) {
        const std::string& id = device["id"].string();
        for (bool collapsed : { false, true }) {
            // Each device is drawn both expanded and collapsed, since collapsing can change which
            // bars resolve.
            Pane pane = shippedPane(id, [&](Pane& p) { p.setCollapsed(collapsed); });
            ResolvedPane resolved = resolve(pane);
            for (const ChromeBar& bar : resolved.bars()) {
                // Standalone bars are drawn with StatusBar as well; a bar with zero or NaN height
                // is skipped.
                if ((bar.kind != "status" && bar.kind != "standalone") || !(bar.height > 0))
                    continue;
                auto r = drawn(StatusBar { pane, resolved, bar, Color::hex("F7F7F7"), true });
                EXPECT_TRUE(r.healthy) << id;
                // Every drawn bar must include a battery mark.
                EXPECT_TRUE(r.first("battery")) << id << (collapsed ? " collapsed" : "");
                ++drawnBars;
            }
        }
    }
    // Guards against a loop that drew almost nothing.
    EXPECT_GT(drawnBars, 40);
}

TEST(StatusPiece, DrawsTheResolvedStatusBarsInTheirBoxes)
{
    // One device of each kind of status bar: island, notch, home button, tablet, Android, One UI
    // foldable, the dual-screen device (a status bar 0 high) and a desktop (none).
    const char* devices[] = { "iphone-17", "iphone-17e", "iphone-se-3", "ipad-pro-11", "pixel-9", "galaxy-z-flip7", "iphone-duo",
        "mb-air-13" };
    struct Run {
        std::vector<std::string> args;
        JSON expected;
        std::future<test::ProcessResult> result;
        std::string view;
    };
    std::vector<Run> runs;
    for (const char* id : devices) {
        for (bool collapsed : { false, true }) {
            Pane pane = shippedPane(id, [&](Pane& p) { p.setCollapsed(collapsed); });
            ResolvedPane resolved = resolve(pane);
            JSON::Array expected;
            Viewport current = resolved.current();
            for (const ChromeBar& bar : resolved.bars()) {
                if ((bar.kind == "status" || bar.kind == "standalone") && bar.height > 0)
                    expected.push_back(JSON { { "h", bar.height }, { "w", current.w }, { "x", current.x }, { "y", bar.y } });
            }
            std::vector<std::string> args = { "--device", id, "--only", "status", "--scale", "1", "--regions" };
            if (collapsed)
                args.insert(args.end(), { "--toolbar", "collapsed" });
            // Phone Safari with its toolbar collapsed shows the scrim in place of the status bar.
            bool scrim = pane.browserId == "safari-ios" && collapsed;
            // Each render starts on its own thread at once; args are captured by value, and every
            // future is collected before any get, so the processes run side by side.
            runs.push_back({ args, JSON(expected), std::async(std::launch::async, [args] {
                return test::runProcess(test::binaryPath("lumora-chrome-render"), args);
            }), scrim ? "Scrim" : "StatusBar" });
        }
    }
    for (Run& run : runs) {
        // get blocks until that render finishes.
        auto result = run.result.get();
        ASSERT_EQ(result.exitCode, 0) << test::describe(run.args) << result.err;
        auto report = JSON::decode(result.out);
        ASSERT_TRUE(report) << test::describe(run.args);
        JSON::Array drawnBoxes;
        for (const JSON& piece : (*report)["pieces"].array()) {
            // Every reported piece must come from the expected view: Scrim for collapsed phone
            // Safari, StatusBar otherwise.
            EXPECT_EQ(piece["view"].string(), run.view) << test::describe(run.args);
            drawnBoxes.push_back(piece["rect"]);
        }
        EXPECT_EQ(JSON(drawnBoxes), run.expected) << test::describe(run.args);
    }
}

TEST(StatusPiece, PlacesTheClockAndMarksOfEachLayout)
{
    using test::renderPane;
    // Compares a reported rect's four numbers within 1e-3.
    auto near = [](const JSON& rect, double x, double y, double w, double h) {
        return std::abs(rect["x"].number() - x) < 1e-3 && std::abs(rect["y"].number() - y) < 1e-3
            && std::abs(rect["w"].number() - w) < 1e-3 && std::abs(rect["h"].number() - h) < 1e-3;
    };
    // Middle point of a reported rect.
    auto centre = [](const JSON& rect) {
        return Point { rect["x"].number() + rect["w"].number() / 2, rect["y"].number() + rect["h"].number() / 2 };
    };

    auto pixel = renderPane({ "--device", "pixel-9", "--only", "status" });
    ASSERT_EQ(pixel.exitCode, 0) << pixel.err;
    // Pixel 9's corners (38) push the clock and the marks in from the 16 of a square screen.
    double pixelPadding = cornerPadding(resolve(shippedPane("pixel-9")).screenCorners().topLeft);
    EXPECT_NEAR(pixel.item("text", "9:30")["rect"]["x"].number(), pixelPadding, 1e-6);
    EXPECT_EQ(pixel.item("text", "9:30")["rect"]["y"].number(), 3.5);
    auto battery = pixel.items("name", "battery");
    ASSERT_EQ(battery.size(), 1u);
    // The battery is 9 wide, 16 high, 4 down, and ends at the right padding of the 360-wide
    // screen.
    EXPECT_TRUE(near(battery[0]["rect"], 360 - pixelPadding - 9, 4, 9, 16)) << battery[0].encode();
    EXPECT_EQ(battery[0]["ink"].string(), "000000");
    // --fill sets the bar's background, so the battery ink flips to white and a sampled pixel
    // shows the fill.
    auto dark = renderPane({ "--device", "pixel-9", "--only", "status", "--fill", "202124" });
    EXPECT_EQ(dark.item("name", "battery")["ink"].string(), "FFFFFF");
    EXPECT_EQ(dark.pixel(100, 5), "202124");

    auto galaxy = renderPane({ "--device", "galaxy-s24", "--only", "status" });
    const JSON capsule = galaxy.item("name", "battery");
    double galaxyEnd = 360 - cornerPadding(resolve(shippedPane("galaxy-s24")).screenCorners().topRight);
    // The One UI capsule is 26 × 12 and ends at the right padding; the charge text's middle, 13 in
    // from that end, is the capsule's middle.
    EXPECT_TRUE(near(capsule["rect"], galaxyEnd - 26, 4.5, 26, 12)) << capsule.encode();
    Point charge = centre(galaxy.item("text", "100")["rect"]);
    EXPECT_NEAR(charge.x, galaxyEnd - 13, 1e-6);

    auto island = renderPane({ "--device", "iphone-17", "--only", "status" });
    Point clock = centre(island.item("text", "9:41")["rect"]);
    // The same clock centre as the derived island case, now through the render tool.
    EXPECT_NEAR(clock.x, 69, 1e-6);
    EXPECT_NEAR(clock.y, 29.5, 1e-6);
    Point islandBattery = centre(island.item("name", "battery")["rect"]);
    // 1015 / 3 and 77 / 3 from the island marks test, to three decimals.
    EXPECT_NEAR(islandBattery.x, 338.333, 1e-3);
    EXPECT_NEAR(islandBattery.y, 25.667, 1e-3);

    auto notch = renderPane({ "--device", "iphone-17e", "--only", "status" });
    Point notchClock = centre(notch.item("text", "9:41")["rect"]);
    // The notch clock's measured-free default, 63, with its middle 27 down.
    EXPECT_NEAR(notchClock.x, 63, 1e-6);
    EXPECT_NEAR(notchClock.y, 27, 1e-6);
    EXPECT_EQ(notch.item("name", "signal")["ink"].string(), "BDBDBD");

    auto homeButton = renderPane({ "--device", "iphone-se-3", "--only", "status" });
    EXPECT_NEAR(centre(homeButton.item("text", "Network Provider")["rect"]).x, 55, 1e-6);
    // On the home-button phone, the carrier label's middle is at 55 and the clock's at 187.5.
    EXPECT_NEAR(centre(homeButton.item("text", "9:41")["rect"]).x, 187.5, 1e-6);

    auto tablet = renderPane({ "--device", "ipad-pro-11", "--only", "status" });
    const JSON line = tablet.item("text", "9:41  Fri 20 Nov  Safari");
    // The iPad's date and app line starts 25 in and 7.5 down.
    EXPECT_EQ(line["rect"]["x"].number(), 25);
    EXPECT_EQ(line["rect"]["y"].number(), 7.5);
    EXPECT_TRUE(tablet.item("text", "100").exists());
    // Dropping OS and browser to 26 removes the app name from the line and shows the charge as
    // "100%".
    auto older = renderPane({ "--device", "ipad-pro-11", "--os", "26", "--version", "26", "--only", "status" });
    EXPECT_TRUE(older.item("text", "9:41  Fri 20 Nov").exists());
    EXPECT_TRUE(older.item("text", "100%").exists());
}
