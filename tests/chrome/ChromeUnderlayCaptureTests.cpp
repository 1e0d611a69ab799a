// The strip capture under the bars, run against a fake page: the scripts it sends, in order,
// the strips it takes and composes, and how each failure ends with the page given back.
#include "chrome/composition/ChromeUnderlayCapture.h"
#include "tests/chrome/BackdropImages.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

using namespace lumora;
using namespace lumora::test;
namespace Capture = lumora::NativeChromeCapture;

namespace {

constexpr const char* kID = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// Answers scripts by their first words, hands out the queued snapshots and sleeps at once
// (or sets the cancellation first, when asked to).
struct FakePage : UnderlayPage {
    std::vector<std::string> scripts;
    std::vector<std::pair<double, double>> snapshots;
    std::vector<unsigned> sleeps;
    JSON measurement = JSON { { "x", 0 }, { "y", 812.5 }, { "remaining", 1000 }, { "fixed", JSON(JSON::Array {}) } };
    std::optional<std::string> failing; // scripts starting with this fail
    JSON releaseResult = JSON(true);
    std::deque<std::uint32_t> snapshotColours { 0xFF00FF00, 0xFFFF00FF };
    bool snapshotFails = false;
    std::shared_ptr<bool> cancelOnSleep;

    void evaluate(const std::string& script, std::function<void(Expected<JSON, std::string>)> done) override
    {
        scripts.push_back(script);
        if (failing && script.starts_with(*failing))
            return done(Unexpected(std::string("Error: Underlay scroll ownership changed")));
        if (script.starts_with("({x:scrollX"))
            return done(measurement);
        if (script.starts_with("window.__lumoraChromeCapture?.id"))
            return done(releaseResult);
        if (script.starts_with("(()=>{const c="))
            return done(JSON(2000));
        done(JSON(true));
    }
    void snapshot(double width, double scale, std::function<void(Expected<Capture::Image, std::string>)> done) override
    {
        snapshots.emplace_back(width, scale);
        if (snapshotFails)
            return done(Unexpected(std::string("There was an error creating the snapshot")));
        std::uint32_t colour = snapshotColours.front();
        snapshotColours.pop_front();
        done(Capture::Image { flatImage(int(360 * scale), int(700 * scale), colour), { 360, 700 } });
    }
    void sleep(unsigned milliseconds, std::shared_ptr<const bool>, std::function<void()> done) override
    {
        sleeps.push_back(milliseconds);
        if (cancelOnSleep)
            *cancelOnSleep = true;
        done();
    }

    // The kinds of script run, in order: measure, claim, step, release.
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> result;
        for (const std::string& script : scripts) {
            if (script.starts_with("({x:scrollX"))
                result.push_back("measure");
            else if (script.starts_with("(()=>{if(Math.abs"))
                result.push_back("claim");
            else if (script.starts_with("(()=>{const c="))
                result.push_back("step");
            else if (script.starts_with("window.__lumoraChromeCapture?.id"))
                result.push_back("release");
            else
                result.push_back("?");
        }
        return result;
    }
};

ResolvedPane glassFixture()
{
    std::ifstream file(std::string(LUMORA_SOURCE_DIR) + "/tests/fixtures/resolved/glass-split.json");
    std::stringstream text;
    text << file.rdbuf();
    return ResolvedPane(parse(text.str()), "", "", JSON());
}

struct Outcome {
    std::optional<Expected<Capture::Image, UnderlayCaptureError>> result;
    int calls = 0;
};

// The request the tests start from: a blue page of 360 × 700 points at 1×.
ChromeUnderlayRequest fixtureRequest(std::shared_ptr<bool> cancelled = std::make_shared<bool>(false))
{
    return {
        .page = { flatImage(360, 700, 0xFF0000FF), { 360, 700 } },
        .resolved = glassFixture(),
        .edgeColor = Color::hex("E0E0E0"),
        .topEdgeColor = Color::hex("102030"),
        .columnEdgeColor = Color::hex("405060"),
        .scale = 1,
        .dark = false,
        .id = kID,
        .cancelled = std::move(cancelled),
    };
}

// Starts the capture; the outcome fills in as it ends.
std::shared_ptr<Outcome> start(const std::shared_ptr<FakePage>& page, ChromeUnderlayRequest request)
{
    auto outcome = std::make_shared<Outcome>();
    captureChromeUnderlay(page, std::move(request), [outcome](Expected<Capture::Image, UnderlayCaptureError> result) {
        outcome->result = std::move(result);
        ++outcome->calls;
    });
    return outcome;
}

