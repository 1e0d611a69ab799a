// The toolbar transition's frames against the same frames drawn the straightforward way: each
// composition drawn whole into a group the size of the picture, the two added with their
// weights. The transition mixes them only where they can differ and keeps its pictures between
// frames; what a frame shows must not change for that.

#include "chrome/composition/BrowserChromeView.h"
#include "chrome/composition/ToolbarTransition.h"
#include "tests/chrome/BackdropImages.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace lumora;

namespace {

// Largest difference of one colour channel allowed between a frame and its reference.
constexpr int kTolerance = 2;

// A composition as a live pane has it: the page picture under the glass, a page title.
BrowserChromeView live(const Pane& pane)
{
    ResolvedPane resolved = test::resolve(pane);
    Dimensions screen = resolved.screen();
    return BrowserChromeView {
        .pane = pane,
        .resolved = resolved,
        .tint = Color::white(),
        .pageTitle = "Example Domain",
        .glassBackdrop = ScreenPicture { test::pageImage(int(screen.w), int(screen.h), 1), { 0, 0, screen.w, screen.h } },
    };
}

ToolbarTransition collapsing(const std::string& device, const std::function<void(Pane&)>& edit = {})
{
    Pane expanded = test::shippedPane(device, edit);
    expanded.toolbarState = "expanded";
    Pane collapsed = expanded;
    collapsed.setCollapsed(true);
    return ToolbarTransition { live(expanded), live(collapsed) };
}

// The frame at `time` drawn the straightforward way.
void drawReference(const ToolbarTransition& transition, cairo_t* cr, double time)
{
    double progress = ToolbarTransition::ease(time);
    auto placed = [&](const BrowserChromeView& view) {
        BrowserChromeView moved = view;
        moved.resolved = ToolbarTransition::tweened(view.resolved, transition.from.resolved, transition.to.resolved, progress);
        return moved;
    };
    if (!(progress > 0) || !(progress < 1)) {
        placed(progress > 0 ? transition.to : transition.from).draw(cr);
        return;
    }
    cairo_save(cr);
    cairo_push_group(cr);
    cairo_push_group(cr);
    placed(transition.from).draw(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 1 - progress);
    cairo_push_group(cr);
    placed(transition.to).draw(cr);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    cairo_paint_with_alpha(cr, progress);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
    cairo_restore(cr);
}

// A picture of the transition's screen at `scale`, drawn by `draw`.
test::Surface picture(const ToolbarTransition& transition, double scale, const std::function<void(cairo_t*)>& draw)
{
    Dimensions screen = transition.from.resolved.screen();
    test::Surface surface = test::makeSurface(int(screen.w * scale + 0.5), int(screen.h * scale + 0.5), CAIRO_FORMAT_ARGB32);
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    draw(cr);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

// The largest difference of one channel between two pictures of the same size, and where.
struct Difference {
    int largest = 0;
    int x = 0, y = 0;
};
Difference compare(cairo_surface_t* a, cairo_surface_t* b)
{
    Difference difference;
    int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
    int stride = cairo_image_surface_get_stride(a);
    const unsigned char *pa = cairo_image_surface_get_data(a), *pb = cairo_image_surface_get_data(b);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 4 * width; ++x) {
            int d = std::abs(int(pa[y * stride + x]) - int(pb[y * stride + x]));
            if (d > difference.largest)
                difference = { d, x / 4, y };
        }
    }
    return difference;
}

::testing::AssertionResult matchesReference(const ToolbarTransition& transition, double scale, double time)
{
    auto drawn = picture(transition, scale, [&](cairo_t* cr) { transition.draw(cr, time); });
    auto reference = picture(transition, scale, [&](cairo_t* cr) { drawReference(transition, cr, time); });
    Difference d = compare(drawn.get(), reference.get());
    if (d.largest <= kTolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at time " << time << " and " << scale << "x a channel differs by " << d.largest
                                         << " at pixel (" << d.x << ", " << d.y << ")";
}

}

