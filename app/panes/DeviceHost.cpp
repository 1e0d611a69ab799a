/*
 * Shows one pane's device preview as a GTK widget and keeps it in step with the pane's runtime.
 * DeviceHostWidget measures itself at the screen size times the host's scale and hands allocation
 * to DeviceHost::allocate. It draws, inside a rounded clip, the background band, the web view
 * clipped to the current viewport, the underlay image and finally the ChromeOverlay child, which
 * paints the chrome with cairo and claims presses only inside its click regions. configure copies
 * runtime state into the chrome, starts or retargets a tick-driven toolbar transition, recomputes
 * click regions and reconfigures the runtime; the web view is reparented into the widget when the
 * widget maps. DeviceSurface coalesces the runtime's stateChanged signals into one reconfiguration
 * per main-loop turn.
 */
#include "app/panes/DeviceHost.h"

#include "chrome/kit/CairoGuard.h"
#include "core/readouts/PaneReadouts.h"
#include "core/resolver/Resolver.h"
#include "web/ViewSnapshot.h"

#include <glibmm/extraclassinit.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumora {

namespace {

// The chrome's page title while the web view reports no title.
constexpr std::string_view kNewTabTitle = "New tab";
// Added to the pane's disclosure once the runtime has recorded an unsupported address-focus click.
constexpr std::string_view kAddressFocusNote = "Browser address-focus surface unsupported · use the board address bar.";
// Added to the disclosure when the resolved keyboard's "measurementStatus" is the string
// "unmeasured".
constexpr std::string_view kUnmeasuredKeyboardNote = "Landscape software keyboard unmeasured · no inset applied.";
// A desktop window's corners, whatever the screen's say.
constexpr double kWindowCornerRadius = 31;
// The largest web view allocation, in CSS pixels a side.
constexpr double kLargestAllocation = 100000;

// Each channel is clamped to [0, 1], and a non-finite one becomes 0; for example red 1.4 gives 1,
// and a NaN alpha gives a fully transparent colour.
GdkRGBA rgba(const Color& color)
{
    auto component = [](double value) { return float(std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0); };
    return { component(color.red), component(color.green), component(color.blue), component(color.alpha) };
}

// The scale from CSS pixels to the allocation along one axis, or nothing when it is unusable.
std::optional<double> axisScale(int pixels, double css)
{
    // For example, 780 pixels over a 390 CSS-pixel screen gives 2. A zero CSS length gives
    // infinity and is rejected, and so is a NaN, zero or negative result, since `!(scale > 0)` is
    // true for all of them.
    double scale = double(pixels) / css;
    if (!std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    return scale;
}

// A number as the restore script writes it: the shortest text that reads back the same, with
// ".0" on whole numbers.
std::string decimal(double value)
{
    if (!std::isfinite(value))
        value = 0;
    char buffer[32];
    // Adding 0.0 turns -0.0 into +0.0, so "-0" is never written; to_chars gives the shortest
    // round-tripping text, and on an error the text is left empty.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value + 0.0);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // 12 becomes "12.0", while 0.5 and 1e+21 are kept as they are, because they already read back
    // as non-integers or carry an exponent.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

// The scheme of the place the host is shown in: GTK's preference for dark.
ColorScheme placeScheme()
{
    // Without default settings, for example with no display, the scheme falls back to Light.
    auto settings = Gtk::Settings::get_default();
    return settings && settings->property_gtk_application_prefer_dark_theme().get_value() ? ColorScheme::Dark : ColorScheme::Light;
}

// The chrome of a new host, before its first configuration.
BrowserChromeView initialChrome(const PaneRuntime& runtime, const Pane& pane, const ResolvedPane& resolved)
{
    // Tints and the scheme come from the runtime and GTK now; configure replaces all of this on
    // the first call from create.
    BrowserChromeView chrome { .environment = {}, .pane = pane, .resolved = resolved, .tint = runtime.edgeColor() };
    chrome.environment.appScheme = placeScheme();
    chrome.themeTint = runtime.themeColor();
    chrome.pageTitle = std::string(kNewTabTitle);
    return chrome;
}

}

// MARK: Widgets

// The drawn chrome over the page. It takes a point only inside a click region, so that GTK's
// picking passes every other click on to the web view below.
class ChromeOverlay final : public Gtk::Widget {
public:
    explicit ChromeOverlay(DeviceHost& host)
        : Glib::ObjectBase("LumoraChromeOverlay")
        , m_host(host)
    {
        m_click = Gtk::GestureClick::create();
        // A press whose point cannot be mapped into screen CSS pixels is left unclaimed, so it can
        // still reach other handlers.
        m_click->signal_pressed().connect([this](int, double x, double y) {
            auto point = toScreen(x, y);
            if (!point)
                return;
            // Claiming the sequence stops other gestures on the same press from acting on it.
            m_click->set_state(Gtk::EventSequenceState::CLAIMED);
            // The overlay is only picked inside a region; a mini bar wins where both hold.
            ClickTarget target = m_host.m_regions.hit(*point) == ClickTarget::Mini ? ClickTarget::Mini : ClickTarget::Address;
            // Listeners see the target before expandMiniBar or the address note runs.
            m_host.tapped.emit(target);
            if (target == ClickTarget::Mini)
                m_host.expandMiniBar();
            else
                m_host.reportAddressFocusUnsupported();
        });
        add_controller(m_click);
    }

protected:
    // The overlay asks for no size; allocate always gives it the host's full allocation.
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const override
    {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
    }

    // GTK's picking consults this: outside the click regions it returns false, and the widget
    // below, the web view, receives the event.
    bool contains_vfunc(double x, double y) const override
    {
        auto point = toScreen(x, y);
        return point && m_host.m_regions.contains(*point);
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        int width = get_width(), height = get_height();
        if (width <= 0 || height <= 0)
            return;
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
        m_host.drawChrome(cr, width, height);
        // Ends the cairo context that gtk_snapshot_append_cairo returned, which finishes the
        // recorded node.
        cairo_destroy(cr);
    }

private:
    // A point of the overlay in the screen's CSS pixels.
    std::optional<Point> toScreen(double x, double y) const
    {
        // For example, an overlay 780 pixels wide over a 390-pixel screen has scale 2, so x 100
        // maps to 50 CSS pixels.
        Dimensions screen = m_host.m_resolved.screen();
        auto sx = axisScale(get_width(), screen.w);
        auto sy = axisScale(get_height(), screen.h);
        if (!sx || !sy)
            return std::nullopt;
        return Point { x / *sx, y / *sy };
    }

    DeviceHost& m_host;
    Glib::RefPtr<Gtk::GestureClick> m_click;
};

// The host's class: a group to assistive technologies, whose activation is the host's press.
class DeviceHostClassInit : public Glib::ExtraClassInit {
public:
    DeviceHostClassInit()
        : Glib::ExtraClassInit(&classInit)
    {
    }

private:
    // Runs when the widget type's class is set up: it gives the widget the group role and creates
    // an action signal named "activate", registered as the widget's activate signal, so activation
    // emits it.
    static void classInit(void* gClass, void*)
    {
        auto* klass = GTK_WIDGET_CLASS(gClass);
        gtk_widget_class_set_accessible_role(klass, GTK_ACCESSIBLE_ROLE_GROUP);
        guint activate = g_signal_new("activate", G_TYPE_FROM_CLASS(gClass), GSignalFlags(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION), 0,
            nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
        gtk_widget_class_set_activate_signal(klass, activate);
    }
};

// ExtraClassInit is listed before Gtk::Widget so that its class-init hook is registered when the
// custom GType is created.
class DeviceHostWidget final : public DeviceHostClassInit, public Gtk::Widget {
public:
    explicit DeviceHostWidget(DeviceHost& host)
        : Glib::ObjectBase("LumoraDeviceHost")
        , DeviceHostClassInit()
        , Gtk::Widget()
        , m_host(host)
        , m_overlay(host)
    {
        // Hidden overflow clips the transformed web view to the host, and START alignment keeps
        // the widget at its measured size instead of stretching it.
        set_overflow(Gtk::Overflow::HIDDEN);
        set_halign(Gtk::Align::START);
        set_valign(Gtk::Align::START);
        // The overlay is parented first; enteredWindow inserts the web view before it, so the
        // overlay stays last, both in drawing and in picking.
        m_overlay.set_parent(*this);
        // The "activate" emission, for example from assistive technologies, becomes the host's
        // performPress.
        g_signal_connect(gobj(), "activate", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            static_cast<DeviceHostWidget*>(data)->m_host.performPress();
        }), this);
    }

    ~DeviceHostWidget() override
    {
        // Handlers are disconnected by this widget pointer before teardown, so a late emission
        // cannot reach a half-destroyed widget.
        g_signal_handlers_disconnect_by_data(gobj(), this);
        m_overlay.unparent();
        if (gtk_widget_get_parent(gobj()))
            gtk_widget_unparent(gobj());
    }

    ChromeOverlay& overlay() { return m_overlay; }

protected:
    // Screen length times scale, rounded and clamped to [0, 100000]; for example 390 × 0.5 gives
    // 195, and a NaN gives 0.
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const override
    {
        Dimensions screen = m_host.m_resolved.screen();
        double length = (orientation == Gtk::Orientation::HORIZONTAL ? screen.w : screen.h) * m_host.m_scale;
        minimum = natural = std::isfinite(length) ? int(std::clamp(std::round(length), 0.0, kLargestAllocation)) : 0;
        minimumBaseline = naturalBaseline = -1;
    }

    void size_allocate_vfunc(int width, int height, int) override { m_host.allocate(width, height); }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        int width = get_width(), height = get_height();
        if (width <= 0 || height <= 0)
            return;
        GtkSnapshot* snap = snapshot->gobj();
        Dimensions screen = m_host.m_resolved.screen();
        auto sx = axisScale(width, screen.w);
        auto sy = axisScale(height, screen.h);
        // Rounded screen corners; GSK's are circular, close to the device's continuous curve.
        double radius = m_host.m_cornerRadius * std::min(sx.value_or(0), sy.value_or(0));
        radius = std::isfinite(radius) ? std::clamp(radius, 0.0, std::min(width, height) / 2.0) : 0;
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        GskRoundedRect outline;
        gsk_rounded_rect_init_from_rect(&outline, &bounds, float(radius));
        gtk_snapshot_push_rounded_clip(snap, &outline);

        m_host.drawBackground(snapshot, width, height);
        // The web view is drawn only after enteredWindow and while it is still this widget's
        // child, since a later host of the same runtime may have taken it.
        GtkWidget* view = m_host.m_holdsWebView ? m_host.m_runtime->webView().widget() : nullptr;
        if (view && gtk_widget_get_parent(view) == gobj() && sx && sy) {
            // The page shows inside the current viewport only.
            Viewport current = m_host.m_resolved.current();
            graphene_rect_t viewport = GRAPHENE_RECT_INIT(float(current.x * *sx), float(current.y * *sy), float(current.w * *sx),
                float(current.h * *sy));
            // The viewport clip is pushed only when every scaled edge is finite, and it is popped
            // right after the child is drawn.
            if (allFinite(current.x * *sx, current.y * *sy, current.w * *sx, current.h * *sy)) {
                gtk_snapshot_push_clip(snap, &viewport);
                gtk_widget_snapshot_child(gobj(), view, snap);
                gtk_snapshot_pop(snap);
            }
        }
        // The underlay and the overlay are drawn over the page; the final pop closes the rounded
        // clip pushed above.
        m_host.drawUnderlay(snapshot, width, height);
        gtk_widget_snapshot_child(gobj(), m_overlay.gobj(), snap);
        gtk_snapshot_pop(snap);
    }

private:
    DeviceHost& m_host;
    ChromeOverlay m_overlay;
};

