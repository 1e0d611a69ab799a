// The live glass underlay, driven by a fake clock and a fake page: when it samples, what each
// path publishes, and how a new document or a failure ends a run.
#include "app/panes/LiveUnderlay.h"
#include "tests/chrome/BackdropImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <list>

using namespace lumora;
using Image = NativeChromeCapture::Image;

namespace {

// Time moves only when a test says so; due work runs in order.
struct FakeClock : LiveUnderlay::Clock {
    struct Entry {
        long due;
        std::function<void()> work;
        std::weak_ptr<void> alive;
    };
    long nowMilliseconds = 0;
    std::list<Entry> entries;

    std::shared_ptr<void> after(unsigned milliseconds, std::function<void()> work) override
    {
        auto handle = std::make_shared<int>(0);
        entries.push_back({ nowMilliseconds + long(milliseconds), std::move(work), handle });
        return handle;
    }
    LiveUnderlay::TimePoint now() const override { return LiveUnderlay::TimePoint {} + std::chrono::milliseconds(nowMilliseconds); }
    void advance(long milliseconds)
    {
        long until = nowMilliseconds + milliseconds;
        while (true) {
            auto next = std::min_element(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.due < b.due; });
            if (next == entries.end() || next->due > until)
                break;
            nowMilliseconds = next->due;
            Entry entry = std::move(*next);
            entries.erase(next);
            if (!entry.alive.expired())
                entry.work();
        }
        nowMilliseconds = until;
    }
};

// Snapshots wait until the test hands them out; scripts answer at once (a page at its top).
struct FakePage : UnderlayPage {
    std::deque<std::function<void(Expected<Image, std::string>)>> snapshots;
    std::vector<double> snapshotWidths;
    std::vector<std::string> scripts;
    bool stepsFail = false;

    void evaluate(const std::string& script, std::function<void(Expected<JSON, std::string>)> done) override
    {
        scripts.push_back(script);
        if (script.starts_with("({x:scrollX"))
            return done(JSON { { "x", 0 }, { "y", 0 }, { "remaining", 100 } });
        if (stepsFail && script.starts_with("(()=>{const c="))
            return done(Unexpected(std::string("Error: Underlay scroll ownership changed")));
        done(JSON(true));
    }
    void snapshot(double width, double, std::function<void(Expected<Image, std::string>)> done) override
    {
        snapshotWidths.push_back(width);
        snapshots.push_back(std::move(done));
    }
    void sleep(unsigned, std::shared_ptr<const bool>, std::function<void()> done) override { done(); }

    void deliver(std::uint32_t argb = 0xFF0000FF)
    {
        auto done = std::move(snapshots.front());
        snapshots.pop_front();
        done(Image { test::flatImage(360, 700, argb), { 360, 700 } });
    }
    void refuse()
    {
        auto done = std::move(snapshots.front());
        snapshots.pop_front();
        done(Unexpected(std::string("There was an error creating the snapshot")));
    }
};

const char* kResolved = R"({
  "selection": { "device": "iphone-17", "browser": "safari-ios", "version": "26.0" },
  "screen": { "w": 400, "h": 800 },
  "bars": [
    { "edge": "top", "kind": "status", "height": 50, "y": 0, "overlay": false,
      "artwork": { "shapes": [ { "id": "top-glass", "rect": [100, 10, 40, 20] } ] } },
    { "edge": "bottom", "kind": "safari-bottom-bar", "height": 50, "y": 750, "overlay": true,
      "artwork": { "shapes": [ { "id": "bottom-glass", "rect": [60, 700, 100, 40] } ] } }
  ],
  "viewport": { "x": 40, "current": { "w": 360, "h": 700 } },
  "keyboard": { "open": false, "height": 0 }
})";

