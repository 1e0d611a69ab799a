#include "chrome/composition/ToolbarTransition.h"

#include "chrome/keyboards/KeyboardView.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/measured/MeasuredArtwork.h"
#include "chrome/mobile/AndroidSystemNavigation.h"
#include "chrome/mobile/IPadWindowControls.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace lumora {

namespace {

// How far a drawing reaches past the box it is placed in: the glass shapes' shadow (a blur of
// radius 16 moved down 4) with room to spare. The changing region is grown by this much.
constexpr double kReach = 32;

// The curve's second control point; the first is the origin.
constexpr double kControlX = 0.58;
constexpr double kControlY = 1;

// One coordinate of the curve at parameter s, with control values 0 and `c`.
double bezier(double s, double c)
{
    double u = 1 - s;
    return 3 * u * s * s * c + s * s * s;
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The bars of a raw document by the id the resolved pane gives them ("top-0", "bottom-1").
std::map<std::string, const JSON*> barsById(const JSON& raw)
{
    std::map<std::string, const JSON*> bars;
    int top = 0, bottom = 0;
    for (const JSON& bar : raw["bars"].array()) {
        const std::string& edge = bar["edge"].string();
        if (edge == "top")
            bars["top-" + std::to_string(top++)] = &bar;
        else if (edge == "bottom")
            bars["bottom-" + std::to_string(bottom++)] = &bar;
    }
    return bars;
}

}

bool ToolbarTransition::animates(const Pane& before, const Pane& after)
{
    return before.collapsed() != after.collapsed();
}

double ToolbarTransition::ease(double time)
{
    if (!(time > 0))
        return 0;
    if (!(time < 1))
        return 1;
    // x(s) rises monotonically from 0 to 1: bisection finds the parameter whose x is `time`.
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        double mid = (low + high) / 2;
        (bezier(mid, kControlX) < time ? low : high) = mid;
    }
    return bezier((low + high) / 2, kControlY);
}

ResolvedPane ToolbarTransition::tweened(const ResolvedPane& base, const ResolvedPane& from, const ResolvedPane& to, double progress)
{
    if (!std::isfinite(progress))
        progress = 1;
    progress = std::clamp(progress, 0.0, 1.0);
    auto fromBars = barsById(from.raw);
    auto toBars = barsById(to.raw);

    JSON::Array bars;
    int top = 0, bottom = 0;
    for (const JSON& bar : base.raw["bars"].array()) {
        const std::string& edge = bar["edge"].string();
        std::string id;
        if (edge == "top")
            id = "top-" + std::to_string(top++);
        else if (edge == "bottom")
            id = "bottom-" + std::to_string(bottom++);
        auto a = fromBars.find(id), b = toBars.find(id);
        if (id.empty() || a == fromBars.end() || b == toBars.end()) {
            bars.push_back(bar);
            continue;
        }
        const JSON& start = *a->second;
        const JSON& end = *b->second;
        bars.push_back(bar.with("y", lerp(start["y"].number(), end["y"].number(), progress))
                           .with("height", lerp(start["height"].number(), end["height"].number(), progress)));
    }

    Viewport start = from.current(), end = to.current();
    const JSON& viewport = base.raw["viewport"];
    JSON current = viewport["current"].with("w", lerp(start.w, end.w, progress)).with("h", lerp(start.h, end.h, progress));
    ResolvedPane result = base;
    // The current viewport's y follows the top bars' heights; its x is set outright.
    result.raw = base.raw.with("bars", JSON(std::move(bars)))
                     .with("viewport", viewport.with("current", current).with("x", lerp(start.x, end.x, progress)));
    return result;
}

// MARK: The changing region

namespace {

// Whether the two panes differ only in what the toolbar flip and the bars show: the toolbar
// state and mode, the address, the tab count and the keyboard flag (the keyboard's own frame
// is part of the region), or in their identity, which nothing draws.
bool sameOutsideBars(const Pane& a, const Pane& b)
{
    Pane c = b;
    c.id = a.id;
    c.toolbarState = a.toolbarState;
    c.toolbar = a.toolbar;
    c.url = a.url;
    c.tabCount = a.tabCount;
    c.keyboardOpen = a.keyboardOpen;
    return c == a;
}

// Whether the two resolved panes differ only in the members a toolbar flip changes: the bars,
// the viewports, the selection and the keyboard geometry.
bool sameOutsideBars(const ResolvedPane& a, const ResolvedPane& b)
{
    if (a.desktopChrome != b.desktopChrome || a.artworkChromeSource != b.artworkChromeSource || a.deviceName != b.deviceName
        || a.browserName != b.browserName)
        return false;
    if (!a.raw.isObject() || !b.raw.isObject())
        return a.raw == b.raw;
    auto moving = [](const std::string& key) { return key == "bars" || key == "viewport" || key == "selection" || key == "keyboard"; };
    for (const auto* document : { &a.raw, &b.raw }) {
        for (const auto& [key, value] : document->object()) {
            if (!moving(key) && !(a.raw[key] == b.raw[key]))
                return false;
        }
    }
    return true;
}

}

