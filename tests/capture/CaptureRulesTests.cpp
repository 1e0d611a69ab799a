// What a capture decides without a display: scale, captions, file names, notes and the
// sentences the user sees.
#include "app/capture/CaptureImage.h"
#include "app/capture/CaptureRules.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace lumora {
namespace {

ResolvedPane withRatio(const JSON& dpr)
{
    JSON raw = test::resolve(test::shippedPane("iphone-17")).raw;
    JSON screen = raw["screen"].with("dpr", dpr);
    return ResolvedPane(raw.with("screen", screen), "Device", "Browser", JSON());
}

TEST(CaptureScale, OnePaneTakesItsRatioAboveTwoSeveralTakeTwo)
{
    struct Case {
        std::vector<JSON> ratios;
        double scale;
    } cases[] = {
        { { JSON(3) }, 3 },
        { { JSON(2.625) }, 2.625 },
        { { JSON(1) }, 2 },
        { { JSON(2) }, 2 },
        { { JSON(0) }, 2 },
        { { JSON(-4) }, 2 },
        { { JSON("3") }, 2 },
        { { JSON() }, 2 },
        { { JSON(std::numeric_limits<double>::infinity()) }, 2 },
        { { JSON(std::nan("")) }, 2 },
        { { JSON(3), JSON(3) }, 2 },
        { { JSON(1), JSON(3), JSON(2) }, 2 },
        { {}, 2 },
    };
    for (const Case& c : cases) {
        std::vector<ResolvedPane> panes;
        for (const JSON& ratio : c.ratios)
            panes.push_back(withRatio(ratio));
        EXPECT_EQ(CaptureRules::captureScale(panes), c.scale) << JSON(JSON::Array(c.ratios)).encode();
    }
}

TEST(CaptureCaption, PartsJoinedByMiddleDots)
{
    struct Case {
        std::string device;
        std::function<void(Pane&)> edit;
        std::string caption;
    } cases[] = {
        { "iphone-17", {}, "iPhone 17 · Safari 27 · Compact · Expanded · Light" },
        { "iphone-17", [](Pane& p) { p.theme = "dark"; }, "iPhone 17 · Safari 27 · Compact · Expanded · Dark" },
        { "iphone-17", [](Pane& p) { p.theme = "system"; }, "iPhone 17 · Safari 27 · Compact · Expanded · System" },
        { "iphone-17", [](Pane& p) { p.keyboardOpen = true; }, "iPhone 17 · Safari 27 · Compact · Expanded · Light · Keyboard" },
        { "iphone-17", [](Pane& p) { p.orientation = "landscape"; }, "iPhone 17 · Safari 27 · Compact · Expanded · Light · Landscape" },
        { "iphone-17", [](Pane& p) {
             p.orientation = "landscape";
             p.keyboardOpen = true;
         },
            "iPhone 17 · Safari 27 · Compact · Expanded · Light · Keyboard · Landscape" },
    };
    for (const Case& c : cases) {
        Pane pane = test::shippedPane(c.device, c.edit);
        EXPECT_EQ(CaptureRules::captureCaption(pane, test::resolve(pane)), c.caption);
    }
}

TEST(CaptureCaption, LayoutWordsAreCapitalisedAndAMissingToolbarLeavesAnEmptyPart)
{
    Pane pane = test::shippedPane("iphone-17", [](Pane& p) { p.layoutId = "toolbar-top"; });
    ResolvedPane resolved = test::resolve(test::shippedPane("iphone-17"));
    ResolvedPane noToolbar(resolved.raw.with("selection", resolved.selection().with("toolbar", JSON(3))), resolved.deviceName,
        resolved.browserName, JSON());
    EXPECT_EQ(CaptureRules::captureCaption(pane, noToolbar), "iPhone 17 · Safari 27 · Toolbar Top ·  · Light");
}

TEST(CaptureFiles, DefaultNameIsTheUTCTimeWithDashes)
{
    // 2026-03-01T09:05:07Z
    auto time = std::chrono::system_clock::from_time_t(1772355907);
    EXPECT_EQ(CaptureRules::defaultFileName("board", time), "Lumora-board-2026-03-01T09-05-07Z.png");
    EXPECT_EQ(CaptureRules::defaultFileName("pane", time + std::chrono::milliseconds(999)), "Lumora-pane-2026-03-01T09-05-07Z.png");
    // An unknown kind is copied as it is.
    EXPECT_EQ(CaptureRules::defaultFileName("odd kind", time), "Lumora-odd kind-2026-03-01T09-05-07Z.png");
}

TEST(CaptureFiles, FirstFreeNameSkipsNamesWhosePictureOrNotesExist)
{
    const std::string name = "Lumora-pane-2026-03-01T09-05-07Z.png";
    struct Case {
        std::set<std::string> taken;
        std::string free;
    } cases[] = {
        { {}, name },
        { { "Lumora-pane-2026-03-01T09-05-07Z.png" }, "Lumora-pane-2026-03-01T09-05-07Z-2.png" },
        { { "Lumora-pane-2026-03-01T09-05-07Z.json" }, "Lumora-pane-2026-03-01T09-05-07Z-2.png" },
        { { "Lumora-pane-2026-03-01T09-05-07Z.png", "Lumora-pane-2026-03-01T09-05-07Z-2.json" },
            "Lumora-pane-2026-03-01T09-05-07Z-3.png" },
        { { "Lumora-pane-2026-03-01T09-05-07Z-2.png" }, name },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureRules::firstFreeFileName(name, [&](const std::string& file) { return c.taken.contains(file); }), c.free);
}

TEST(CaptureFiles, NotesDocumentHasTheNotesAndTheThreeFidelitySentences)
{
    EXPECT_EQ(CaptureRules::notesDocument({}).encode({ .escapeSlashes = false }),
        R"({"capture_notes":[],"engine_fidelity_notes":["Safari toolbar glass uses sampled page underlay fitted to native Safari captures, without backdrop blur.",)"
        R"("The keyboard diffuses actual page pixels; its blur is an approximation fitted to Safari captures.",)"
        R"("Form controls use GTK styling; iOS Safari draws them differently."]})");
    EXPECT_EQ(CaptureRules::notesDocument({ "a", "b" })["capture_notes"], JSON::array({ JSON("a"), JSON("b") }));
}

// Page pixels the engine gave at a lower density than the picture's are named in one more
// fidelity sentence; at the picture's density (or above, or unknown) there is none.
TEST(CaptureFiles, FidelityNotesSayWhenPagePixelsWereScaledUp)
{
    struct Case {
        std::optional<double> page;
        double picture;
        std::optional<std::string> note;
    } cases[] = {
        { 1, 3, "Page pixels were captured at 1× and scaled to 3×." },
        { 1, 2, "Page pixels were captured at 1× and scaled to 2×." },
        { 1, 1.87, "Page pixels were captured at 1× and scaled to 1.87×." },
        { 1.5, 2, "Page pixels were captured at 1.5× and scaled to 2×." },
        { 2, 2, std::nullopt },
        { 2.004, 2, std::nullopt },
        { 3, 2, std::nullopt },
        { std::nullopt, 2, std::nullopt },
        { 0, 2, std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaptureRules::pageScaleNote(c.page, c.picture), c.note) << c.page.value_or(-1) << " " << c.picture;
        JSON document = CaptureRules::notesDocument({}, c.page, c.picture);
        const JSON& fidelity = document["engine_fidelity_notes"];
        ASSERT_EQ(fidelity.array().size(), c.note ? 4u : 3u);
        if (c.note) {
            EXPECT_EQ(fidelity[3].string(), *c.note);
        }
    }
}

// A sheet that would pass the largest picture in either direction is drawn at the largest scale
// that fits; one that fits keeps its scale.
TEST(CaptureFiles, SheetsBeyondTheLargestPictureAreDrawnSmaller)
{
    struct Case {
        double width;
        double height;
        double scale;
        double fitted;
    } cases[] = {
        { 5142, 946, 2, 2 },
        { 16383.5, 946, 2, 2 },
        { 17520, 1152, 2, 1.87 },
        { 900, 20000, 2, 1.638 },
        { 40000, 40000, 3, 0.819 },
    };
    for (const Case& c : cases) {
        double fitted = CaptureRules::fittingScale(c.width, c.height, c.scale);
        EXPECT_DOUBLE_EQ(fitted, c.fitted) << c.width << " x " << c.height;
        EXPECT_LE(std::round(std::max(c.width, c.height) * fitted), CaptureRules::largestPictureSide);
    }
    EXPECT_EQ(CaptureRules::fittedSheetNote(2, 1.87), "The sheet was drawn at 1.87× instead of 2× to stay within the largest picture of 32,767 pixels a side.");
    EXPECT_EQ(CaptureRules::scaleText(2.5), "2.5×");
    EXPECT_EQ(CaptureRules::scaleText(1.05), "1.05×");
}

TEST(CaptureNotices, ByKindAndOnTheClipboard)
{
    struct Case {
        std::string kind;
        std::string notice;
    } cases[] = {
        { "board", "Couldn't capture this board. Try again." },
        { "pair", "Couldn't capture this pair. Press Dual theme first, then try again, or use Page Only." },
        { "pane", "Couldn't capture this pane. Try again, or use Page Only." },
        { "page", "Couldn't capture this pane. Try again, or use Page Only." },
        { "other", "Couldn't capture this pane. Try again, or use Page Only." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureRules::failureNotice(c.kind), c.notice) << c.kind;
    EXPECT_EQ(CaptureRules::clipboardNotice({}), "Capture copied to clipboard");
    EXPECT_EQ(CaptureRules::clipboardNotice({ "one", "two" }), "Capture copied to clipboard · one · two");
    EXPECT_EQ(CaptureRules::notSavedNotice, "The capture was not saved.");
}

TEST(CaptureFailures, DescriptionsNameTheStep)
{
    EXPECT_EQ(CaptureFailure::of(CaptureError::NoPane).description(), "noPane");
    EXPECT_EQ(CaptureFailure::of(CaptureError::PageNotReady).description(), "pageNotReady");
    EXPECT_EQ(CaptureFailure::because(CaptureFailure::Kind::Unresolved, "unknown_device").description(), "unresolved(unknown_device)");
    EXPECT_EQ(CaptureFailure::because(CaptureFailure::Kind::TimedOut, "").description(), "timedOut");
}

}
}