// MARK: Creation

std::shared_ptr<DeviceHost> DeviceHost::create(std::shared_ptr<PaneRuntime> runtime, const Pane& pane, const ResolvedPane& resolved)
{
    // The map handler is connected here because a weak pointer to the host exists only once
    // make_shared has returned. The weak capture keeps the widget, which the host owns, from
    // keeping the host alive.
    auto host = std::make_shared<DeviceHost>(Private {}, std::move(runtime), pane, resolved);
    std::weak_ptr<DeviceHost> weak = host;
    host->m_widget->signal_map().connect([weak] {
        if (auto self = weak.lock())
            self->enteredWindow();
    });
    // This first configuration runs before any window, so no transition starts;
    // gtk_widget_get_mapped is false.
    host->configure(pane, resolved);
    return host;
}

DeviceHost::DeviceHost(Private, std::shared_ptr<PaneRuntime> runtime, const Pane& pane, const ResolvedPane& resolved)
    : m_runtime(std::move(runtime))
    , m_resolved(resolved)
    , m_pane(pane)
    , m_chrome(initialChrome(*m_runtime, pane, resolved))
{
    // Made in the body because the widget keeps a reference to this host. The widget's name
    // carries the pane id, which makes it findable by name.
    m_widget = std::make_unique<DeviceHostWidget>(*this);
    gtk_widget_set_name(m_widget->gobj(), ("pane-preview-" + pane.id.string()).c_str());
}

