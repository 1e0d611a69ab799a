// The Run QC sheet's texts and heights as tables: card titles, chips, fidelity captions, check
// titles, item lines, estimated heights and the sheet's height against its owner window.

#include "app/sidecar/RunQCSheetText.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// One quirk has a title and one does not, so item lines can be tested both ways.
const Catalogue& catalogue()
{
    static const Catalogue made = *Catalogue::fromDocument(*JSON::decode(R"({"schemaVersion":1,
        "devices":[{"id":"iphone-17","name":"iPhone 17","os":"ios"}],
        "browsers":[{"id":"safari-ios","name":"Safari","platform":"ios"}],
        "quirks":[{"id":"ios-100vh","title":"100vh is taller than the visible area"},{"id":"untitled"}]})"));
    return made;
}

JSON parsed(const char* text)
{
    return *JSON::decode(text);
}

}

TEST(RunQCSheetText, Cards)
{
    JSON checked = parsed(R"({"device":"iphone-17","browser":"safari-ios","browser_version_label":"27","theme":"light","status":"fail",
        "viewport":{"page":{}},"engine":"system-webkit","engine_fidelity":"real-engine"})");
    EXPECT_EQ(RunQCSheetText::targetTitle(checked, catalogue()), "iPhone 17 · Safari 27 · light");
    // With every field missing, the title keeps its separators around empty parts.
    EXPECT_EQ(RunQCSheetText::targetTitle(parsed("{}"), catalogue()), " ·   · ") << "the separators stay";
    EXPECT_EQ(RunQCSheetText::fidelityCaption(checked), "Real engine · WebKit");

    struct Chip {
        const char* target;
        std::string status;
        std::optional<std::string> label;
    };
    // A "collected" field of any kind keeps the stated status; a "pass" without one becomes "n/a"
    // with the not-checked label, and "error" stays "error".
    const Chip chips[] = {
        { R"({"status":"pass","collected":{}})", "pass", std::nullopt },
        { R"({"status":"pass"})", "n/a", "Captured · not checked" },
        { R"({"status":"error"})", "error", std::nullopt },
        { R"({"status":"warn","viewport":{"page":null},"collected":1})", "warn", std::nullopt },
    };
    for (const Chip& chip : chips) {
        EXPECT_EQ(RunQCSheetText::chipStatus(parsed(chip.target)), chip.status) << chip.target;
        EXPECT_EQ(RunQCSheetText::chipLabel(parsed(chip.target)), chip.label) << chip.target;
    }

    // A launch-failure error code wins over the stated fidelity; a missing fidelity still yields a
    // "Layout match" caption for Firefox.
    const std::pair<const char*, const char*> captions[] = {
        { R"({"error":{"code":"engine_launch_failed"},"engine_fidelity":"real-mobile"})", "Engine couldn't start" },
        { R"({"engine_fidelity":"real-mobile","engine":"android-emulator"})", "Real device software · Android Emulator" },
        { R"({"engine_fidelity":"real-mobile","engine":"ios-simulator"})", "Real device software · iOS Simulator" },
        { R"({"engine":"webkit","engine_fidelity":"layout-match"})", "Layout match · drawn by WebKit" },
        { R"({"engine":"chromium","engine_fidelity":"real-engine"})", "Real engine · Blink" },
        { R"({"engine":"firefox"})", "Layout match · drawn by Gecko" },
        { R"({"engine":"desktop"})", "Desktop browser engine" },
    };
    for (const auto& [target, caption] : captions)
        EXPECT_EQ(RunQCSheetText::fidelityCaption(parsed(target)), caption) << target;

    EXPECT_EQ(RunQCSheetText::checkTitle(parsed(R"({"id":"tap_targets"})")), "Tap targets");
    EXPECT_EQ(RunQCSheetText::checkTitle(parsed(R"({"id":"font_size"})")), "Font Size");
    // Parts are split at underscores and recased, so "LOUD_name" gives "Loud Name"; a missing id
    // gives an empty title.
    EXPECT_EQ(RunQCSheetText::checkTitle(parsed(R"({"id":"LOUD_name"})")), "Loud Name");
    EXPECT_EQ(RunQCSheetText::checkTitle(parsed("{}")), "");

    // The quirk's title comes before the label, and the "ios-100vh: " prefix is taken off each
    // part of the detail.
    EXPECT_EQ(RunQCSheetText::itemText(parsed(R"({"rule_id":"ios-100vh","label":"main","detail":"ios-100vh: 120px taller; ios-100vh: again"})"),
                  catalogue()),
        "100vh is taller than the visible area · main — 120px taller; again");
    // A quirk without a title adds nothing before the label and leaves its prefix in the detail.
    EXPECT_EQ(RunQCSheetText::itemText(parsed(R"({"rule_id":"untitled","label":"a","detail":"untitled: kept"})"), catalogue()),
        "a — untitled: kept");
    EXPECT_EQ(RunQCSheetText::itemText(parsed("{}"), catalogue()), " — ");

    EXPECT_EQ(RunQCSheetText::thumbnailPath(parsed(R"({"screenshot":"/a.png","viewport_screenshot":"/v.png"})")), "/a.png");
    // An empty path is passed over, so the viewport shot is used.
    EXPECT_EQ(RunQCSheetText::thumbnailPath(parsed(R"({"screenshot_with_chrome":"","viewport_screenshot":"/v.png"})")), "/v.png");
}