std::optional<std::vector<Rect>> ToolbarTransition::changingRegion(const BrowserChromeView& a, const BrowserChromeView& b)
{
    const ChromeEnvironment &ea = a.environment, &eb = b.environment;
    if (ea.appScheme != eb.appScheme || ea.probe != eb.probe || ea.keyboardTables != eb.keyboardTables
        || ea.desktopNativeResources != eb.desktopNativeResources || a.composited != b.composited
        || a.nativePaintReplay != b.nativePaintReplay || !sameOutsideBars(a.pane, b.pane) || !sameOutsideBars(a.resolved, b.resolved))
        return std::nullopt;
    // A side status column runs the screen's whole height in the page colour.
    if (a.resolved.cutout()["type"].string() == "side-cluster" && a.sideTint.value_or(a.tint) != b.sideTint.value_or(b.tint))
        return std::nullopt;

    std::vector<Rect> region;
    Dimensions screen = a.resolved.screen();
    auto add = [&](const Rect& rect) {
        if (isFinite(rect) && rect.width > 0 && rect.height > 0)
            region.push_back({ rect.x - kReach, rect.y - kReach, rect.width + 2 * kReach, rect.height + 2 * kReach });
    };
    for (const BrowserChromeView* view : { &a, &b }) {
        // Every bar as a band across the screen, whatever its view makes of it; the status
        // bars' overlays and clusters lie within theirs, or are placed by the catalogue.
        for (const ChromeBar& bar : view->resolved.bars()) {
            add({ 0, bar.y, screen.w, bar.height });
            add({ 0, bar.visualY(), screen.w, bar.visualHeight() });
            if (auto overlay = view->statusOverlayFrame(bar))
                add(*overlay);
            const JSON& cluster = bar.spec["statusCluster"];
            if (cluster.exists()) {
                for (const JSON* mark : { &cluster["time"], &cluster["battery"] })
                    add(Rect::centred({ (*mark)["cx"].number(), (*mark)["cy"].number() }, { 2 * kReach, 2 * kReach }));
            }
        }
        for (const JSON& shape : view->measuredArtwork().allShapes())
            add(MeasuredArtwork::frame(shape));
        if (auto seam = view->statusSeam())
            add(seam->rect);
        if (auto centre = view->windowControlsCentre())
            add(Rect::centred(*centre, IPadWindowControls { view->resolved.raw["body"]["windowControls"] }.size()));
        if (KeyboardView::isShown(view->pane, view->resolved)) {
            auto keyboard = view->environment.keyboardTables
                ? KeyboardView(view->pane, view->resolved, view->keyboardBackdrop, *view->environment.keyboardTables)
                : KeyboardView(view->pane, view->resolved, view->keyboardBackdrop);
            add(keyboard.keyboardDrawFrame());
        }
        const JSON& navigation = view->resolved.raw["systemNavigation"];
        if (navigation.exists()) {
            if (auto rect = AndroidSystemNavigation { view->pane, navigation, view->tint, {} }.rect())
                add(*rect);
        }
        // The label hangs from the viewport's top, which follows each composition's own top bars.
        if (auto label = view->disclosureFrame())
            add(*label);
    }
    // What is cut to the viewport (the fold band) differs where the two viewports' edges do.
    Viewport va = a.resolved.current(), vb = b.resolved.current();
    add({ 0, std::min(va.y, vb.y), screen.w, std::abs(va.y - vb.y) });
    add({ 0, std::min(va.y + va.h, vb.y + vb.h), screen.w, std::abs(va.y + va.h - vb.y - vb.h) });
    add({ std::min(va.x, vb.x), 0, std::abs(va.x - vb.x), screen.h });
    add({ std::min(va.x + va.w, vb.x + vb.w), 0, std::abs(va.x + va.w - vb.x - vb.w), screen.h });
    return region;
}

// MARK: Drawing