DeviceHost::~DeviceHost()
{
    // The tick callback captured this host, so it is removed before the host goes away.
    if (m_tickCallback)
        gtk_widget_remove_tick_callback(m_widget->overlay().gobj(), m_tickCallback);
    GtkWidget* view = m_runtime->webView().widget();
    // Unparents the shared web view only if this host still holds it, so another host's hold is
    // left alone.
    if (gtk_widget_get_parent(view) == m_widget->gobj())
        gtk_widget_unparent(view);
    if (m_underlayTexture)
        g_object_unref(m_underlayTexture);
}

Gtk::Widget& DeviceHost::widget()
{
    return *m_widget;
}

void DeviceHost::setScale(double scale)
{
    // Ignores non-finite, non-positive or unchanged scales; a real change makes GTK measure the
    // widget again.
    if (!std::isfinite(scale) || !(scale > 0) || scale == m_scale)
        return;
    m_scale = scale;
    m_widget->queue_resize();
}

// MARK: Configuration

ResolvedPane DeviceHost::adapted(const Pane& pane, const ResolvedPane& resolved) const
{
    // The runtime's adaptation to its page: viewport fit, interactive widget, scroll state.
    return m_runtime->pageAdaptedResolved(pane, resolved);
}

ColorScheme DeviceHost::appScheme()
{
    return placeScheme();
}