TEST(ToolbarTransitionFrames, MatchTheStraightforwardDissolve)
{
    // A Safari phone whose floating bar becomes the mini bar and an Android phone whose address
    // bar goes; one transition object draws its frames in turn, as the device host does, so
    // each frame starts from the pictures the last one left.
    // The Android pane also shows a fidelity label, which hangs from the viewport's top and so
    // moves as the address bar goes.
    struct Case {
        std::string device;
        double scale;
        std::optional<std::string> disclosure = std::nullopt;
    };
    const std::vector<Case> cases = {
        { "iphone-17", 3 },
        { "iphone-17", 2 },
        { "pixel-9", 3 },
        { "pixel-9", 2, "Drawn from measurements\nof another version" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device + " at " + std::to_string(int(c.scale)) + "x");
        ToolbarTransition transition = collapsing(c.device);
        transition.from.paneDisclosure = transition.to.paneDisclosure = c.disclosure;
        for (double time : { 0.0, 0.2, 0.5, 0.8, 1.0 })
            EXPECT_TRUE(matchesReference(transition, c.scale, time));
        // The middle frame is neither end: the test compares a real mix.
        auto middle = picture(transition, c.scale, [&](cairo_t* cr) { transition.draw(cr, 0.5); });
        for (double end : { 0.0, 1.0}) {
            auto still = picture(transition, c.scale, [&](cairo_t* cr) { transition.draw(cr, end); });
            EXPECT_GT(compare(middle.get(), still.get()).largest, 40);
        }
        // Expanding again, the same object reversed.
        ToolbarTransition expanding { transition.to, transition.from };
        EXPECT_TRUE(matchesReference(expanding, c.scale, 0.5));
    }
}

TEST(ToolbarTransitionFrames, EveryShippedDeviceMatchesMidway)
{
    // The region where the two compositions are mixed must hold everything that differs, and
    // what lies outside it must still be drawn there: whatever a device's bars, cutouts, fold
    // or navigation, the middle frame is the straightforward one. In landscape the panes also
    // shade their safe areas, which reach past the bars. At 1x, to keep it quick.
    for (const JSON& device : test::shippedCatalogue().devices()) {
        const std::string& id = Catalogue::entryID(device);
        for (std::string orientation : { "portrait", "landscape" }) {
            SCOPED_TRACE(id + " " + orientation);
            ToolbarTransition transition = collapsing(id, [&](Pane& pane) {
                pane.orientation = orientation;
                pane.shadeSafeAreas = orientation == "landscape";
            });
            EXPECT_TRUE(matchesReference(transition, 1, 0.5));
        }
    }
}

TEST(ToolbarTransitionFrames, WhatChangesBesideTheToolbarIsMixedWhereItIs)
{
    // The host replaces the target composition when anything else changes during the
    // transition. A change confined to the bars keeps the mix to the bars' region; one the
    // whole screen depends on mixes everywhere. Either way the frame is the straightforward one.
    struct Case {
        const char* change;
        std::string device;
        std::function<void(BrowserChromeView&)> edit;
        bool confined;
    };
    const std::vector<Case> cases = {
        { "page title and address", "iphone-17",
            [](BrowserChromeView& v) {
                v.pageTitle = "Another page";
                v.pane.url = "https://example.org/";
            },
            true },
        { "page colour", "pixel-9", [](BrowserChromeView& v) { v.tint = Color::hex("203040"); }, true },
        { "keyboard opening", "pixel-9", [](BrowserChromeView& v) { v.pane.keyboardOpen = true; }, true },
        { "keyboard opening", "iphone-17", [](BrowserChromeView& v) { v.pane.keyboardOpen = true; }, true },
        { "fidelity label", "pixel-9", [](BrowserChromeView& v) { v.paneDisclosure = "Drawn from measurements\nof another version"; },
            true },
        { "theme", "iphone-17", [](BrowserChromeView& v) { v.pane.theme = "dark"; }, false },
        { "safe-area shading", "pixel-9", [](BrowserChromeView& v) { v.pane.shadeSafeAreas = true; }, false },
        { "side column colour", "iphone-duo",
            [](BrowserChromeView& v) {
                v.pane.postureId = "closed";
                v.sideTint = Color::hex("802020");
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.change) + " on " + c.device);
        ToolbarTransition transition = collapsing(c.device, [&](Pane& pane) {
            if (c.device == "iphone-duo")
                pane.postureId = "closed";
        });
        c.edit(transition.to);
        transition.to.resolved = test::resolve(transition.to.pane);
        double progress = ToolbarTransition::ease(0.5);
        BrowserChromeView old = transition.from, young = transition.to;
        old.resolved = ToolbarTransition::tweened(old.resolved, transition.from.resolved, transition.to.resolved, progress);
        young.resolved = ToolbarTransition::tweened(young.resolved, transition.from.resolved, transition.to.resolved, progress);
        EXPECT_EQ(ToolbarTransition::changingRegion(old, young).has_value(), c.confined);
        EXPECT_TRUE(matchesReference(transition, 2, 0.5));
    }
}