struct FakeRuntime : LiveUnderlay::Runtime {
    bool isStopped = false, isLoading = false, scrolling = false, preparing = false, capturing = false;
    int generation = 0;
    std::optional<ResolvedPane> resolved = ResolvedPane(*JSON::decode(kResolved), "", "", JSON());
    std::optional<Pane> configuration = Pane("iphone-17", "", "26", "safari-ios", "26.0", "bottom");
    bool linked = false;
    std::string url = "http://127.0.0.1/";
    std::shared_ptr<FakePage> fakePage = std::make_shared<FakePage>();
    // What was published, in order: "chromeUnderlay", "chromeUnderlay nil", "keyboardBackdrop", …
    std::vector<std::string> published;
    std::optional<Image> chromeUnderlay;
    std::optional<Image> keyboardBackdrop;
    std::map<std::string, Color> glass;
    std::optional<ScreenPicture> glassPicture;
    std::vector<bool> capturingChanges;
    std::optional<LiveUnderlay::TimePoint> scrollUntil;
    int probes = 0;

    bool stopped() const override { return isStopped; }
    bool loading() const override { return isLoading; }
    bool nativeScrollActive() const override { return scrolling; }
    bool preparingCapture() const override { return preparing; }
    bool capturingChromeUnderlay() const override { return capturing; }
    void setCapturingChromeUnderlay(bool value) override
    {
        capturing = value;
        capturingChanges.push_back(value);
    }
    void setCaptureScrollUntil(LiveUnderlay::TimePoint value) override { scrollUntil = value; }
    int documentGeneration() const override { return generation; }
    std::optional<ResolvedPane> hostResolved() const override { return resolved; }
    std::string underlayKey(const ResolvedPane&) const override { return url; }
    std::optional<Pane> lastConfiguration() const override { return configuration; }
    bool linkedOnLinkingBoard() const override { return linked; }
    Color edgeColor() const override { return Color::hex("EEEEEE"); }
    Color topEdgeColor() const override { return Color::hex("FF8800"); }
    Color columnEdgeColor() const override { return Color::hex("00AA00"); }
    bool dark() const override { return false; }
    bool hasChromeUnderlay() const override { return chromeUnderlay.has_value(); }
    void publishChromeUnderlay(std::optional<Image> image) override
    {
        published.push_back(image ? "chromeUnderlay" : "chromeUnderlay nil");
        chromeUnderlay = std::move(image);
    }
    void publishKeyboardBackdrop(std::optional<Image> image) override
    {
        published.push_back(image ? "keyboardBackdrop" : "keyboardBackdrop nil");
        keyboardBackdrop = std::move(image);
    }
    void publishGlassUnderlays(std::map<std::string, Color> colours, std::optional<ScreenPicture> picture) override
    {
        published.push_back("glassUnderlays");
        glass = std::move(colours);
        glassPicture = std::move(picture);
    }
    std::shared_ptr<UnderlayPage> page() override { return fakePage; }
    std::string newCaptureID() override { return "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"; }
    void requestProbe() override { ++probes; }

    // The underlay reset of a new document.
    void reset(LiveUnderlay& underlay)
    {
        ++generation;
        underlay.cancel();
        underlay.clearKey();
    }
};

struct Harness {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    FakeRuntime runtime;
    std::shared_ptr<LiveUnderlay> underlay = std::make_shared<LiveUnderlay>(runtime, clock);

    Harness(const std::string& browser = "chrome-android")
    {
        runtime.configuration->browserId = browser;
    }
    std::size_t snapshots() const { return runtime.fakePage->snapshotWidths.size(); }
};

using Steps = std::vector<std::string>;

}

