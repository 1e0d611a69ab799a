/*
 * Runs one underlay capture as a chain of page callbacks on a shared `Capture` object. The chain
 * measures the page, claims its scroll position, optionally waits for the viewport snapshot, then
 * scrolls and snapshots the strip below and the strip above. It then releases the position and
 * composes the result. Every callback holds a `shared_from_this` pointer, so the capture lives
 * until the last callback runs. `finish` hands the result to `done` at most once. Failures before
 * the claim are reported directly. Failures after it go through `failOwned`, which asks the page
 * to release first. The script builders create the page-side record that the claim, the steps and
 * the release check.
 */
#include "chrome/composition/ChromeUnderlayCapture.h"

#include "core/linking/PageBridge.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumora {

namespace {

using Image = NativeChromeCapture::Image;
using Result = Expected<Image, UnderlayCaptureError>;

// The same error stands for a caller's cancellation, a lost scroll ownership and a snapshot that
// was never handed over.
UnderlayCaptureError cancellation()
{
    return { UnderlayCaptureError::Kind::Cancelled, "The underlay capture was cancelled" };
}

// Missing values, non-numbers, NaN and infinities all read as 0. A malformed measurement therefore
// gives positions at 0 and strips no taller than 0.
double finiteNumber(const JSON& value)
{
    return value.isNumber() && std::isfinite(value.number()) ? value.number() : 0;
}

// One capture in flight: the steps below call each other through the page's callbacks.
struct Capture : std::enable_shared_from_this<Capture> {
    Capture(std::shared_ptr<UnderlayPage> page, ChromeUnderlayRequest request, std::function<void(Result)> done)
        : page(std::move(page))
        , request(std::move(request))
        , done(std::move(done))
    {
    }

    std::shared_ptr<UnderlayPage> page;
    ChromeUnderlayRequest request;
    std::function<void(Result)> done;
    // Also the position the release script scrolls back to, since the claim records these x and y.
    UnderlayMeasurement measurement;
    UnderlayStripHeights heights;
    // Filled by `stepAndSnapshot`; the heights and fixed elements are copied in only at `compose`.
    NativeChromeCapture::UnderlayStrips strips;

    // A null flag counts as not cancelled.
    bool cancelled() const { return request.cancelled && *request.cancelled; }

    void finish(Result result)
    {
        // The callback is moved out before it is called, so a later `finish` finds `done` empty
        // and does nothing.
        auto callback = std::move(done);
        done = nullptr;
        if (callback)
            callback(std::move(result));
    }

    // From the claim on, every failure makes one more release attempt, whose own outcome does
    // not matter, before it is reported.
    void failOwned(UnderlayCaptureError error)
    {
        auto self = shared_from_this();
        // The release outcome is ignored. The original error is reported whether the page gave its
        // position back or not.
        page->evaluate(UnderlayScripts::release(request.id),
            [self, error = std::move(error)](Expected<JSON, std::string>) mutable { self->finish(Unexpected(std::move(error))); });
    }

    void start()
    {
        auto self = shared_from_this();
        // Nothing is recorded on the page yet, so a failed measurement finishes without a release.
        page->evaluate(UnderlayScripts::measure(), [self](Expected<JSON, std::string> result) {
            if (!result)
                return self->finish(Unexpected(UnderlayCaptureError { UnderlayCaptureError::Kind::Script, result.error() }));
            self->measurement = UnderlayMeasurement::read(*result);
            // The heights depend only on this measurement and the pane, so they are fixed before
            // any scrolling.
            self->heights = underlayStripHeights(self->measurement, self->request.resolved);
            self->claim();
        });
    }