Outcome run(const std::shared_ptr<FakePage>& page, std::shared_ptr<bool> cancelled = std::make_shared<bool>(false),
    std::function<void()> pageGivenBack = nullptr)
{
    ChromeUnderlayRequest request = fixtureRequest(std::move(cancelled));
    request.pageGivenBack = std::move(pageGivenBack);
    return *start(page, std::move(request));
}

std::uint32_t pixelAt(const Capture::Image& image, int x, int y)
{
    cairo_surface_t* surface = image.surface.get();
    cairo_surface_flush(surface);
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface))[x];
}

using Kinds = std::vector<std::string>;

}

TEST(UnderlayScripts, TextsAsThePageRunsThem)
{
    EXPECT_EQ(UnderlayScripts::claim(0, 812.5, "ID"),
        "(()=>{if(Math.abs(scrollX-0.0)>.5||Math.abs(scrollY-812.5)>.5)throw Error('Underlay scroll ownership changed');\n"
        "const anchors=[document.documentElement,document.body].filter(Boolean).map(e=>[e,e.style.getPropertyValue('overflow-anchor'),"
        "e.style.getPropertyPriority('overflow-anchor'),e.hasAttribute('style')]);\n"
        "anchors.forEach(([e])=>e.style.setProperty('overflow-anchor','none','important'));\n"
        "window.__lumoraChromeCapture={id:'ID',x:0.0,y:812.5,expectedX:scrollX,expectedY:scrollY,anchors};return true;})()");
    EXPECT_EQ(UnderlayScripts::step("ID", 0, 862.5),
        "(()=>{const c=window.__lumoraChromeCapture;\n"
        "if(!c||c.id!=='ID'||Math.abs(scrollX-c.expectedX)>.5||Math.abs(scrollY-c.expectedY)>.5)throw Error('Underlay scroll ownership changed');\n"
        "scrollTo({left:0.0,top:862.5,behavior:'instant'});c.expectedX=scrollX;c.expectedY=scrollY;\n"
        "return document.documentElement.getBoundingClientRect().height;})()");
    // The release tolerates exactly half a point, as the claim and the steps do.
    std::string release = UnderlayScripts::release("ID");
    EXPECT_TRUE(release.starts_with("window.__lumoraChromeCapture?.id==='ID' ? (()=>{const c=window.__lumoraChromeCapture;if(!c)return false;\n"));
    EXPECT_NE(release.find("const owns=Math.abs(scrollX-c.expectedX)<=.5&&Math.abs(scrollY-c.expectedY)<=.5;\n"), std::string::npos);
    EXPECT_TRUE(release.ends_with("return owns;})() : false"));
    EXPECT_EQ(UnderlayScripts::measure(),
        R"js(({x:scrollX,y:scrollY,h:innerHeight,remaining:Math.max(0,document.documentElement.scrollHeight-innerHeight-scrollY),fixed:[...document.querySelectorAll('body *')].filter(e=>{const p=getComputedStyle(e).position,r=e.getBoundingClientRect();return (p==='fixed'||p==='sticky')&&r.top<innerHeight&&r.bottom>=innerHeight-1}).map(e=>{const r=e.getBoundingClientRect(),s=getComputedStyle(e),plain=s.opacity==='1'&&s.backgroundImage==='none'&&s.backgroundColor.startsWith('rgb(');return {x:r.x,w:r.width,bg:plain?s.backgroundColor.match(/[\d.]+/g).map(Number):null}})}))js");
    for (auto [value, text] : { std::pair { 0.0, "0.0" }, { 812.5, "812.5" }, { -3.0, "-3.0" }, { 0.1, "0.1" }, { 1e21, "1e+21" } })
        EXPECT_EQ(UnderlayScripts::number(value), text);
}

