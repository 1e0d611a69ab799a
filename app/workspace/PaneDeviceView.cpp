/*
 * Lays out and paints a pane's device inside its card. `setDevice` stores the pane, resolved pane,
 * scale and selection, then asks for either a resize or just a redraw. `bezel` builds a Bezel from
 * those stored values, and every other method bails out when it is empty. Measuring, allocation
 * and painting all derive the device's integer size and its centred x from the bezel, so they
 * agree on one geometry. The content widget is a child allocated into the bezel's screen rectangle
 * and clipped to the screen's corners when painted.
 */
#include "app/workspace/PaneDeviceView.h"

#include "app/workspace/WorkspaceStyle.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/DrawContext.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <cmath>
#include <utility>

namespace lumora {

namespace {

constexpr double selectionOutlineWidth = 2;
constexpr double selectionOpacity = 0.7;
constexpr double shadowOpacity = 0.09;
constexpr double shadowRadius = 16;
constexpr double shadowOffsetY = 7;

int pixels(double length)
{
    // Non-finite, zero and negative lengths give 0. Lengths of a million or more are held at
    // 1000000, so the int conversion cannot overflow.
    if (!std::isfinite(length) || length <= 0)
        return 0;
    return length >= 1e6 ? 1000000 : static_cast<int>(std::lround(length));
}

GskRoundedRect roundedRect(const Rect& rect, const CornerRadii& radii)
{
    GskRoundedRect rounded;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(float(rect.x), float(rect.y), float(rect.width), float(rect.height));
    // Negative or non-finite radii become 0 before the rectangle is built.
    auto corner = [](double r) {
        float value = std::isfinite(r) && r > 0 ? float(r) : 0.f;
        return graphene_size_t { value, value };
    };
    graphene_size_t topLeft = corner(radii.topLeft);
    graphene_size_t topRight = corner(radii.topRight);
    graphene_size_t bottomRight = corner(radii.bottomRight);
    graphene_size_t bottomLeft = corner(radii.bottomLeft);
    gsk_rounded_rect_init(&rounded, &bounds, &topLeft, &topRight, &bottomRight, &bottomLeft);
    // Normalizing keeps the corners from overlapping, so radii larger than a small rectangle still
    // give a valid shape.
    gsk_rounded_rect_normalize(&rounded);
    return rounded;
}

}

PaneDeviceView::PaneDeviceView()
{
    set_name("pane-device");
    set_overflow(Gtk::Overflow::HIDDEN);
    // The toolkit disposes a widget before its wrapper goes: the content leaves then.
    g_signal_connect_swapped(gobj(), "destroy", G_CALLBACK(+[](PaneDeviceView* view) {
        // `std::exchange` clears the pointer first, so whichever of this handler and the
        // destructor runs second finds nothing, and the content is unparented only once.
        if (Gtk::Widget* content = std::exchange(view->m_content, nullptr))
            content->unparent();
    }), this);
}

PaneDeviceView::~PaneDeviceView()
{
    if (Gtk::Widget* content = std::exchange(m_content, nullptr))
        content->unparent();
}

void PaneDeviceView::setDevice(const Pane& pane, const ResolvedPane& resolved, std::optional<double> scale, bool selected)
{
    // A resize is needed on the first call, for a missing or changed scale, for new raw resolved
    // data, or when the bezel is toggled. Any other change, such as the selection, only redraws.
    bool resize = !m_scale || !scale || *m_scale != *scale || !m_resolved || !(m_resolved->raw == resolved.raw)
        || !m_pane || m_pane->showBezel != pane.showBezel;
    m_pane = pane;
    m_resolved = resolved;
    m_scale = scale;
    m_selected = selected;
    if (resize)
        queue_resize();
    else
        queue_draw();
}

void PaneDeviceView::setContent(Gtk::Widget* content)
{
    // Passing the current widget again does nothing, so it is never unparented and reparented
    // needlessly.
    if (content == m_content)
        return;
    if (m_content)
        m_content->unparent();
    m_content = content;
    if (m_content)
        m_content->set_parent(*this);
    queue_resize();
}

std::optional<Bezel> PaneDeviceView::bezel() const
{
    if (!m_pane || !m_resolved || !m_scale)
        return std::nullopt;
    return Bezel { *m_resolved, m_pane->showBezel, *m_scale };
}

Size PaneDeviceView::deviceSize() const
{
    auto drawn = bezel();
    if (!drawn)
        return {};
    Size size = drawn->size();
    // Each side is rounded to whole pixels through `pixels`, so measuring, allocation and painting
    // share one integer size.
    return { double(pixels(size.width)), double(pixels(size.height)) };
}

// Example: a 400-pixel card and a 250-pixel device give x = floor(75) = 75. A device wider than
// the card gets a negative x, and painting clips it.
double PaneDeviceView::deviceX() const
{
    // Centred across the card.
    return std::floor((get_width() - deviceSize().width) / 2);
}

Gtk::SizeRequestMode PaneDeviceView::get_request_mode_vfunc() const
{
    // Constant size: the requested height never depends on the width the card offers.
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void PaneDeviceView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    Size size = deviceSize();
    minimumBaseline = naturalBaseline = -1;
    if (m_content) {
        // The content is told its size; measuring it keeps the toolkit's bookkeeping right.
        int contentMinimum = 0;
        int contentNatural = 0;
        int ignored = 0;
        m_content->measure(orientation, -1, contentMinimum, contentNatural, ignored, ignored);
    }
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // A flexible width from nothing up: the device is centred in whatever the card gives.
        minimum = 0;
        natural = int(size.width);
    } else {
        // The height is fixed at the device's pixel height, which is 0 without a scale, so the
        // area then takes no room.
        minimum = natural = int(size.height);
    }
}