namespace {

// The only layers that can draw outside the changing region, which holds every element of the
// others: the cutouts, the fold band and the safe-area shading. Both compositions draw these
// alike whenever the region is not the whole screen.
class UnfollowedLayers : public ChromeDrawObserver {
public:
    bool shouldDraw(ChromeLayer layer, const ChromeBar*) override
    {
        return layer == ChromeLayer::SideClusterCutouts || layer == ChromeLayer::OtherCutouts || layer == ChromeLayer::FoldBand
            || layer == ChromeLayer::SafeAreaShading;
    }
};

}

struct TransitionScratch {
    struct SurfaceDeleter {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

    Surface from, to;
    int width = 0, height = 0;
    double scaleX = 1, scaleY = 1;
};

namespace {

// How the current user space lands on the pixels of the surface being drawn to: the context's
// matrix, then the surface's own device scale and offset.
struct PixelMapping {
    cairo_matrix_t matrix;
    double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;

    explicit PixelMapping(cairo_t* cr)
    {
        cairo_get_matrix(cr, &matrix);
        cairo_surface_t* target = cairo_get_group_target(cr);
        cairo_surface_get_device_scale(target, &scaleX, &scaleY);
        cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    }

    // The whole pixels that `rect` (user space) touches, cut to ±2^21, where nothing is drawn.
    std::optional<cairo_rectangle_int_t> pixels(const Rect& rect) const
    {
        Rect device = transformedBounds(matrix, rect);
        double x0 = device.minX() * scaleX + offsetX, x1 = device.maxX() * scaleX + offsetX;
        double y0 = device.minY() * scaleY + offsetY, y1 = device.maxY() * scaleY + offsetY;
        if (!allFinite(x0, x1, y0, y1))
            return std::nullopt;
        auto bound = [](double value) { return std::clamp(value, -kLargestDeviceCoordinate, kLargestDeviceCoordinate); };
        int left = int(std::floor(bound(std::min(x0, x1)))), right = int(std::ceil(bound(std::max(x0, x1))));
        int top = int(std::floor(bound(std::min(y0, y1)))), bottom = int(std::ceil(bound(std::max(y0, y1))));
        if (right <= left || bottom <= top)
            return std::nullopt;
        return cairo_rectangle_int_t { left, top, right - left, bottom - top };
    }

    // Sets the clip to `region`, whose rectangles have whole-pixel edges; the context's matrix
    // is left as it was.
    void clip(cairo_t* cr, const cairo_region_t* region) const
    {
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            cairo_rectangle(cr, (r.x - offsetX) / scaleX, (r.y - offsetY) / scaleY, r.width / scaleX, r.height / scaleY);
        }
        cairo_clip(cr);
        cairo_set_matrix(cr, &matrix);
    }
};

struct RegionDeleter {
    void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using Region = std::unique_ptr<cairo_region_t, RegionDeleter>;

// The region cut into strips across the screen that do not touch one another: the bars at
// the top and those at the bottom come apart.
std::vector<Region> strips(const cairo_region_t* region)
{
    std::vector<Region> strips;
    int bottom = 0;
    // The rectangles come in bands from the top down, left to right within a band.
    for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        if (strips.empty() || r.y > bottom)
            strips.emplace_back(cairo_region_create());
        cairo_region_union_rectangle(strips.back().get(), &r);
        bottom = std::max(bottom, r.y + r.height);
    }
    return strips;
}

}