    void claim()
    {
        auto self = shared_from_this();
        // The claim script throws when the page has moved more than half a point since it was
        // measured. That throw arrives here as a Script error.
        page->evaluate(UnderlayScripts::claim(measurement.x, measurement.y, request.id), [self](Expected<JSON, std::string> result) {
            // Nothing was recorded on the page: nothing to release.
            if (!result)
                return self->finish(Unexpected(UnderlayCaptureError { UnderlayCaptureError::Kind::Script, result.error() }));
            // The exchange empties `awaitPage`, so the hand-over callback is invoked at most once.
            auto awaitPage = std::exchange(self->request.awaitPage, nullptr);
            if (!awaitPage)
                return self->below();
            awaitPage([self](std::optional<Image> snapshot) {
                if (!snapshot)
                    return self->failOwned(cancellation());
                // A snapshot that reports its own scale sets the density of the strips taken after
                // it.
                self->request.scale = snapshot->scale().value_or(self->request.scale);
                self->request.page = std::move(*snapshot);
                self->below();
            });
        });
    }

    // Scrolls to (left, top), waits for the page to paint, and takes a snapshot into `into`.
    void stepAndSnapshot(double left, double top, std::optional<Image>& into, std::function<void()> next)
    {
        // Cancellation is checked before each scroll, after the settle and before nothing else, so
        // a cancel during a snapshot takes effect at the next step.
        if (cancelled())
            return failOwned(cancellation());
        auto self = shared_from_this();
        // `into` names a member of this capture, which `self` keeps alive until this callback
        // chain ends.
        page->evaluate(UnderlayScripts::step(request.id, left, top), [self, &into, next = std::move(next)](Expected<JSON, std::string> result) mutable {
            if (!result)
                return self->failOwned({ UnderlayCaptureError::Kind::Script, result.error() });
            // The page paints the new position before its snapshot.
            self->page->settle(self->request.cancelled, [self, &into, next = std::move(next)]() mutable {
                if (self->cancelled())
                    return self->failOwned(cancellation());
                // Each strip is as wide as the current viewport, at the request's scale.
                self->page->snapshot(self->request.resolved.current().w, self->request.scale,
                    [self, &into, next = std::move(next)](Expected<Image, std::string> image) mutable {
                        if (!image)
                            return self->failOwned({ UnderlayCaptureError::Kind::Snapshot, image.error() });
                        into = std::move(*image);
                        next();
                    });
            });
        });
    }

    void below()
    {
        // A strip height of 0, a negative one or NaN skips that strip, e.g. a page already
        // scrolled to its end goes straight to the strip above.
        if (!(heights.below > 0))
            return above();
        auto self = shared_from_this();
        // Scrolling down by `heights.below` brings the rows that lay just under the viewport into
        // its lower part.
        stepAndSnapshot(measurement.x, measurement.y + heights.below, strips.below, [self] { self->above(); });
    }

    void above()
    {
        if (!(heights.above > 0))
            return release();
        auto self = shared_from_this();
        stepAndSnapshot(measurement.x, measurement.y - heights.above, strips.above, [self] { self->release(); });
    }

    void release()
    {
        auto self = shared_from_this();
        // Every strip is taken: a caller that waits for the page may go on while the page gets its
        // position back, and the strips are composed as soon as it has.
        auto givenBack = std::exchange(request.pageGivenBack, nullptr);
        // Without `pageGivenBack`, the caller is not told early, so the capture waits for the page
        // to redraw before composing.
        bool waits = !givenBack;
        if (givenBack)
            givenBack();
        page->evaluate(UnderlayScripts::release(request.id), [self, waits](Expected<JSON, std::string> result) {
            if (!result)
                return self->failOwned({ UnderlayCaptureError::Kind::Script, result.error() });
            // Not owned any more: the user moved the page, which keeps its position.
            if (!(result->isBool() && result->boolean()))
                return self->failOwned(cancellation());
            // Composed at once for a caller that went on, else once the page has drawn its
            // position again.
            if (!waits)
                return self->compose();
            self->page->settle(self->request.cancelled, [self] { self->compose(); });
        });
    }