TEST(UnderlayScripts, MeasurementAndStripHeights)
{
    UnderlayMeasurement read = UnderlayMeasurement::read(parse(
        R"({"x":"3","y":120,"remaining":40,"fixed":[{"x":-5,"w":80,"bg":[255,0,0]},{"w":10,"bg":[1,2]},{"x":1,"w":2,"bg":null}]})"));
    EXPECT_EQ(read.x, 0);
    EXPECT_EQ(read.y, 120);
    ASSERT_EQ(read.fixed.size(), 3u);
    EXPECT_EQ(read.fixed[0], (Capture::FixedElement { -5, 80, Color::hex("FF0000") }));
    EXPECT_EQ(read.fixed[1], (Capture::FixedElement { 0, 10, std::nullopt }));
    EXPECT_TRUE(UnderlayMeasurement::read(parse(R"({"fixed":[{"x":1},3]})")).fixed.empty());
    EXPECT_EQ(UnderlayMeasurement::read(JSON("text")).y, 0);

    ResolvedPane resolved = glassFixture(); // viewport y 50, 50 rows below it
    struct Case {
        double y, remaining;
        JSON selection;
        double above, below;
    } cases[] = {
        { 812.5, 1000, JSON(), 50, 50 },
        { 20, 10, JSON(), 20, 10 },
        { 0, 0, JSON(), 0, 0 },
        { 300, 300, JSON { { "device", "iphone-duo" }, { "posture", "open" }, { "orientation", "landscape" }, { "toolbar", "collapsed" } }, 0, 50 },
        { 300, 300, JSON { { "device", "iphone-duo" }, { "posture", "closed" }, { "orientation", "landscape" }, { "toolbar", "collapsed" } }, 50, 50 },
    };
    for (const Case& c : cases) {
        ResolvedPane pane = c.selection.isNull() ? resolved : withDocument(resolved, JSON { { "selection", c.selection } });
        UnderlayStripHeights heights = underlayStripHeights({ 0, c.y, c.remaining, {} }, pane);
        EXPECT_EQ(heights.above, c.above) << c.y;
        EXPECT_EQ(heights.below, c.below) << c.y;
    }
}

TEST(ChromeUnderlayCapture, TakesBothStripsAndGivesThePageBack)
{
    auto page = std::make_shared<FakePage>();
    Outcome outcome = run(page);
    ASSERT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.result && *outcome.result);
    EXPECT_EQ(page->kinds(), (Kinds { "measure", "claim", "step", "step", "release" }));
    EXPECT_NE(page->scripts[1].find("id:'" + std::string(kID) + "',x:0.0,y:812.5"), std::string::npos);
    EXPECT_NE(page->scripts[2].find("scrollTo({left:0.0,top:862.5,"), std::string::npos); // 50 down
    EXPECT_NE(page->scripts[3].find("scrollTo({left:0.0,top:762.5,"), std::string::npos); // 50 up
    EXPECT_EQ(page->snapshots, (std::vector<std::pair<double, double>> { { 360, 1 }, { 360, 1 } }));
    EXPECT_EQ(page->sleeps, (std::vector<unsigned> { 40, 40, 40 }));

    const Capture::Image& image = **outcome.result;
    EXPECT_EQ(image.size, (Size { 400, 800 }));
    EXPECT_EQ(pixelAt(image, 200, 400), 0xFF0000FFu); // the page
    EXPECT_EQ(pixelAt(image, 200, 780), 0xFF00FF00u); // the strip below
    EXPECT_EQ(pixelAt(image, 20, 780), 0xFF405060u);  // beside the viewport
    // The strip above sits under the status bar, which the backdrop tints with the top colour:
    // no longer the plain strip.
    EXPECT_NE(pixelAt(image, 200, 25), 0xFFFF00FFu);
    EXPECT_NE(pixelAt(image, 200, 25), 0xFF102030u);
}

// A caller that waits for the page (the next pane of a board) goes on once the last strip is
// taken, and the strips are composed as soon as the release answers: the page is not read again.
TEST(ChromeUnderlayCapture, APageTakenBackIsNotWaitedFor)
{
    auto page = std::make_shared<FakePage>();
    std::vector<std::string> events;
    Outcome outcome = run(page, std::make_shared<bool>(false), [&] { events.push_back("given back after " + page->kinds().back()); });
    ASSERT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.result && *outcome.result);
    EXPECT_EQ(events, (std::vector<std::string> { "given back after step" }));
    EXPECT_EQ(page->kinds().back(), "release");
    EXPECT_EQ(page->sleeps, (std::vector<unsigned> { 40, 40 })) << "one settle a strip, none after the release";
    EXPECT_EQ(pixelAt(**outcome.result, 200, 780), 0xFF00FF00u);
}