TEST(RunQCSheetText, Heights)
{
    // Only "/ok.png" counts as a picture that loads.
    auto loads = [](const std::string& path) { return path == "/ok.png"; };
    JSON target = parsed(R"({"checks":[{"items":[{},{},{}]},{"items":[]}],"screenshot":"/ok.png"})");
    // 90 for the card, 30 for each check, 42 for each item (3 × 42 = 126), and 260 for the
    // thumbnail because its picture loads.
    EXPECT_EQ(RunQCSheetText::estimatedHeight(target, loads), 90 + 30 + 126 + 30 + 260);
    EXPECT_EQ(RunQCSheetText::estimatedHeight(parsed(R"({"screenshot":"/missing.png"})"), loads), 90);
    EXPECT_EQ(RunQCSheetText::estimatedHeight(parsed(R"({"viewport_screenshot":"/ok.png"})"), loads), 90) << "the viewport shot is left out";

    JSON report = parsed(R"({"targets":[{"checks":[{"items":[{},{},{}]}],"screenshot":"/ok.png"},{}]})");
    // 506 + 90 = 596 for the two targets, capped at 540 when no monitor height is given.
    EXPECT_EQ(RunQCSheetText::resultsHeight(report, loads, std::nullopt), 540) << "596 capped without a monitor";
    EXPECT_EQ(RunQCSheetText::resultsHeight(report, loads, 1400.0), 596);
    // A 900-high work area leaves 900 − 460 = 440.
    EXPECT_EQ(RunQCSheetText::resultsHeight(report, loads, 900.0), 440) << "the work area less 460";
    EXPECT_EQ(RunQCSheetText::resultsHeight(parsed(R"({"targets":[{}]})"), loads, 1400.0), 100);

    struct Case {
        JSON report;
        bool unavailable;
        bool running;
        double owner;
        double height;
    };
    const Case cases[] = {
        { JSON(), false, false, 900, 250 },
        { JSON(), true, true, 900, 455 },
        { report, false, false, 1400, 916 },
        { report, false, false, 700, 668 },
        { JSON(), false, false, 200, 168 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunQCSheetText::sheetHeight(c.report, loads, 1400.0, c.unavailable, c.running, c.owner), c.height) << c.owner;
    EXPECT_EQ(std::max(RunQCSheetText::sheetHeight(JSON(), loads, 1400.0, false, false, 200), RunQCSheetText::minimumSheetHeight), 240);

    // A change of 0.6 keeps the old height; a rise of 10 or a drop of 1.5 is taken.
    EXPECT_EQ(RunQCSheetText::ownerHeightAfter(700, 700.6), 700);
    EXPECT_EQ(RunQCSheetText::ownerHeightAfter(700, 710), 710);
    EXPECT_EQ(RunQCSheetText::ownerHeightAfter(700, 698.5), 698.5);

    EXPECT_EQ(RunQCSheetText::scopeText(3), "Checks all 3 panes on the current board.");
    // Zero panes still read as "all", and std::nullopt reads like one pane.
    EXPECT_EQ(RunQCSheetText::scopeText(0), "Checks all 0 panes on the current board.");
    EXPECT_EQ(RunQCSheetText::scopeText(1), "Checks the 1 pane on the current board.");
    EXPECT_EQ(RunQCSheetText::scopeText(std::nullopt), "Checks the 1 pane on the current board.");

    // Without a board window: what the pickers make.
    struct Picked {
        const char* device;
        const char* browser;
        const char* theme;
        const char* text;
    };
    // "both" makes two targets; empty picks are left out of the sentence, and with nothing picked
    // only the count remains.
    for (const Picked& c : { Picked { "iPhone 17", "Safari", "light", "Checks 1 target: iPhone 17 · Safari · Light." },
             Picked { "Pixel 9", "Chrome", "dark", "Checks 1 target: Pixel 9 · Chrome · Dark." },
             Picked { "iPhone 17", "Safari", "both", "Checks 2 targets: iPhone 17 · Safari · Light and Dark." },
             Picked { "", "", "", "Checks 1 target." }, Picked { "iPhone 17", "", "both", "Checks 2 targets: iPhone 17 · Light and Dark." } })
        EXPECT_EQ(RunQCSheetText::pickedScopeText(c.device, c.browser, c.theme), c.text);

    // The opening height: the estimate or the measured content, whichever is taller, within the
    // owner's content less 32, at least 240.
    struct Opening {
        double estimate, content, owner, height;
    };
    // max(estimate, content), then capped at owner − 32 and floored at 240: 900 gives 410 or 860,
    // 300 caps 410 at 268, 200 gives 168 raised to 240, and 1200 of content caps at 868.
    for (const Opening& c : { Opening { 250, 410, 900, 410 }, Opening { 860, 410, 900, 860 }, Opening { 250, 410, 300, 268 },
             Opening { 250, 100, 200, 240 }, Opening { 250, 1200, 900, 868 } })
        EXPECT_EQ(RunQCSheetText::openingHeight(c.estimate, c.content, c.owner), c.height) << c.estimate << " " << c.content << " " << c.owner;
}