std::optional<std::string> DeviceHost::disclosure() const
{
    // Notes keep a fixed order and are joined with newlines; no notes gives nothing, not an empty
    // string.
    std::vector<std::string> notes;
    if (auto note = safeAreaReadout(m_resolved, m_runtime->metrics()))
        notes.push_back(*note);
    if (auto note = crossOriginStylesheetReadout(m_runtime->metrics()))
        notes.push_back(*note);
    if (auto note = addressEditingReadout(m_resolved))
        notes.push_back(*note);
    if (m_runtime->addressFocusUnsupported())
        notes.emplace_back(kAddressFocusNote);
    if (auto note = keyboardInferenceReadout(m_resolved))
        notes.push_back(*note);
    const JSON& status = m_resolved.keyboard()["measurementStatus"];
    if (status.isString() && status.string() == "unmeasured")
        notes.emplace_back(kUnmeasuredKeyboardNote);
    std::string joined;
    for (const std::string& note : notes)
        joined += (joined.empty() ? "" : "\n") + note;
    if (joined.empty())
        return std::nullopt;
    return joined;
}

void DeviceHost::configure(const Pane& pane, const ResolvedPane& resolved)
{
    // 1. The pane as the page has it.
    m_pane = pane;
    // From here on m_resolved is the page-adapted resolution, which the drawing and layout code
    // read.
    m_resolved = adapted(pane, resolved);

    // 2–8. Accessibility and the host's own colours and image.
    m_accessibleLabel = "Preview for " + m_resolved.deviceName;
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_widget->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, m_accessibleLabel.c_str(), -1);
    // The "window" body style uses the fixed desktop radius; any other style takes the smallest of
    // the screen's corner radii.
    m_cornerRadius = m_resolved.body().style == "window" ? kWindowCornerRadius : m_resolved.screenCorners().minimum();
    Viewport current = m_resolved.current();
    // A viewport inset from the left edge shows the column edge colour; otherwise the page's edge
    // colour is used.
    m_background = current.x > 0 ? m_runtime->columnEdgeColor() : m_runtime->edgeColor();
    // A changed underlay drops the cached texture, so drawUnderlay builds it again from the new
    // image on the next draw.
    if (m_runtime->chromeUnderlay() != m_underlay) {
        m_underlay = m_runtime->chromeUnderlay();
        if (m_underlayTexture)
            g_object_unref(m_underlayTexture);
        m_underlayTexture = nullptr;
    }
    m_topBackground = m_runtime->topEdgeColor();

    // 9–11. The chrome is drawn in the state a running toolbar transition heads for.
    Pane chromePane = pane;
    // While a toolbar transition runs, the chrome is drawn in the state it heads for, with the
    // toolbar set to "auto".
    if (const auto& target = m_runtime->toolbarTarget()) {
        chromePane.toolbar = "auto";
        chromePane.toolbarState = *target;
    }
    ResolvedPane base = m_resolved;
    if (auto session = m_runtime->boardSession()) {
        // Without a session, or when resolving fails, the chrome uses the pane's own adapted
        // resolution.
        if (auto fresh = Resolver::resolve(chromePane, session->catalogue(), 0))
            base = std::move(*fresh);
    }
    ResolvedPane chromeResolved = adapted(chromePane, base);

    // 12–13. The chrome.
    std::optional<KeyboardBackdrop> backdrop;
    // Only image surfaces are used, because the backdrop's size is read with the image-surface
    // getters.
    if (const PageImage& image = m_runtime->keyboardBackdrop(); image && cairo_surface_get_type(image.get()) == CAIRO_SURFACE_TYPE_IMAGE) {
        backdrop = KeyboardBackdrop { image,
            Size { double(cairo_image_surface_get_width(image.get())), double(cairo_image_surface_get_height(image.get())) } };
    }
    WebKitWebView* view = m_runtime->webView().view();
    const char* title = webkit_web_view_get_title(view);
    ChromeEnvironment environment;
    environment.appScheme = appScheme();
    BrowserChromeView next {
        .environment = environment,
        .pane = chromePane,
        .resolved = chromeResolved,
        .tint = m_runtime->edgeColor(),
        .themeTint = m_runtime->themeColor(),
        .topTint = m_runtime->topEdgeColor(),
        .sideTint = m_runtime->columnEdgeColor(),
        .composited = false,
        .pageTitle = title ? std::string(title) : std::string(kNewTabTitle),
        .glassUnderlays = m_runtime->glassUnderlays(),
        .canGoBack = bool(webkit_web_view_can_go_back(view)),
        .canGoForward = bool(webkit_web_view_can_go_forward(view)),
        .nativePaintReplay = false,
        .keyboardBackdrop = backdrop,
        .paneDisclosure = disclosure(),
        .glassBackdrop = m_runtime->glassBackdrop(),
    };
    // The toolbar collapsing or expanding animates; nothing else does.
    if (ToolbarTransition::animates(m_chrome.pane, next.pane) && gtk_widget_get_mapped(m_widget->gobj())) {
        // The animation runs from the chrome drawn so far to the new one; a start of 0 means the
        // first frame sets it.
        m_transition = ToolbarTransition { m_chrome, next };
        m_transitionStart = 0;
        // One tick callback at most: a second animating change restarts the transition and reuses
        // the running callback.
        if (!m_tickCallback) {
            m_tickCallback = gtk_widget_add_tick_callback(m_widget->overlay().gobj(),
                [](GtkWidget* widget, GdkFrameClock* clock, gpointer data) -> gboolean {
                    auto* host = static_cast<DeviceHost*>(data);
                    gint64 now = gdk_frame_clock_get_frame_time(clock);
                    // The start is taken from the first frame's clock time, so the animation
                    // begins with the frame that draws it.
                    if (!host->m_transitionStart)
                        host->m_transitionStart = now;
                    gtk_widget_queue_draw(widget);
                    // Frame times are in microseconds. Ticks continue until the elapsed seconds
                    // reach the duration; then the transition and the callback id are cleared, and
                    // returning REMOVE ends the callback.
                    if (double(now - host->m_transitionStart) / 1e6 < ToolbarTransition::durationSeconds)
                        return G_SOURCE_CONTINUE;
                    host->m_transition.reset();
                    host->m_tickCallback = 0;
                    return G_SOURCE_REMOVE;
                },
                this, nullptr);
        }
    } else if (m_transition) {
        // A change that does not animate, arriving mid-transition, only retargets where the
        // running animation ends.
        m_transition->to = next;
    }
    m_chrome = std::move(next);

    // 14. Where the chrome takes clicks.
    m_regions = ClickRegions::compute(chromeResolved, current, pane);

    // 15–16. The runtime follows the pane, and the host lays out again.
    m_runtime->configure(pane, m_resolved);
    // Both the host and the overlay are redrawn, and a resize is queued so that allocate places
    // the web view again.
    setNeedsLayout();
}

