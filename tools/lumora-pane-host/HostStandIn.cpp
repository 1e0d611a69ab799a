#include "tools/lumora-pane-host/HostStandIn.h"

#include "core/PageBridge.h"

#include <algorithm>
#include <cmath>

// A widget with one child that it allocates at a logical size of its own and draws scaled to the
// size it is given: the page lays out at its layout width, the window shows it at the viewport's
// width. A GSK transform, never a smaller allocation: the allocation is the page's viewport.
struct LumoraScaledViewport {
    GtkWidget parent;
    GtkWidget* child;
    int logicalWidth;
    int logicalHeight;
    int displayWidth;
    int displayHeight;
};

struct LumoraScaledViewportClass {
    GtkWidgetClass parent;
};

G_DEFINE_TYPE(LumoraScaledViewport, lumora_scaled_viewport, GTK_TYPE_WIDGET)

namespace {

LumoraScaledViewport* scaled(GtkWidget* widget)
{
    return reinterpret_cast<LumoraScaledViewport*>(widget);
}

void scaledMeasure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int* minimumBaseline, int* naturalBaseline)
{
    auto* self = scaled(widget);
    int size = orientation == GTK_ORIENTATION_HORIZONTAL ? self->displayWidth : self->displayHeight;
    *minimum = *natural = size;
    *minimumBaseline = *naturalBaseline = -1;
}

void scaledAllocate(GtkWidget* widget, int width, int height, int)
{
    auto* self = scaled(widget);
    if (!self->child || self->logicalWidth <= 0 || self->logicalHeight <= 0)
        return;
    float scale = static_cast<float>(width) / static_cast<float>(self->logicalWidth);
    (void)height;
    GskTransform* transform = gsk_transform_scale(nullptr, scale, scale);
    gtk_widget_allocate(self->child, self->logicalWidth, self->logicalHeight, -1, transform);
}

void scaledDispose(GObject* object)
{
    auto* self = scaled(GTK_WIDGET(object));
    if (self->child) {
        gtk_widget_unparent(self->child);
        self->child = nullptr;
    }
    G_OBJECT_CLASS(lumora_scaled_viewport_parent_class)->dispose(object);
}

}

static void lumora_scaled_viewport_class_init(LumoraScaledViewportClass* klass)
{
    GTK_WIDGET_CLASS(klass)->measure = scaledMeasure;
    GTK_WIDGET_CLASS(klass)->size_allocate = scaledAllocate;
    G_OBJECT_CLASS(klass)->dispose = scaledDispose;
}

static void lumora_scaled_viewport_init(LumoraScaledViewport* self)
{
    self->child = nullptr;
    self->logicalWidth = self->logicalHeight = 1;
    self->displayWidth = self->displayHeight = 1;
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

namespace lumora::panehost {

namespace {

int pixels(double value)
{
    return std::isfinite(value) ? static_cast<int>(std::clamp(std::round(value), 1.0, 100000.0)) : 1;
}

}

std::pair<int, int> HostStandIn::displaySize(const ResolvedPane& resolved, double displayScale)
{
    Viewport current = resolved.current();
    return { pixels(current.w * displayScale), pixels(current.h * displayScale) };
}

std::shared_ptr<HostStandIn> HostStandIn::create(std::shared_ptr<PaneRuntime> runtime, const Pane& pane,
    const ResolvedPane& resolved, double displayScale)
{
    auto host = std::make_shared<HostStandIn>(Private {}, std::move(runtime), pane, resolved, displayScale);
    std::weak_ptr<HostStandIn> weak = host;
    auto* data = new std::weak_ptr<HostStandIn>(weak);
    host->m_mapHandler = g_signal_connect_data(host->m_viewport, "map",
        G_CALLBACK(+[](GtkWidget*, gpointer data) {
            if (auto self = static_cast<std::weak_ptr<HostStandIn>*>(data)->lock())
                self->enteredWindow();
        }),
        data, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<HostStandIn>*>(data); }, GConnectFlags(0));
    host->configure(pane, resolved);
    return host;
}

HostStandIn::HostStandIn(Private, std::shared_ptr<PaneRuntime> runtime, const Pane& pane, const ResolvedPane& resolved, double displayScale)
    : m_runtime(std::move(runtime))
    , m_pane(pane)
    , m_resolved(resolved)
    , m_displayScale(displayScale)
{
    m_viewport = GTK_WIDGET(g_object_new(lumora_scaled_viewport_get_type(), nullptr));
    g_object_ref_sink(m_viewport);
    gtk_widget_set_valign(m_viewport, GTK_ALIGN_START);
    gtk_widget_set_halign(m_viewport, GTK_ALIGN_START);
    GtkWidget* view = m_runtime->webView().widget();
    scaled(m_viewport)->child = view;
    gtk_widget_set_parent(view, m_viewport);
}

HostStandIn::~HostStandIn()
{
    if (m_mapHandler)
        g_signal_handler_disconnect(m_viewport, m_mapHandler);
    g_object_unref(m_viewport);
}

void HostStandIn::configure(const Pane& pane, const ResolvedPane& resolved)
{
    // As a device host does: the geometry adapted to the live page is the host's and the
    // runtime's, and the web view is laid out anew after every configuration.
    ResolvedPane adapted = m_runtime->pageAdaptedResolved(pane, resolved);
    m_pane = pane;
    m_resolved = std::move(adapted);
    m_runtime->configure(m_pane, m_resolved);
    setNeedsLayout();
}

void HostStandIn::setNeedsLayout()
{
    Viewport current = m_resolved.current();
    double layoutWidth = m_runtime->layoutWidth().value_or(current.w);
    // The layout height keeps the viewport's proportions; exact when nothing is scaled.
    double layoutHeight = layoutWidth == current.w ? current.h : std::round(current.h * layoutWidth / current.w);
    auto* self = scaled(m_viewport);
    auto [width, height] = displaySize(m_resolved, m_displayScale);
    self->displayWidth = width;
    self->displayHeight = height;
    int wantedWidth = pixels(layoutWidth);
    int wantedHeight = pixels(layoutHeight);
    if (wantedWidth != self->logicalWidth || wantedHeight != self->logicalHeight) {
        // The page keeps its place across the size change: linked panes replay the leader's
        // progress, an unlinked page scrolls back to its offset and reports fresh metrics; the
        // toolbar ignores the scroll reports the resize itself causes.
        ToolbarMachine::Offset offset = m_runtime->scrollOffset();
        auto session = m_runtime->session();
        bool replayed = session && session->replayLinkedProgress(m_runtime->id());
        self->logicalWidth = wantedWidth;
        self->logicalHeight = wantedHeight;
        if (ToolbarMachine* machine = m_runtime->toolbarMachine())
            machine->viewportResized(offset, ToolbarMachine::nowMilliseconds());
        if (!replayed) {
            m_runtime->evaluate("scrollTo({left:" + PageBridge::scriptNumber(offset.x) + ",top:" + PageBridge::scriptNumber(offset.y)
                + ",behavior:'instant'});window.__lmNative?.probe()");
        }
    }
    gtk_widget_queue_resize(m_viewport);
}

bool HostStandIn::inWindow() const
{
    return gtk_widget_get_mapped(m_viewport);
}

void HostStandIn::enteredWindow()
{
    m_runtime->setHost(weak_from_this());
    configure(m_pane, m_resolved);
}

}
