/*
 * Runs one sampling run at a time for the underlay. A timer delays the run, and then a
 * one-pixel-per-point snapshot of the page is taken. The result goes either to the glass path,
 * which samples colours and publishes at once, or to the strip path, which publishes a placed
 * snapshot, asks the page for bar strips and publishes them once rendered. Each Run carries its
 * document generation, its key and a shared cancel flag, and each asynchronous step checks them
 * again before publishing. m_samplingGlass stays set from start until finish, and every branch
 * from snapshotTaken on ends in finish. Callbacks hold the object weakly.
 */
#include "app/panes/LiveUnderlay.h"

#include "chrome/keyboards/KeyboardBackdrop.h"
#include "chrome/keyboards/KeyboardView.h"

#include <cairo.h>

namespace lumora {

LiveUnderlay::LiveUnderlay(Runtime& runtime, std::shared_ptr<Clock> clock)
    : m_runtime(runtime)
    , m_clock(std::move(clock))
{
}

// A missing configuration never takes the strip path. The browser id must contain the first
// literal and lack the second, and an open keyboard or a link on a linking board sends the run to
// the glass path instead.
bool LiveUnderlay::takesStripPath(const std::optional<Pane>& configuration, bool linkedOnLinkingBoard)
{
    return configuration && configuration->browserId.find("safari") != std::string::npos
        && configuration->browserId.find("desktop") == std::string::npos && !linkedOnLinkingBoard && !configuration->keyboardOpen;
}

void LiveUnderlay::schedule()
{
    // A snapshot in flight or any busy flag leaves the pending task untouched, so a probe during a
    // run neither restarts nor cancels it.
    if (m_samplingGlass || m_runtime.preparingCapture() || m_runtime.capturingChromeUnderlay() || m_runtime.nativeScrollActive()
        || m_runtime.loading())
        return;
    auto resolved = m_runtime.hostResolved();
    if (!resolved)
        return;
    std::string key = m_runtime.underlayKey(*resolved);
    // The same key with an underlay still shown means nothing changed. After clearKey, or once the
    // underlay is gone, the same state is sampled again.
    if (key == m_key && m_runtime.hasChromeUnderlay())
        return;
    // cancel sets the old run's shared flag before m_cancelled is replaced, so an older run still
    // holding its pointer sees true while the new run starts at false.
    cancel();
    m_cancelled = std::make_shared<bool>(false);
    // The generation is fixed now. A new document that raises it before the snapshot returns makes
    // current() false, and the run then drops its result.
    auto run = std::make_shared<Run>(Run { m_runtime.documentGeneration(), std::move(*resolved), std::move(key), m_cancelled });
    std::weak_ptr<LiveUnderlay> weak = weak_from_this();
    m_task = m_clock->after(delayMilliseconds, [weak, run] {
        if (auto self = weak.lock()) {
            // Dropping the fired handle makes pending() false while the run goes on.
            self->m_task.reset();
            self->start(run);
        }
    });
}

void LiveUnderlay::cancel()
{
    m_task.reset();
    if (m_cancelled)
        *m_cancelled = true;
}

bool LiveUnderlay::current(const Run& run) const
{
    return m_runtime.documentGeneration() == run.generation;
}

void LiveUnderlay::start(std::shared_ptr<Run> run)
{
    // The flags are checked again because they may have changed during the delay. Returning here
    // leaves m_samplingGlass false, so there is nothing to finish.
    if (*run->cancelled || m_runtime.stopped() || m_runtime.nativeScrollActive() || m_runtime.preparingCapture()
        || m_runtime.capturingChromeUnderlay() || m_runtime.loading() || !current(*run))
        return;
    m_samplingGlass = true;
    std::weak_ptr<LiveUnderlay> weak = weak_from_this();
    // At the viewport's width and one pixel per point: the sample needs no more.
    m_runtime.page()->snapshot(run->resolved.current().w, 1, [weak, run](Expected<Image, std::string> snapshot) {
        if (auto self = weak.lock())
            self->snapshotTaken(run, std::move(snapshot));
    });
}

void LiveUnderlay::snapshotTaken(std::shared_ptr<Run> run, Expected<Image, std::string> snapshot)
{
    // A failed snapshot withdraws the underlay only while the sampled document is still current. A
    // newer document's underlay is left alone.
    if (!snapshot) {
        if (current(*run))
            m_runtime.publishChromeUnderlay(std::nullopt);
        return finish(*run);
    }
    if (*run->cancelled || m_runtime.preparingCapture() || m_runtime.capturingChromeUnderlay() || m_runtime.loading() || !current(*run))
        return finish(*run);
    // The configuration is read now and not at schedule time, so a keyboard opened during the
    // snapshot sends the run to the glass path.
    if (takesStripPath(m_runtime.lastConfiguration(), m_runtime.linkedOnLinkingBoard()))
        return stripPath(run, *snapshot);
    glassPath(*run, *snapshot);
}

Expected<std::optional<LiveUnderlay::Image>, NativeChromeCapture::Failure> LiveUnderlay::backdrop(const Run& run, const Image& page,
    std::optional<Rect> pageFrame) const
{
    auto configuration = m_runtime.lastConfiguration();
    // A closed keyboard yields an empty success, which is not an error, so callers publish a
    // cleared backdrop instead of abandoning the run.
    if (!configuration || !configuration->keyboardOpen)
        return std::optional<Image> {};
    // Only the keyboard's frame is blurred: the keyboard shows nothing else of it.
    Rect frame = KeyboardView(*configuration, run.resolved).keyboardDrawFrame();
    auto band = keyboardBackdrop(page, run.resolved, frame, pageFrame);
    if (!band)
        return Unexpected(band.error());
    // An empty band also counts as no backdrop rather than a failure.
    if (!*band)
        return std::optional<Image> {};
    // The runtime publishes a picture of the whole screen: the band placed on a clear one.
    Rect covered = *(*band)->frame;
    Dimensions screen = run.resolved.screen();
    // Pixels per point of the band: a band 780 pixels wide covering 390 points gives 2, so the
    // placed picture keeps the band's resolution.
    double scale = cairo_image_surface_get_width((*band)->surface.get()) / covered.width;
    auto placed = NativeChromeCapture::renderPlaced({ (*band)->surface, covered.size() }, covered, { screen.w, screen.h }, scale);
    if (!placed)
        return Unexpected(placed.error());
    return std::optional<Image>(std::move(*placed));
}

void LiveUnderlay::glassPath(const Run& run, const Image& snapshot)
{
    // The glass path records the key and withdraws any strip underlay, since the sampled glass
    // colours take its place.
    m_key = run.key;
    m_runtime.publishChromeUnderlay(std::nullopt);
    // With the keyboard open, its backdrop comes from this snapshot, where the viewport shows it.
    Viewport viewport = run.resolved.current();
    std::optional<Image> keyboard;
    auto configuration = m_runtime.lastConfiguration();
    if (configuration && configuration->keyboardOpen) {
        // The snapshot covers only the viewport, so the viewport's frame on the screen is passed,
        // and the keyboard band is placed relative to it.
        auto made = backdrop(run, snapshot, Rect { viewport.x, viewport.y, viewport.w, viewport.h });
        // A failed backdrop leaves the previous backdrop and colours in place.
        if (!made)
            return finish(run);
        keyboard = std::move(*made);
    }
    m_runtime.publishKeyboardBackdrop(std::move(keyboard));
    // Unlike the strip path, no rendered strip is handed to the sampler, and the picture is framed
    // by the viewport rather than the whole screen.
    m_runtime.publishGlassUnderlays(
        NativeChromeCapture::sampleGlassUnderlays(snapshot, run.resolved, m_runtime.columnEdgeColor(), m_runtime.topEdgeColor(), std::nullopt),
        ScreenPicture { snapshot.surface, { viewport.x, viewport.y, viewport.w, viewport.h } });
    finish(run);
}

void LiveUnderlay::releaseScroll(const Run& run)
{
    m_runtime.setCapturingChromeUnderlay(false);
    // A cancelled run ends the hold at once with the clock's epoch, which is already past.
    // Otherwise scroll reports are ignored for scrollHold from now.
    m_runtime.setCaptureScrollUntil(*run.cancelled ? TimePoint {} : m_clock->now() + scrollHold);
}

void LiveUnderlay::stripFailed(const Run& run)
{
    releaseScroll(run);
    if (current(run))
        m_runtime.publishChromeUnderlay(std::nullopt);
    finish(run);
}

void LiveUnderlay::stripPath(std::shared_ptr<Run> run, const Image& snapshot)
{
    // The flag stops schedule and other runs' starts. releaseScroll clears it on every outcome of
    // the capture.
    m_runtime.setCapturingChromeUnderlay(true);
    Dimensions screen = run->resolved.screen();
    Viewport viewport = run->resolved.current();
    // A scale of 1 matches the one-pixel-per-point snapshot.
    auto placed = NativeChromeCapture::renderPlaced(snapshot, { viewport.x, viewport.y, viewport.w, viewport.h }, { screen.w, screen.h }, 1);
    if (!placed)
        return stripFailed(*run);
    // Shown at once, while the strips are taken.
    m_runtime.publishChromeUnderlay(*placed);
    ChromeUnderlayRequest request {
        .page = snapshot,
        .resolved = run->resolved,
        .edgeColor = m_runtime.edgeColor(),
        .topEdgeColor = m_runtime.topEdgeColor(),
        .columnEdgeColor = m_runtime.columnEdgeColor(),
        .scale = 1,
        .dark = m_runtime.dark(),
        .id = m_runtime.newCaptureID(),
        .cancelled = run->cancelled,
    };
    std::weak_ptr<LiveUnderlay> weak = weak_from_this();
    // The snapshot is captured in the callback so that the glass colours can be sampled from it
    // after the strips arrive.
    captureChromeUnderlay(m_runtime.page(), std::move(request), [weak, run, snapshot](Expected<Image, UnderlayCaptureError> strip) {
        if (auto self = weak.lock())
            self->stripCaptured(run, snapshot, std::move(strip));
    });
}

void LiveUnderlay::stripCaptured(std::shared_ptr<Run> run, const Image& snapshot, Expected<Image, UnderlayCaptureError> strip)
{
    if (!strip)
        return stripFailed(*run);
    Dimensions screen = run->resolved.screen();
    Viewport viewport = run->resolved.current();
    auto rendered = NativeChromeCapture::renderUnderlay(*strip, run->resolved, { screen.w, screen.h }, 1,
        { viewport.x, viewport.y, viewport.w, viewport.h });
    if (!rendered)
        return stripFailed(*run);
    // The page is released before the staleness check, so even a dropped result ends the capture
    // flag and starts the scroll hold.
    releaseScroll(*run);
    if (*run->cancelled || m_runtime.loading() || !current(*run))
        return finish(*run);
    m_key = run->key;
    m_runtime.publishChromeUnderlay(*rendered);
    // The keyboard may have opened while the strips were taken.
    auto keyboard = backdrop(*run, *strip);
    // A failed backdrop also withdraws the strip underlay that was just published.
    if (!keyboard) {
        m_runtime.publishChromeUnderlay(std::nullopt);
        return finish(*run);
    }
    m_runtime.publishKeyboardBackdrop(std::move(*keyboard));
    // The composed strip shows the whole screen: the page and what lies past it under the bars.
    m_runtime.publishGlassUnderlays(
        NativeChromeCapture::sampleGlassUnderlays(snapshot, run->resolved, m_runtime.columnEdgeColor(), m_runtime.topEdgeColor(), *rendered),
        ScreenPicture { strip->surface, { 0, 0, screen.w, screen.h } });
    finish(*run);
}

// Reached once by each started run. Clearing m_samplingGlass lets schedule start runs again.
void LiveUnderlay::finish(const Run& run)
{
    m_samplingGlass = false;
    // A new document arrived meanwhile: its probe may have been turned away while this ran.
    if (!current(run) && !m_runtime.loading() && !m_runtime.stopped())
        m_runtime.requestProbe();
}

}