// The strips can start while the page's own snapshot is still being made: the page is measured
// and claimed meanwhile, scrolled only once the snapshot is handed over (its density is the
// strips'), and let go when none comes.
TEST(ChromeUnderlayCapture, WaitsForThePagesSnapshotBeforeScrolling)
{
    for (bool comes : { true, false }) {
        auto page = std::make_shared<FakePage>();
        std::function<void(std::optional<Capture::Image>)> handOver;
        ChromeUnderlayRequest request = fixtureRequest();
        request.page = {};
        request.awaitPage = [&](std::function<void(std::optional<Capture::Image>)> waiter) { handOver = std::move(waiter); };
        auto started = start(page, std::move(request));
        Outcome& outcome = *started;
        ASSERT_TRUE(handOver) << comes;
        EXPECT_EQ(page->kinds(), (Kinds { "measure", "claim" })) << "nothing scrolled before the snapshot";
        EXPECT_TRUE(page->snapshots.empty());
        EXPECT_EQ(outcome.calls, 0);
        if (comes) {
            page->snapshotColours = { 0xFF00FF00, 0xFFFF00FF };
            handOver(Capture::Image { flatImage(720, 1400, 0xFF0000FF), { 360, 700 } });
            ASSERT_TRUE(outcome.result && *outcome.result);
            EXPECT_EQ(page->kinds(), (Kinds { "measure", "claim", "step", "step", "release" }));
            EXPECT_EQ(page->snapshots, (std::vector<std::pair<double, double>> { { 360, 2 }, { 360, 2 } })) << "the page's density";
            EXPECT_EQ(pixelAt(**outcome.result, 400, 800), 0xFF0000FFu) << "the page handed over";
        } else {
            handOver(std::nullopt);
            ASSERT_TRUE(outcome.result);
            ASSERT_FALSE(*outcome.result);
            EXPECT_EQ(outcome.result->error().kind, UnderlayCaptureError::Kind::Cancelled);
            EXPECT_EQ(page->kinds(), (Kinds { "measure", "claim", "release" }));
        }
        EXPECT_EQ(outcome.calls, 1);
    }
}

TEST(ChromeUnderlayCapture, AtThePageTopTakesNoStripAbove)
{
    auto page = std::make_shared<FakePage>();
    page->measurement = JSON { { "x", 0 }, { "y", 0 }, { "remaining", 0 } };
    Outcome outcome = run(page);
    ASSERT_TRUE(outcome.result && *outcome.result);
    // Claimed and released all the same.
    EXPECT_EQ(page->kinds(), (Kinds { "measure", "claim", "release" }));
    EXPECT_TRUE(page->snapshots.empty());
    const Capture::Image& image = **outcome.result;
    EXPECT_EQ(pixelAt(image, 200, 25), 0xFF102030u); // top band: the top edge colour, no backdrop
    EXPECT_EQ(pixelAt(image, 20, 25), 0xFF405060u);
    EXPECT_EQ(pixelAt(image, 200, 780), 0xFFE0E0E0u);
}

TEST(ChromeUnderlayCapture, EveryFailureAfterTheClaimReleasesThePage)
{
    using Kind = UnderlayCaptureError::Kind;
    struct Case {
        const char* name;
        std::function<void(FakePage&)> setUp;
        bool cancelOnSleep;
        Kind kind;
        Kinds scripts;
    } cases[] = {
        { "the measure fails", [](FakePage& p) { p.failing = "({x:scrollX"; }, false, Kind::Script, { "measure" } },
        { "the claim refuses", [](FakePage& p) { p.failing = "(()=>{if(Math.abs"; }, false, Kind::Script, { "measure", "claim" } },
        { "a step refuses", [](FakePage& p) { p.failing = "(()=>{const c="; }, false, Kind::Script, { "measure", "claim", "step", "release" } },
        { "a snapshot fails", [](FakePage& p) { p.snapshotFails = true; }, false, Kind::Snapshot,
            { "measure", "claim", "step", "release" } },
        { "cancelled while settling", [](FakePage&) {}, true, Kind::Cancelled, { "measure", "claim", "step", "release" } },
        { "moved while owned", [](FakePage& p) { p.releaseResult = JSON(false); }, false, Kind::Cancelled,
            { "measure", "claim", "step", "step", "release", "release" } },
        { "the release answers nonsense", [](FakePage& p) { p.releaseResult = JSON("true"); }, false, Kind::Cancelled,
            { "measure", "claim", "step", "step", "release", "release" } },
    };
    for (const Case& c : cases) {
        auto page = std::make_shared<FakePage>();
        c.setUp(*page);
        auto cancelled = std::make_shared<bool>(false);
        if (c.cancelOnSleep)
            page->cancelOnSleep = cancelled;
        Outcome outcome = run(page, cancelled);
        ASSERT_EQ(outcome.calls, 1) << c.name;
        ASSERT_TRUE(outcome.result) << c.name;
        ASSERT_FALSE(*outcome.result) << c.name;
        EXPECT_EQ(outcome.result->error().kind, c.kind) << c.name;
        EXPECT_EQ(page->kinds(), c.scripts) << c.name;
    }
}