TEST(LiveUnderlay, FoldsProbesIntoOneSampleAfterTheDelay)
{
    Harness h;
    h.underlay->schedule();
    h.clock->advance(100);
    h.underlay->schedule();
    h.clock->advance(179);
    EXPECT_EQ(h.snapshots(), 0u);
    h.clock->advance(1); // 180 ms after the second probe
    ASSERT_EQ(h.snapshots(), 1u);
    EXPECT_EQ(h.runtime.fakePage->snapshotWidths[0], 360); // the viewport's width
    EXPECT_TRUE(h.underlay->samplingGlass());
    // While the snapshot is in flight, probes schedule nothing.
    h.underlay->schedule();
    EXPECT_FALSE(h.underlay->pending());
    h.clock->advance(1000);
    EXPECT_EQ(h.snapshots(), 1u);

    // A Chrome pane takes the glass path: colours from the page, no chrome underlay.
    h.runtime.fakePage->deliver();
    EXPECT_FALSE(h.underlay->samplingGlass());
    EXPECT_EQ(h.runtime.published, (Steps { "chromeUnderlay nil", "keyboardBackdrop nil", "glassUnderlays" }));
    EXPECT_EQ(h.runtime.glass.at("bottom-glass"), Color::hex("0000FF"));
    EXPECT_EQ(h.runtime.glass.at("top-glass"), Color::hex("FF8800"));
    // The glass material blurs the snapshot, where the viewport shows it.
    ASSERT_TRUE(h.runtime.glassPicture);
    EXPECT_EQ(h.runtime.glassPicture->frame, (Rect { 40, 50, 360, 700 }));
    EXPECT_EQ(h.underlay->key(), h.runtime.url);
    EXPECT_EQ(h.runtime.probes, 0);
}

TEST(LiveUnderlay, BusyRuntimesScheduleNothing)
{
    struct Case {
        const char* name;
        std::function<void(FakeRuntime&)> busy;
    } cases[] = {
        { "loading", [](FakeRuntime& r) { r.isLoading = true; } },
        { "scrolled by the user", [](FakeRuntime& r) { r.scrolling = true; } },
        { "preparing a capture", [](FakeRuntime& r) { r.preparing = true; } },
        { "a capture owns the page", [](FakeRuntime& r) { r.capturing = true; } },
        { "no host", [](FakeRuntime& r) { r.resolved.reset(); } },
    };
    for (const Case& c : cases) {
        Harness h;
        c.busy(h.runtime);
        h.underlay->schedule();
        h.clock->advance(500);
        EXPECT_EQ(h.snapshots(), 0u) << c.name;
    }
    // Busy when the task fires: it ends without touching anything.
    Harness late;
    late.underlay->schedule();
    late.runtime.isLoading = true;
    late.clock->advance(500);
    EXPECT_EQ(late.snapshots(), 0u);
    EXPECT_TRUE(late.runtime.published.empty());
}

TEST(LiveUnderlay, ANewDocumentDuringTheSnapshotDropsItsResult)
{
    for (bool loading : { false, true }) {
        Harness h;
        h.underlay->schedule();
        h.clock->advance(180);
        ASSERT_EQ(h.snapshots(), 1u);
        h.runtime.reset(*h.underlay);
        h.runtime.isLoading = loading;
        h.runtime.fakePage->deliver();
        EXPECT_TRUE(h.runtime.published.empty()) << loading;
        EXPECT_FALSE(h.underlay->samplingGlass());
        // The new page is asked for a probe, unless it is still loading.
        EXPECT_EQ(h.runtime.probes, loading ? 0 : 1);
    }
    // A reset while the task waits: it never runs.
    Harness waiting;
    waiting.underlay->schedule();
    waiting.clock->advance(100);
    waiting.runtime.reset(*waiting.underlay);
    waiting.clock->advance(500);
    EXPECT_EQ(waiting.snapshots(), 0u);
}

TEST(LiveUnderlay, AFailedSnapshotWithdrawsTheUnderlay)
{
    Harness h;
    h.underlay->schedule();
    h.clock->advance(180);
    h.runtime.fakePage->refuse();
    EXPECT_EQ(h.runtime.published, (Steps { "chromeUnderlay nil" }));
    EXPECT_FALSE(h.underlay->samplingGlass());
    EXPECT_TRUE(h.underlay->key().empty());
}