void DeviceHost::setNeedsLayout()
{
    m_widget->queue_resize();
    m_widget->overlay().queue_draw();
    m_widget->queue_draw();
}

// Layout is only queued; GTK performs it at its next frame.
void DeviceHost::layoutNow()
{
    setNeedsLayout();
}

// Drops the image and its texture, so drawUnderlay draws nothing until configure sets a new
// underlay.
void DeviceHost::clearUnderlay()
{
    m_underlay.reset();
    if (m_underlayTexture)
        g_object_unref(m_underlayTexture);
    m_underlayTexture = nullptr;
    m_widget->queue_draw();
}

bool DeviceHost::inWindow() const
{
    return gtk_widget_get_mapped(m_widget->gobj());
}

void DeviceHost::enteredWindow()
{
    // Runs on every map, including a second map after another host of the same runtime took the
    // web view.
    GtkWidget* view = m_runtime->webView().widget();
    if (gtk_widget_get_parent(view) != m_widget->gobj()) {
        // A later host of the same runtime takes the web view over.
        if (gtk_widget_get_parent(view))
            gtk_widget_unparent(view);
        // The host gives the web view its size; a size asked for before any host showed it
        // must not hold the allocation up.
        gtk_widget_set_size_request(view, -1, -1);
        // Inserted before the overlay, so the chrome stays above the page in drawing and in
        // picking.
        gtk_widget_insert_before(view, m_widget->gobj(), m_widget->overlay().gobj());
    }
    // From now on allocate and snapshot place and draw the web view. Clearing the frame makes the
    // next allocation schedule a resize.
    m_holdsWebView = true;
    m_webViewFrame.reset();
    m_runtime->setHost(weak_from_this());
    gtk_widget_set_visible(view, TRUE);
    configure(m_pane, m_resolved);
}

