#pragma once

// DeviceHost: the view of one pane. Its coordinate space is the device screen in CSS pixels,
// origin top left, drawn scaled to whatever size it is given. Back to front it shows a band in
// the page's top colour above the current viewport, the pane's live web view placed at the
// current viewport, the sampled page-edge image stretched over the screen, and the drawn chrome
// (`BrowserChromeView`) on top. The chrome lets every click through to the page except on its
// click regions: a collapsed bar expands the toolbar, a drawn address field answers with a note.
//
// The web view is always allocated at the page's layout size, (layout width × layout height) CSS
// pixels, and shown scaled into the current viewport by a GSK transform, so the page's CSS
// viewport is the layout viewport whatever the host's size; never by WebKit zoom or a smaller
// allocation.
//
// The host owns no page logic: it copies what its PaneRuntime publishes into the chrome and hands
// the runtime the pane on every configuration. It holds its runtime strongly; the runtime holds
// it weakly. Main thread only.
//
// `DeviceSurface` wraps a host for a pane card: it asks for the screen's size times a scale and
// configures the host again whenever the runtime publishes a change.

#include "app/panes/DeviceHostInterface.h"
#include "app/panes/MainLoopTask.h"
#include "app/panes/PaneRuntime.h"
#include "app/panes/Signal.h"
#include "chrome/composition/BrowserChromeView.h"
#include "chrome/composition/ClickRegions.h"
#include "chrome/composition/ToolbarTransition.h"

#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <string>

namespace lumora {

class DeviceHostWidget;

class DeviceHost final : public DeviceHostInterface, public std::enable_shared_from_this<DeviceHost> {
public:
    // A host configured once, outside any window and without the web view; it takes the web
    // view when it is shown in a window.
    static std::shared_ptr<DeviceHost> create(std::shared_ptr<PaneRuntime> runtime, const Pane& pane, const ResolvedPane& resolved);
    ~DeviceHost() override;
    DeviceHost(const DeviceHost&) = delete;
    DeviceHost& operator=(const DeviceHost&) = delete;

    Gtk::Widget& widget();
    PaneRuntime& runtime() const { return *m_runtime; }

    // Points per CSS pixel of the size the host asks for (screen × scale); 1 until set.
    void setScale(double scale);
    double scale() const { return m_scale; }

    // MARK: DeviceHostInterface

    void configure(const Pane& pane, const ResolvedPane& resolved) override;
    const Pane& pane() const override { return m_pane; }
    const ResolvedPane& resolved() const override { return m_resolved; }
    void setNeedsLayout() override;
    void layoutNow() override;
    void clearUnderlay() override;
    bool inWindow() const override;

    // MARK: Actions

    // A click on a collapsed bar: the toolbar machine expands and the runtime animates the bars.
    void expandMiniBar();
    // A click on the drawn address field: the pane's notes say to use the board's address bar.
    void reportAddressFocusUnsupported();
    // The accessibility press: the window comes to the front and the page takes the focus.
    // False without a window, or when the page does not take the focus.
    bool performPress();

    // MARK: What tools and tests read

    // The chrome drawn now (the target of a running toolbar animation).
    const BrowserChromeView& chrome() const { return m_chrome; }
    const ClickRegions& clickRegions() const { return m_regions; }
    // The pane the chrome is drawn from (the runtime's toolbar target applied).
    const Pane& chromePane() const { return m_chrome.pane; }
    // The web view's allocation in the page's CSS pixels, none while it is hidden (a viewport
    // without width) or not in this host.
    std::optional<Size> webViewSize() const;
    // The accessible label, "Preview for " and the device's name.
    const std::string& accessibleLabel() const { return m_accessibleLabel; }
    bool animating() const { return m_transition.has_value(); }
    // Every click the chrome took, with the region it landed in, before its action runs.
    Signal<ClickTarget> tapped;

    // The colour scheme of the place hosts are shown in (the chrome draws with it): the
    // toolkit's preference for dark.
    static ColorScheme appScheme();

    // The layout height of a viewport shown at layout width `layoutWidth`: the viewport's height
    // when nothing is scaled, else its scaled height rounded (halves away from zero). Nothing
    // for a viewport without a usable width.
    static std::optional<double> layoutHeight(const Viewport& current, double layoutWidth);
    // The page script that keeps the page's scroll position across a resize of the web view.
    static std::string restoreScrollScript(double x, double y);

    struct Private { };
    DeviceHost(Private, std::shared_ptr<PaneRuntime> runtime, const Pane& pane, const ResolvedPane& resolved);

private:
    friend class DeviceHostWidget;
    friend class ChromeOverlay;

    void enteredWindow();
    // Places the web view and the overlay in an allocation of `width` × `height` pixels.
    void allocate(int width, int height);
    void drawBackground(const Glib::RefPtr<Gtk::Snapshot>& snapshot, int width, int height);
    void drawUnderlay(const Glib::RefPtr<Gtk::Snapshot>& snapshot, int width, int height);
    // The composition (or the running toolbar animation) in an overlay of `width` × `height`.
    void drawChrome(cairo_t* cr, int width, int height);
    // The web view's frame changed to `size`: the page keeps its scroll position.
    void webViewResized(ToolbarMachine::Offset offset);
    ResolvedPane adapted(const Pane& pane, const ResolvedPane& resolved) const;
    std::optional<std::string> disclosure() const;

    std::shared_ptr<PaneRuntime> m_runtime;
    std::unique_ptr<DeviceHostWidget> m_widget;
    ResolvedPane m_resolved; // the adapted resolved pane of the last configuration
    Pane m_pane;
    double m_scale = 1;

    BrowserChromeView m_chrome;
    ClickRegions m_regions;
    std::optional<ToolbarTransition> m_transition;
    gint64 m_transitionStart = 0; // frame clock microseconds; 0 until the first frame
    guint m_tickCallback = 0;

    std::string m_accessibleLabel;
    Color m_background;
    Color m_topBackground;
    double m_cornerRadius = 0;
    PageImage m_underlay;
    GdkTexture* m_underlayTexture = nullptr; // the texture of m_underlay, made on first draw
    bool m_holdsWebView = false;
    std::optional<Size> m_webViewFrame; // the web view's wanted frame at the last layout
    MainLoopTask m_resizeTask;
};

class DeviceSurface {
public:
    DeviceSurface(std::shared_ptr<PaneRuntime> runtime, const Pane& pane, const ResolvedPane& resolved, double scale);
    ~DeviceSurface();
    DeviceSurface(const DeviceSurface&) = delete;
    DeviceSurface& operator=(const DeviceSurface&) = delete;

    Gtk::Widget& widget() { return m_host->widget(); }
    DeviceHost& host() { return *m_host; }
    // A new pane, resolution or scale: the host is configured with them.
    void update(const Pane& pane, const ResolvedPane& resolved, double scale);
    // The size the surface asks for: the screen times the scale, whatever is offered.
    static Size sizeThatFits(const ResolvedPane& resolved, double scale);

private:
    std::shared_ptr<PaneRuntime> m_runtime;
    std::shared_ptr<DeviceHost> m_host;
    std::size_t m_subscription = 0;
    MainLoopTask m_update;
};

}