void ToolbarTransition::draw(cairo_t* cr, double time) const
{
    double progress = ease(time);
    auto moving = [&](const BrowserChromeView& view) {
        BrowserChromeView placed = view;
        placed.resolved = tweened(view.resolved, from.resolved, to.resolved, progress);
        return placed;
    };
    if (!(progress > 0)) {
        moving(from).draw(cr);
        return;
    }
    if (!(progress < 1)) {
        moving(to).draw(cr);
        return;
    }
    BrowserChromeView old = moving(from), young = moving(to);

    // The screen's pixels that can show, and among them those where the two can differ.
    CairoGuard guard(cr);
    PixelMapping mapping(cr);
    Dimensions screen = from.resolved.screen();
    double clipX0, clipY0, clipX1, clipY1;
    cairo_clip_extents(cr, &clipX0, &clipY0, &clipX1, &clipY1);
    auto screenPixels = mapping.pixels({ 0, 0, screen.w, screen.h });
    auto clipPixels = mapping.pixels({ clipX0, clipY0, clipX1 - clipX0, clipY1 - clipY0 });
    if (!screenPixels || !clipPixels)
        return;
    Region visible(cairo_region_create_rectangle(&*screenPixels));
    cairo_region_intersect_rectangle(visible.get(), &*clipPixels);
    if (cairo_region_is_empty(visible.get()))
        return;
    Region changing(cairo_region_create());
    if (auto rects = changingRegion(old, young)) {
        for (const Rect& rect : *rects) {
            if (auto pixels = mapping.pixels(rect))
                cairo_region_union_rectangle(changing.get(), &*pixels);
        }
        cairo_region_intersect(changing.get(), visible.get());
    } else {
        cairo_region_union(changing.get(), visible.get());
    }

    // Elsewhere the two draw the same: the one that weighs more is drawn there as it is, and
    // of it only the layers that the region does not follow, since nothing else reaches there.
    Region same(cairo_region_copy(visible.get()));
    cairo_region_subtract(same.get(), changing.get());
    if (!cairo_region_is_empty(same.get())) {
        CairoGuard outside(cr);
        mapping.clip(cr, same.get());
        UnfollowedLayers unfollowed;
        (progress < 0.5 ? old : young).draw(cr, nullptr, &unfollowed);
    }
    if (cairo_region_is_empty(changing.get()))
        return;

    // A dissolve: the two drawings are added, weighted, so that where both are opaque the
    // result stays opaque all the way through. Drawn into an image, into two pictures the size
    // of the visible screen, kept for the next frame, of which only the changing region is ever
    // cleared, drawn or read.
    cairo_rectangle_int_t extent;
    cairo_region_get_extents(visible.get(), &extent);
    bool image = cairo_surface_get_type(cairo_get_group_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE;
    if (image
        && (!scratch || scratch->width < extent.width || scratch->height < extent.height || scratch->scaleX != mapping.scaleX
            || scratch->scaleY != mapping.scaleY)) {
        scratch = std::make_shared<TransitionScratch>();
        scratch->width = extent.width;
        scratch->height = extent.height;
        scratch->scaleX = mapping.scaleX;
        scratch->scaleY = mapping.scaleY;
        scratch->from.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, extent.width, extent.height));
        scratch->to.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, extent.width, extent.height));
    }
    if (!image || cairo_surface_status(scratch->from.get()) != CAIRO_STATUS_SUCCESS
        || cairo_surface_status(scratch->to.get()) != CAIRO_STATUS_SUCCESS) {
        // Any other target (the device host's records the drawing and plays it back later, at
        // a scale of its own), or no memory for the pictures: in groups, one for each strip of
        // the region, so that playing them back takes pictures no larger than the strips.
        for (const Region& strip : strips(changing.get())) {
            CairoGuard part(cr);
            mapping.clip(cr, strip.get());
            cairo_push_group(cr);
            cairo_push_group(cr);
            old.draw(cr);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, 1 - progress);
            cairo_push_group(cr);
            young.draw(cr);
            cairo_pop_group_to_source(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
            cairo_paint_with_alpha(cr, progress);
            cairo_pop_group_to_source(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_paint(cr);
        }
        return;
    }
    std::array<std::pair<cairo_surface_t*, const BrowserChromeView*>, 2> pictures { {
        { scratch->from.get(), &old },
        { scratch->to.get(), &young },
    } };
    std::array<cairo_t*, 2> painters {};
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        auto [surface, view] = pictures[i];
        // The picture's pixel (0, 0) is the target's pixel at the extent's corner: the same
        // device space, moved by whole pixels, so everything lands on the same pixel grid.
        cairo_surface_set_device_scale(surface, mapping.scaleX, mapping.scaleY);
        cairo_surface_set_device_offset(surface, mapping.offsetX - extent.x, mapping.offsetY - extent.y);
        cairo_t* painter = cairo_create(surface);
        cairo_set_matrix(painter, &mapping.matrix);
        mapping.clip(painter, changing.get());
        cairo_set_operator(painter, CAIRO_OPERATOR_CLEAR);
        cairo_paint(painter);
        cairo_set_operator(painter, CAIRO_OPERATOR_OVER);
        view->draw(painter);
        painters[i] = painter;
    }
    cairo_t* mix = painters[0];
    cairo_identity_matrix(mix);
    cairo_set_operator(mix, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source_rgba(mix, 0, 0, 0, 1 - progress);
    cairo_paint(mix);
    cairo_set_operator(mix, CAIRO_OPERATOR_ADD);
    cairo_set_source_surface(mix, scratch->to.get(), 0, 0);
    cairo_paint_with_alpha(mix, progress);
    for (cairo_t* painter : painters)
        cairo_destroy(painter);
    cairo_surface_flush(scratch->from.get());

    mapping.clip(cr, changing.get());
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, scratch->from.get(), 0, 0);
    cairo_paint(cr);
}

}