// MARK: Layout

std::optional<double> DeviceHost::layoutHeight(const Viewport& current, double layoutWidth)
{
    // For example, a 390 × 844 viewport at layout width 980 gives round(844 × 980 / 390) =
    // round(2120.8) = 2121. A width equal to the viewport's returns the height unrounded.
    if (!allFinite(current.w, current.h, layoutWidth) || !(current.w > 0))
        return std::nullopt;
    if (layoutWidth == current.w)
        return current.h;
    return std::round(current.h * layoutWidth / current.w);
}

std::string DeviceHost::restoreScrollScript(double x, double y)
{
    // Numbers pass through decimal, so 12 appears as 12.0. The probe call runs only if the page
    // defines window.__lmNative.
    return "scrollTo({left:" + decimal(x) + ",top:" + decimal(y) + ",behavior:'instant'});window.__lmNative?.probe()";
}

std::optional<Size> DeviceHost::webViewSize() const
{
    // Nothing until the first usable allocation after enteredWindow, and nothing again when the
    // view is hidden or owned by another host.
    if (!m_holdsWebView || !m_webViewFrame)
        return std::nullopt;
    return m_webViewFrame;
}

void DeviceHost::allocate(int width, int height)
{
    int minimum = 0, natural = 0;
    GtkWidget* overlay = m_widget->overlay().gobj();
    // GTK expects a child to be measured before it is allocated, so the overlay is measured on
    // both axes each time.
    gtk_widget_measure(overlay, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    gtk_widget_measure(overlay, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
    gtk_widget_allocate(overlay, width, height, -1, nullptr);
    if (!m_holdsWebView)
        return;
    GtkWidget* view = m_runtime->webView().widget();
    if (gtk_widget_get_parent(view) != m_widget->gobj())
        return;

    Dimensions screen = m_resolved.screen();
    Viewport current = m_resolved.current();
    auto sx = axisScale(width, screen.w);
    auto sy = axisScale(height, screen.h);
    // Without a layout width from the runtime, the viewport's own width is used, so the zoom is 1.
    double layoutWidth = m_runtime->layoutWidth().value_or(current.w);
    auto layoutHeight = DeviceHost::layoutHeight(current, layoutWidth);
    // A viewport without width would scale the page by infinity: the page is hidden instead.
    bool usable = sx && sy && layoutHeight && allFinite(current.x, current.y, layoutWidth) && layoutWidth >= 1 && *layoutHeight >= 1
        && layoutWidth <= kLargestAllocation && *layoutHeight <= kLargestAllocation;
    // Child visibility hides the view without changing its visible flag, which enteredWindow set.
    gtk_widget_set_child_visible(view, usable);
    if (!usable) {
        m_webViewFrame.reset();
        return;
    }

    Size wanted { layoutWidth, *layoutHeight };
    // The scroll offset is captured before the resize; the follow-up runs only when the wanted
    // frame actually changed.
    if (m_webViewFrame != wanted) {
        // The page keeps its place across the resize; the work runs once the layout is done.
        ToolbarMachine::Offset offset = m_runtime->scrollOffset();
        m_webViewFrame = wanted;
        std::weak_ptr<DeviceHost> weak = weak_from_this();
        // The zero-delay task runs after this layout pass; the weak capture makes it do nothing
        // once the host is gone.
        m_resizeTask = MainLoopTask::after(0, [weak, offset] {
            if (auto self = weak.lock())
                self->webViewResized(offset);
        });
    }

    int allocationWidth = int(std::lround(layoutWidth));
    int allocationHeight = int(std::lround(*layoutHeight));
    gtk_widget_measure(view, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    gtk_widget_measure(view, GTK_ORIENTATION_VERTICAL, allocationWidth, &minimum, &natural, nullptr, nullptr);
    // Placed at the current viewport and scaled from the layout width into its width, in the
    // host's scale.
    double zoom = current.w / layoutWidth;
    // For example, viewport width 390 at layout width 980 gives a zoom of about 0.398, and at host
    // scale 0.5 the view is drawn at about 0.199.
    graphene_point_t origin = GRAPHENE_POINT_INIT(float(current.x * *sx), float(current.y * *sy));
    GskTransform* transform = gsk_transform_translate(nullptr, &origin);
    transform = gsk_transform_scale(transform, float(zoom * *sx), float(zoom * *sy));
    gtk_widget_allocate(view, allocationWidth, allocationHeight, -1, transform);
}

void DeviceHost::webViewResized(ToolbarMachine::Offset offset)
{
    // Replaying linked progress takes precedence; the scroll is restored by script only when the
    // session did not replay.
    bool replayed = false;
    if (auto session = m_runtime->boardSession())
        replayed = session->replayLinkedProgress(m_pane.id);
    if (auto* machine = m_runtime->toolbarMachine())
        machine->viewportResized(offset, ToolbarMachine::nowMilliseconds());
    if (!replayed)
        m_runtime->evaluate(restoreScrollScript(offset.x, offset.y));
}

// MARK: Drawing

void DeviceHost::drawBackground(const Glib::RefPtr<Gtk::Snapshot>& snapshot, int width, int height)
{
    GtkSnapshot* snap = snapshot->gobj();
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    // The whole screen is filled first; the top band then covers the area above the viewport,
    // current.y × sy pixels tall, capped at the height.
    GdkRGBA background = rgba(m_background);
    gtk_snapshot_append_color(snap, &background, &bounds);

    Dimensions screen = m_resolved.screen();
    auto sy = axisScale(height, screen.h);
    double band = m_resolved.current().y * sy.value_or(0);
    if (std::isfinite(band) && band > 0) {
        graphene_rect_t top = GRAPHENE_RECT_INIT(0, 0, float(width), float(std::min(band, double(height))));
        GdkRGBA colour = rgba(m_topBackground);
        gtk_snapshot_append_color(snap, &colour, &top);
    }
}

void DeviceHost::drawUnderlay(const Glib::RefPtr<Gtk::Snapshot>& snapshot, int width, int height)
{
    // The texture is made lazily and cached until the underlay changes or is cleared. If the
    // conversion fails, nothing is drawn.
    if (!m_underlay)
        return;
    if (!m_underlayTexture)
        m_underlayTexture = textureFromSurface(m_underlay.get());
    if (!m_underlayTexture)
        return;
    // Stretched over the whole screen, whatever the image's proportions.
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    gtk_snapshot_append_texture(snapshot->gobj(), m_underlayTexture, &bounds);
}

void DeviceHost::drawChrome(cairo_t* cr, int width, int height)
{
    Dimensions screen = m_resolved.screen();
    auto sx = axisScale(width, screen.w);
    auto sy = axisScale(height, screen.h);
    // Drawing stops if either axis scale is unusable or if lumora::scale returns false.
    if (!sx || !sy || !lumora::scale(cr, *sx, *sy))
        return;
    // Before the first tick the elapsed time stays 0, so the transition draws at progress 0.
    if (m_transition) {
        double elapsed = 0;
        if (m_transitionStart) {
            if (GdkFrameClock* clock = gtk_widget_get_frame_clock(m_widget->overlay().gobj()))
                elapsed = double(gdk_frame_clock_get_frame_time(clock) - m_transitionStart) / 1e6;
        }
        m_transition->draw(cr, elapsed / ToolbarTransition::durationSeconds);
        return;
    }
    m_chrome.draw(cr);
}

// MARK: Actions

void DeviceHost::expandMiniBar()
{
    ToolbarMachine* machine = m_runtime->toolbarMachine();
    if (!machine)
        return;
    // The runtime animates the bars only when the machine reports that "mini-bar" expanded.
    if (machine->expand("mini-bar", ToolbarMachine::nowMilliseconds()))
        m_runtime->beginToolbarTransition(true);
}

void DeviceHost::reportAddressFocusUnsupported()
{
    m_runtime->setAddressFocusUnsupported(true);
}

bool DeviceHost::performPress()
{
    // Returns false without a GtkWindow root, and then leaves the focus unchanged.
    GtkRoot* root = gtk_widget_get_root(m_widget->gobj());
    if (!root || !GTK_IS_WINDOW(root))
        return false;
    gtk_window_present(GTK_WINDOW(root));
    GtkWidget* view = GTK_WIDGET(m_runtime->webView().view());
    if (!gtk_widget_grab_focus(view))
        return false;
    // The interaction callback runs only after the page has taken the focus.
    if (m_runtime->webView().onInteraction)
        m_runtime->webView().onInteraction();
    return true;
}

// MARK: DeviceSurface

DeviceSurface::DeviceSurface(std::shared_ptr<PaneRuntime> runtime, const Pane& pane, const ResolvedPane& resolved, double scale)
    : m_runtime(runtime)
    , m_host(DeviceHost::create(runtime, pane, resolved))
{
    // The surface's scale is applied after create's first configuration, which queues a resize.
    m_host->setScale(scale);
    // Published values are announced before they take effect: the host follows once the
    // changes of this turn of the main loop are in, with the pane and resolution it was last
    // given (the board session configures it too).
    m_subscription = m_runtime->stateChanged.connect([this](std::string_view, const JSON&) {
        // Coalesces each turn's state changes into one reconfiguration; further signals while a
        // task is pending are ignored.
        if (m_update.active())
            return;
        m_update = MainLoopTask::after(0, [this] { m_host->configure(m_host->pane(), m_host->resolved()); });
    });
}

DeviceSurface::~DeviceSurface()
{
    // Disconnects so the runtime, which can outlive the surface, no longer calls a lambda that
    // captured this surface.
    m_runtime->stateChanged.disconnect(m_subscription);
}

void DeviceSurface::update(const Pane& pane, const ResolvedPane& resolved, double scale)
{
    m_host->setScale(scale);
    m_host->configure(pane, resolved);
}

Size DeviceSurface::sizeThatFits(const ResolvedPane& resolved, double scale)
{
    Dimensions screen = resolved.screen();
    // For example, a 390 × 844 screen at scale 0.5 asks for 195 × 422.
    return { screen.w * scale, screen.h * scale };
}

}