TEST(ToolbarTransitionFrames, RecordedForLaterMatchesToo)
{
    // The device host's context records the drawing, which its renderer plays back later at a
    // scale of its own: the mix then goes through groups cut to the changing region, and no
    // pictures are kept. Played back, the frame is the straightforward one played back.
    ToolbarTransition transition = collapsing("iphone-17");
    const double scale = 2;
    Dimensions screen = transition.from.resolved.screen();
    auto played = [&](const std::function<void(cairo_t*)>& draw) {
        cairo_rectangle_t extents { 0, 0, screen.w * scale, screen.h * scale };
        cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        cairo_t* recorder = cairo_create(recording);
        cairo_scale(recorder, scale, scale);
        draw(recorder);
        cairo_destroy(recorder);
        auto image = picture(transition, scale, [&](cairo_t* cr) {
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, recording, 0, 0);
            cairo_paint(cr);
        });
        cairo_surface_destroy(recording);
        return image;
    };
    auto drawn = played([&](cairo_t* cr) { transition.draw(cr, 0.5); });
    auto reference = played([&](cairo_t* cr) { drawReference(transition, cr, 0.5); });
    EXPECT_FALSE(transition.scratch);
    Difference d = compare(drawn.get(), reference.get());
    EXPECT_LE(d.largest, kTolerance) << "at pixel (" << d.x << ", " << d.y << ")";
}

TEST(ToolbarTransitionFrames, LandOnThePixelsOfAnyImage)
{
    // The kept pictures must sit on the target's own pixel grid whatever maps the screen onto
    // it: a device scale and offset of the image, a context moved by a fraction of a pixel and
    // scaled, a clip, and a group pushed inside that clip (whose image starts at the clip).
    ToolbarTransition transition = collapsing("pixel-9");
    Dimensions screen = transition.from.resolved.screen();
    auto framed = [&](const std::function<void(cairo_t*)>& draw) {
        test::Surface surface = test::makeSurface(int(screen.w * 3), int(screen.h * 3), CAIRO_FORMAT_ARGB32);
        cairo_surface_set_device_scale(surface.get(), 2, 2);
        cairo_surface_set_device_offset(surface.get(), 7, 5);
        cairo_t* cr = cairo_create(surface.get());
        cairo_translate(cr, 0.3, 0.6);
        cairo_scale(cr, 1.25, 1.25);
        // The clip's edges on whole pixels: on a pixel that a clip edge cuts, the
        // straightforward way applies the clip's coverage once in each of its nested groups,
        // so that the pixel comes out fainter, where the transition applies it once.
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, 12.5, 20, screen.w * 1.25 - 50, screen.h * 1.25 - 40);
        cairo_restore(cr);
        cairo_clip(cr);
        cairo_push_group(cr);
        draw(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
        cairo_destroy(cr);
        cairo_surface_flush(surface.get());
        return surface;
    };
    for (double time : { 0.3, 0.6 }) {
        auto drawn = framed([&](cairo_t* cr) { transition.draw(cr, time); });
        auto reference = framed([&](cairo_t* cr) { drawReference(transition, cr, time); });
        Difference d = compare(drawn.get(), reference.get());
        EXPECT_LE(d.largest, kTolerance) << "at time " << time << ", pixel (" << d.x << ", " << d.y << ")";
    }
    EXPECT_TRUE(transition.scratch);
}