    void compose()
    {
        strips.belowHeight = heights.below;
        strips.aboveHeight = heights.above;
        strips.fixed = measurement.fixed;
        // `composeUnderlay` gets the fixed elements and the strip heights together with the
        // strips, so it can use both when building the picture.
        auto composed = NativeChromeCapture::composeUnderlay(request.page, request.resolved, strips, request.edgeColor,
            request.topEdgeColor, request.columnEdgeColor, request.scale);
        if (!composed)
            return finish(Unexpected(UnderlayCaptureError { UnderlayCaptureError::Kind::NoImage, "The underlay could not be composed" }));
        // Without a strip above, the status-bar backdrop is not painted.
        if (!(heights.above > 0))
            return finish(std::move(*composed));
        // The composed underlay is this capture's own: the backdrop is painted onto it.
        if (!NativeChromeCapture::paintStatusBarBackdrop(*composed, request.resolved, request.topEdgeColor, request.dark))
            return finish(Unexpected(UnderlayCaptureError { UnderlayCaptureError::Kind::NoImage, "The status-bar backdrop could not be made" }));
        finish(std::move(*composed));
    }
};

}

UnderlayMeasurement UnderlayMeasurement::read(const JSON& result)
{
    UnderlayMeasurement measurement;
    if (!result.isObject())
        return measurement;
    measurement.x = finiteNumber(result["x"]);
    measurement.y = finiteNumber(result["y"]);
    measurement.remaining = finiteNumber(result["remaining"]);
    const JSON& fixed = result["fixed"];
    // A single non-object in "fixed" discards the whole list, not just that entry.
    if (!fixed.isArray() || !std::all_of(fixed.array().begin(), fixed.array().end(), [](const JSON& e) { return e.isObject(); }))
        return measurement;
    for (const JSON& element : fixed.array()) {
        NativeChromeCapture::FixedElement entry { finiteNumber(element["x"]), finiteNumber(element["w"]), std::nullopt };
        const JSON& bg = element["bg"];
        // "bg" is used only as exactly three numbers. Anything else, including the script's null
        // for a non-plain background, leaves the background unset.
        if (bg.isArray() && bg.array().size() == 3 && std::all_of(bg.array().begin(), bg.array().end(), [](const JSON& c) { return c.isNumber(); }))
            entry.background = Color::bytes(bg[0].number(), bg[1].number(), bg[2].number());
        measurement.fixed.push_back(entry);
    }
    return measurement;
}

UnderlayStripHeights underlayStripHeights(const UnderlayMeasurement& measurement, const ResolvedPane& resolved)
{
    Viewport viewport = resolved.current();
    Dimensions screen = resolved.screen();
    const JSON& selection = resolved.selection();
    auto text = [&](std::string_view key) -> const std::string& { return selection[key].string(); };
    // An open iphone-duo in landscape with a collapsed toolbar takes no strip above.
    bool duoLandscapeCollapsed = text("device") == "iphone-duo" && text("posture") != "closed" && text("orientation") == "landscape"
        && text("toolbar") == "collapsed";
    // Example: screen height 844 and viewport y 47, height 700 give a bottom band of 97. A
    // measured y of 30 with 500 remaining then gives above = 30 and below = 97. The max keeps a
    // viewport that reaches past the screen at 0.
    double bottomBand = std::max(0.0, screen.h - viewport.y - viewport.h);
    return {
        duoLandscapeCollapsed ? 0 : std::min(measurement.y, viewport.y),
        std::min(measurement.remaining, bottomBand),
    };
}