TEST(LiveUnderlay, SafariPanesCaptureTheStripUnderTheBars)
{
    Harness h("safari-ios");
    h.underlay->schedule();
    h.clock->advance(180);
    h.runtime.fakePage->deliver();
    EXPECT_EQ(h.runtime.published, (Steps { "chromeUnderlay" }));
    EXPECT_TRUE(h.runtime.capturing);
    h.runtime.fakePage->deliver(0xFF00FF00); // the strip below the viewport
    // The placed snapshot at once, then the rendered strips; the page held and let go.
    EXPECT_EQ(h.runtime.published, (Steps { "chromeUnderlay", "chromeUnderlay", "keyboardBackdrop nil", "glassUnderlays" }));
    EXPECT_EQ(h.runtime.capturingChanges, (std::vector<bool> { true, false }));
    ASSERT_TRUE(h.runtime.scrollUntil);
    EXPECT_EQ(*h.runtime.scrollUntil, h.clock->now() + LiveUnderlay::scrollHold);
    ASSERT_TRUE(h.runtime.chromeUnderlay);
    EXPECT_EQ(h.runtime.chromeUnderlay->size, (Size { 400, 800 }));
    // The glass material blurs the composed strip, which covers the screen.
    ASSERT_TRUE(h.runtime.glassPicture);
    EXPECT_EQ(h.runtime.glassPicture->frame, (Rect { 0, 0, 400, 800 }));
    EXPECT_EQ(h.underlay->key(), h.runtime.url);
    EXPECT_NE(std::find_if(h.runtime.fakePage->scripts.begin(), h.runtime.fakePage->scripts.end(),
                  [](const std::string& s) { return s.starts_with("window.__lumoraChromeCapture?.id"); }),
        h.runtime.fakePage->scripts.end());

    // The same state again, with the underlay shown: nothing new to sample.
    h.underlay->schedule();
    EXPECT_FALSE(h.underlay->pending());

    // A failed strip capture clears the underlay and holds scroll reports for 0.15 s.
    Harness failing("safari-ios");
    failing.runtime.fakePage->stepsFail = true;
    failing.underlay->schedule();
    failing.clock->advance(180);
    failing.runtime.fakePage->deliver();
    EXPECT_EQ(failing.runtime.published, (Steps { "chromeUnderlay", "chromeUnderlay nil" }));
    EXPECT_FALSE(failing.runtime.capturing);
    EXPECT_EQ(*failing.runtime.scrollUntil, failing.clock->now() + LiveUnderlay::scrollHold);
    EXPECT_FALSE(failing.underlay->samplingGlass());
}

TEST(LiveUnderlay, PathChoiceAndTheKeyboardBackdrop)
{
    auto pane = [](const char* browser, bool keyboard) {
        Pane p("iphone-17", "", "26", browser, "26.0", "bottom");
        p.keyboardOpen = keyboard;
        return std::optional<Pane>(p);
    };
    EXPECT_TRUE(LiveUnderlay::takesStripPath(pane("safari-ios", false), false));
    EXPECT_FALSE(LiveUnderlay::takesStripPath(pane("safari-ios", true), false));
    EXPECT_FALSE(LiveUnderlay::takesStripPath(pane("safari-ios", false), true));
    EXPECT_FALSE(LiveUnderlay::takesStripPath(pane("safari-desktop", false), false));
    EXPECT_FALSE(LiveUnderlay::takesStripPath(pane("chrome-android", false), false));
    EXPECT_FALSE(LiveUnderlay::takesStripPath(std::nullopt, false));

    // A Safari pane with its keyboard open takes the glass path and gets the blurred page.
    Harness h("safari-ios");
    h.runtime.configuration->keyboardOpen = true;
    h.runtime.resolved->raw = h.runtime.resolved->raw.with("keyboard", JSON { { "open", true }, { "height", 300 } });
    h.underlay->schedule();
    h.clock->advance(180);
    h.runtime.fakePage->deliver();
    EXPECT_EQ(h.runtime.published, (Steps { "chromeUnderlay nil", "keyboardBackdrop", "glassUnderlays" }));
    ASSERT_TRUE(h.runtime.keyboardBackdrop);
    EXPECT_EQ(h.runtime.keyboardBackdrop->size, (Size { 400, 800 }));
    EXPECT_EQ(h.runtime.keyboardBackdrop->pixelWidth(), 400);
    EXPECT_TRUE(h.runtime.capturingChanges.empty());
}
