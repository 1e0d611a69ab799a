// PaneRuntime: the live glass underlay. LiveUnderlay decides when to sample and what to
// publish; this file gives it the runtime's state, the main loop's clock and the web view.
#include "app/panes/PaneRuntime.h"

#include "core/base/UUID.h"
#include "web/WebViewUnderlayPage.h"

#include <charconv>
#include <cmath>

namespace lumora {

namespace {

// Timers on the GLib main loop: the handle cancels its task when it goes.
class MainLoopClock final : public LiveUnderlay::Clock {
public:
    // The task is moved into shared storage and handed back type-erased, so LiveUnderlay can hold
    // and drop timer handles without knowing the main-loop task type.
    std::shared_ptr<void> after(unsigned milliseconds, std::function<void()> work) override
    {
        return std::make_shared<MainLoopTask>(MainLoopTask::after(milliseconds, std::move(work)));
    }
    // A steady clock: intervals LiveUnderlay measures do not jump when the wall clock is changed.
    LiveUnderlay::TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// Formats a number for the underlay key with std::to_chars, which does not depend on the locale,
// so 12.5 always gives "12.5"; if formatting fails the part reads "?" and the key is still built.
std::string keyNumber(double value)
{
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// An empty capture maps to a null surface, which publishChromeUnderlay treats as clearing the
// underlay.
PageImage surfaceOf(const std::optional<NativeChromeCapture::Image>& image)
{
    return image ? image->surface : nullptr;
}

}

// Exposes the runtime's private state to LiveUnderlay through its Runtime interface; it holds a
// plain reference, so it must not outlive the PaneRuntime that owns it.
class PaneRuntime::UnderlayLink final : public LiveUnderlay::Runtime {
public:
    explicit UnderlayLink(PaneRuntime& runtime)
        : m_runtime(runtime)
    {
    }

    bool stopped() const override { return m_runtime.m_stopped; }
    bool loading() const override { return m_runtime.m_loading; }
    bool nativeScrollActive() const override { return m_runtime.m_nativeScrollActive; }
    bool preparingCapture() const override { return m_runtime.m_preparingCapture; }
    bool capturingChromeUnderlay() const override { return m_runtime.m_capturingChromeUnderlay; }
    // This flag is what routeScrollWheel reads: while it is set, wheel events are held in the
    // view's queue instead of scrolling natively.
    void setCapturingChromeUnderlay(bool value) override { m_runtime.m_capturingChromeUnderlay = value; }
    void setCaptureScrollUntil(LiveUnderlay::TimePoint until) override { m_runtime.m_captureScrollUntil = until; }
    int documentGeneration() const override { return m_runtime.m_documentGeneration; }
    // The host is held weakly; once it is gone there is no resolved pane to report.
    std::optional<ResolvedPane> hostResolved() const override
    {
        if (auto host = m_runtime.m_host.lock())
            return host->resolved();
        return std::nullopt;
    }
    std::string underlayKey(const ResolvedPane& resolved) const override { return m_runtime.underlayKey(resolved); }
    std::optional<Pane> lastConfiguration() const override { return m_runtime.m_lastConfiguration; }
    // False without a session, when the board is not linking, or when this pane's id is not on the
    // board; otherwise the pane's own linked flag.
    bool linkedOnLinkingBoard() const override
    {
        auto session = m_runtime.session();
        if (!session || !session->board().linking)
            return false;
        for (const Pane& pane : session->board().panes) {
            if (pane.id == m_runtime.m_id)
                return pane.linked;
        }
        return false;
    }
    Color edgeColor() const override { return m_runtime.m_edgeColor; }
    Color topEdgeColor() const override { return m_runtime.m_topEdgeColor; }
    Color columnEdgeColor() const override { return m_runtime.m_columnEdgeColor; }
    bool dark() const override
    {
        // The pane's effective scheme: its own theme, or the application's for "system".
        const auto& pane = m_runtime.m_lastConfiguration;
        if (!pane)
            return false;
        if (pane->theme == "dark")
            return true;
        if (pane->theme != "system")
            return false;
        // Stays FALSE, meaning light, when there are no default GTK settings.
        gboolean preferDark = FALSE;
        if (GtkSettings* settings = gtk_settings_get_default())
            g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, nullptr);
        return preferDark;
    }
    bool hasChromeUnderlay() const override { return bool(m_runtime.m_chromeUnderlay); }
    // Whether the image is empty is noted before it is consumed; only a clear also clears the
    // host's underlay.
    void publishChromeUnderlay(std::optional<NativeChromeCapture::Image> image) override
    {
        bool cleared = !image;
        m_runtime.setChromeUnderlay(surfaceOf(image));
        if (cleared) {
            if (auto host = m_runtime.m_host.lock())
                host->clearUnderlay();
        }
    }
    void publishKeyboardBackdrop(std::optional<NativeChromeCapture::Image> image) override
    {
        m_runtime.setKeyboardBackdrop(surfaceOf(image));
    }
    void publishGlassUnderlays(std::map<std::string, Color> colours, std::optional<ScreenPicture> picture) override
    {
        // The picture first: publishing the colours redraws the chrome.
        m_runtime.m_glassBackdrop = std::move(picture);
        m_runtime.setGlassUnderlays(std::move(colours));
    }
    // Created on first use and then reused for every later call on this link.
    std::shared_ptr<UnderlayPage> page() override
    {
        if (!m_page)
            m_page = std::make_shared<WebViewUnderlayPage>(m_runtime.m_webView->view());
        return m_page;
    }
    std::string newCaptureID() override { return UUID::random().string(); }
    // The optional call does nothing on a page that lacks the probe hook.
    void requestProbe() override { m_runtime.evaluate("window.__lmNative?.probe()"); }

private:
    PaneRuntime& m_runtime;
    std::shared_ptr<UnderlayPage> m_page;
};

// The link is made first, because LiveUnderlay is given it by reference.
void PaneRuntime::setUpLiveUnderlay()
{
    m_underlayLink = std::make_shared<UnderlayLink>(*this);
    m_liveUnderlay = std::make_shared<LiveUnderlay>(*m_underlayLink, std::make_shared<MainLoopClock>());
}

// Does nothing until setUpLiveUnderlay has run, while live underlays are disabled, or after the
// pane has stopped.
void PaneRuntime::scheduleLiveUnderlay()
{
    if (m_liveUnderlay && m_liveUnderlayEnabled && !m_stopped)
        m_liveUnderlay->schedule();
}

std::string PaneRuntime::underlayKey(const ResolvedPane& resolved) const
{
    const JSON& y = m_metrics["y"];
    double top = y.isNumber() && std::isfinite(y.number()) ? y.number() : m_scrollOffset.y;
    Viewport current = resolved.current();
    std::string theme = m_lastConfiguration ? m_lastConfiguration->theme : std::string();
    return m_currentURL + "|" + keyNumber(top) + "|" + keyNumber(m_scrollOffset.x) + "|" + keyNumber(current.x) + " "
        + keyNumber(current.y) + " " + keyNumber(current.w) + " " + keyNumber(current.h) + "|" + theme;
}

}