namespace UnderlayScripts {

std::string number(double value)
{
    return PageBridge::scriptNumber(value);
}

const std::string& measure()
{
    // Reports the scroll position, the scroll room left below the viewport and the fixed or sticky
    // elements whose box reaches the bottom edge. Each such element gives its x and width, plus
    // its rgb numbers when it is fully opaque with no background image, else null.
    static const std::string script
        = "({x:scrollX,y:scrollY,h:innerHeight,remaining:Math.max(0,document.documentElement.scrollHeight-innerHeight-scrollY),"
          "fixed:[...document.querySelectorAll('body *')].filter(e=>{const p=getComputedStyle(e).position,r=e.getBoundingClientRect();"
          "return (p==='fixed'||p==='sticky')&&r.top<innerHeight&&r.bottom>=innerHeight-1}).map(e=>{const "
          "r=e.getBoundingClientRect(),s=getComputedStyle(e),plain=s.opacity==='1'&&s.backgroundImage==='none'&&s.backgroundColor."
          "startsWith('rgb(');return {x:r.x,w:r.width,bg:plain?s.backgroundColor.match(/[\\d.]+/g).map(Number):null}})})";
    return script;
}

std::string claim(double x, double y, const std::string& id)
{
    // Scroll anchoring is turned off on the root and body with `!important` while the capture
    // runs, so the browser does not shift the page between steps. The earlier inline values are
    // saved for the release. The record keeps the id, the position to return to and the position
    // the page is expected at.
    return "(()=>{if(Math.abs(scrollX-" + number(x) + ")>.5||Math.abs(scrollY-" + number(y)
        + ")>.5)throw Error('Underlay scroll ownership changed');\n"
          "const anchors=[document.documentElement,document.body].filter(Boolean).map(e=>[e,e.style.getPropertyValue('overflow-anchor'),"
          "e.style.getPropertyPriority('overflow-anchor'),e.hasAttribute('style')]);\n"
          "anchors.forEach(([e])=>e.style.setProperty('overflow-anchor','none','important'));\n"
          "window.__lumoraChromeCapture={id:'"
        + id + "',x:" + number(x) + ",y:" + number(y) + ",expectedX:scrollX,expectedY:scrollY,anchors};return true;})()";
}

std::string step(const std::string& id, double left, double top)
{
    // The expected position is updated to wherever the browser actually scrolled, which may be
    // clamped. The next check then compares against that position. The returned height is not read
    // by the caller.
    return "(()=>{const c=window.__lumoraChromeCapture;\nif(!c||c.id!=='" + id
        + "'||Math.abs(scrollX-c.expectedX)>.5||Math.abs(scrollY-c.expectedY)>.5)throw Error('Underlay scroll ownership changed');\n"
          "scrollTo({left:"
        + number(left) + ",top:" + number(top)
        + ",behavior:'instant'});c.expectedX=scrollX;c.expectedY=scrollY;\n"
          "return document.documentElement.getBoundingClientRect().height;})()";
}

// The record is deleted even when ownership was lost, but the page scrolls back only when still
// owned. The saved anchoring values are restored, and a style attribute that did not exist before
// the claim is removed again.
std::string release(const std::string& id)
{
    // Half a point away still counts as owned, as it does for the claim and the steps.
    return "window.__lumoraChromeCapture?.id==='" + id
        + "' ? (()=>{const c=window.__lumoraChromeCapture;if(!c)return false;\n"
          "const owns=Math.abs(scrollX-c.expectedX)<=.5&&Math.abs(scrollY-c.expectedY)<=.5;\n"
          "delete window.__lumoraChromeCapture;\n"
          "if(owns)scrollTo({left:c.x,top:c.y,behavior:'instant'});\n"
          "c.anchors.forEach(([e,value,priority,hadStyle])=>{if(value)e.style.setProperty('overflow-anchor',value,priority);"
          "else e.style.removeProperty('overflow-anchor');if(!hadStyle&&!e.getAttribute('style'))e.removeAttribute('style')});\n"
          "return owns;})() : false";
}

}

void captureChromeUnderlay(std::shared_ptr<UnderlayPage> page, ChromeUnderlayRequest request,
    std::function<void(Expected<NativeChromeCapture::Image, UnderlayCaptureError>)> done)
{
    // The callbacks started here keep the capture alive until `done` is called.
    std::make_shared<Capture>(std::move(page), std::move(request), std::move(done))->start();
}

}