void PaneDeviceView::size_allocate_vfunc(int, int, int)
{
    if (!m_content)
        return;
    auto drawn = bezel();
    if (!drawn) {
        // Without a bezel the content is hidden but stays the child, ready for the next allocation
        // that has a scale.
        m_content->set_child_visible(false);
        return;
    }
    m_content->set_child_visible(true);
    Point origin = drawn->screenOrigin();
    Dimensions screen = m_resolved->screen();
    // The screen sits at the bezel's screen origin, shifted by the same centring offset as the
    // body. Its size is the resolved screen's size times the scale, rounded by `pixels`.
    int x = pixels(deviceX() + origin.x);
    int y = pixels(origin.y);
    Gtk::Allocation allocation(x, y, pixels(screen.w * *m_scale), pixels(screen.h * *m_scale));
    m_content->size_allocate(allocation, -1);
}

void PaneDeviceView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    auto drawn = bezel();
    if (!drawn)
        return;
    Size device = deviceSize();
    // A scale so small that the device rounds to nothing draws nothing.
    if (device.width <= 0 || device.height <= 0)
        return;
    const double x = deviceX();
    const bool framed = drawn->framed();
    CornerRadii outline = outlineRadii(*m_resolved, m_pane->showBezel, *m_scale);
    CornerStyle style = cornerStyle(*m_resolved);
    Rect deviceRect { x, 0, device.width, device.height };

    graphene_rect_t whole = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
    // This outer clip is popped in the last step; each inner push below is popped before it.
    gtk_snapshot_push_clip(snapshot, &whole);

    // The shadow under the device.
    GskRoundedRect shape = roundedRect(deviceRect, outline);
    GdkRGBA shadow { 0, 0, 0, float(shadowOpacity) };
    gtk_snapshot_append_outset_shadow(snapshot, &shape, &shadow, 0, float(shadowOffsetY), 0, float(shadowRadius));

    // The backing and the drawn body.
    {
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(float(x), 0, float(device.width), float(device.height));
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
        // The backing and the body are drawn only when `translate` returns true; the cairo context
        // is destroyed either way.
        if (translate(cr, x, 0)) {
            Path backing = DeviceCornerShape { outline, style }.path({ 0, 0, device.width, device.height });
            fill(cr, backing, m_pane->theme == "dark" ? Color::rgb(0, 0, 0) : Color::rgb(1, 1, 1));
            DrawContext context { cr };
            // The body is drawn with an empty screen callback, because the screen's content is the
            // child widget, painted in the next step.
            drawn->draw(context, [](const DrawContext&) { });
        }
        cairo_destroy(cr);
    }

    // The screen's content, in the screen's corners.
    if (m_content && m_content->get_child_visible()) {
        Point origin = drawn->screenOrigin();
        Dimensions screen = m_resolved->screen();
        // A framed device clips its content to the screen's own corners, scaled. An unframed one
        // uses the device outline.
        CornerRadii corners = framed ? m_resolved->screenCorners().scaled(*m_scale) : outline;
        // The rectangle is rounded through `pixels` exactly as in `size_allocate_vfunc`, so the
        // clip matches the child's allocation.
        Rect screenRect { double(pixels(x + origin.x)), double(pixels(origin.y)), double(pixels(screen.w * *m_scale)),
            double(pixels(screen.h * *m_scale)) };
        GskRoundedRect clip = roundedRect(screenRect, corners);
        gtk_snapshot_push_rounded_clip(snapshot, &clip);
        snapshot_child(*m_content, snapshotRef);
        gtk_snapshot_pop(snapshot);
    }

    // The selection outline.
    if (m_selected) {
        // The cairo bounds grow by the outline width on every side, leaving room for the part of
        // the stroke that lies outside the device's edge.
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(float(x - selectionOutlineWidth), float(-selectionOutlineWidth),
            float(device.width + 2 * selectionOutlineWidth), float(device.height + 2 * selectionOutlineWidth));
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
        if (translate(cr, x, 0)) {
            Path line = DeviceCornerShape { outline, style }.path({ 0, 0, device.width, device.height });
            stroke(cr, line, StrokeStyle::butt(selectionOutlineWidth), WorkspaceStyle::indigo.opacity(selectionOpacity));
        }
        cairo_destroy(cr);
    }
    gtk_snapshot_pop(snapshot);
}

}
