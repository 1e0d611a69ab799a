/*
 * Turns each bar's measured shape list into the list that is drawn, then draws it. `shapes`
 * filters and adjusts one bar's list, handing the lists of panes whose browser id contains
 * "safari" to the tablet relayout or the dual-screen narrowing. `allShapes` joins every bar's list
 * so that `tintFor` can find the topmost surface under a glyph region. `draw` builds one view per
 * shape with `shapeView` and draws it translated to the shape's origin under a saved Cairo state.
 * When a probe is installed, `draw` gathers anchors made at the screen origin and copies them into
 * the probe after every bar is drawn.
 */
#include "chrome/measured/MeasuredArtwork.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/measured/ControlAnchors.h"
#include "chrome/mobile/GlassShape.h"

#include <algorithm>

namespace lumora {

namespace {

// The Safari toolbar of a tablet: controls 44 wide, the leading ones 56 apart, the trailing
// group 10 from the trailing edge and the address field 12 clear of it, at most 42 % of the
// width. A measured layout fits when every shape lies 10 in from the leading edge (54 beside the
// window controls), 9 in from the trailing edge, and 8 clear of its neighbour.
constexpr double kControlWidth = 44;
constexpr double kLeadingAdvance = 56;
constexpr double kTrailingInset = 10;
constexpr double kAddressGap = 12;
constexpr double kAddressShare = 0.42;
constexpr double kLeadingInset = 10;
constexpr double kWindowLeadingInset = 54;
// Leading controls of a window begin here, 4 further in than the window's fit inset of 54.
constexpr double kWindowLeadingStart = 58;
constexpr double kTrailingFitInset = 9;
constexpr double kNeighbourGap = 8;
// Where the security icon and the address text of an insecure page begin, from the viewport's x.
constexpr double kSecurityIconCentre = 63.5;
constexpr double kSecurityURLStart = 80;
// The dual-screen phone keeps its address field this far clear of its actions.
constexpr double kDuoActionsGap = 12;

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Flips a negative size so that the origin becomes the minimum corner: {10, 0, -4, 6} becomes {6,
// 0, 4, 6}. A zero or NaN size is left as it is.
Rect normalised(const Rect& r)
{
    Rect n = r;
    if (n.width < 0) {
        n.x += n.width;
        n.width = -n.width;
    }
    if (n.height < 0) {
        n.y += n.height;
        n.height = -n.height;
    }
    return n;
}

// These are the measured shapes that the system navigation's own view stands in for; `shapes`
// drops them only when that view is drawn.
bool isSystemNavigationShape(const std::string& id)
{
    return id.starts_with("system-navigation") || id == "system-back" || id == "system-home" || id == "system-recents"
        || id == "system-gesture-handle";
}

// The first shape of `list` with `id` that has a rectangle.
const JSON* firstWithRect(const std::vector<JSON>& list, std::string_view id)
{
    for (const JSON& shape : list) {
        // A shape whose "rect" lacks four elements is passed over, so callers can dereference
        // `rect` of the result.
        if (shape["id"].isString() && shape["id"].string() == id && MeasuredArtwork::rect(shape))
            return &shape;
    }
    return nullptr;
}

std::string roleOf(const JSON& shape)
{
    const JSON& role = shape["role"];
    // A shape with no "role" counts as glass, the same default that `MeasuredShape::role` uses.
    return role.exists() ? role.string() : std::string("glass");
}

}

// MARK: Geometry

std::optional<Rect> MeasuredArtwork::rect(const JSON& shape)
{
    const JSON& r = shape["rect"];
    if (!r.isArray() || r.array().size() != 4)
        return std::nullopt;
    return Rect { r[0].number(), r[1].number(), r[2].number(), r[3].number() };
}

Rect MeasuredArtwork::frame(const JSON& shape)
{
    const JSON& r = shape["rect"];
    // Unlike `rect`, there is no size check here, so drawing still gets a box for a shape with a
    // short or missing "rect".
    return Rect { r[0].number(), r[1].number(), r[2].number(), r[3].number() };
}

bool MeasuredArtwork::surface(const JSON& shape, Point point)
{
    std::string role = roleOf(shape);
    // An opaque shape counts only when its fill is known from "fillRGB". Any other role, a glyph
    // region included, never counts, so a region cannot lie on itself.
    bool isSurface = role == "glass" || (role == "opaque" && shape["fillRGB"].isArray() && shape["fillRGB"].array().size() == 3);
    auto r = rect(shape);
    if (!isSurface || !r)
        return false;
    Rect box = normalised(*r);
    // The tests are negated so that a NaN width or height also gives no hit.
    if (!(box.width > 0) || !(box.height > 0))
        return false;
    return point.x >= box.minX() && point.x < box.maxX() && point.y >= box.minY() && point.y < box.maxY();
}

JSON MeasuredArtwork::reframed(const JSON& shape, const Rect& rect, const std::optional<std::vector<std::string>>& glyphs)
{
    Rect r = normalised(rect);
    // The stored rect is normalised, so its size is never negative: {50, 0, -20, 10} is stored as
    // [30, 0, 20, 10].
    JSON result = shape.with("rect", JSON::array({ r.minX(), r.minY(), r.width, r.height }));
    if (glyphs) {
        JSON::Array names;
        for (const std::string& name : *glyphs)
            names.emplace_back(name);
        result = result.with("glyphs", JSON(std::move(names)));
    }
    return result;
}

// MARK: Lists

JSON MeasuredArtwork::placingSecurityIcon(const JSON& shape) const
{
    // Only a drawn, not replayed, "chrome-android" pane whose version starts with "124" or "133"
    // qualifies; every other case returns the shape untouched.
    if (nativePaintReplay || pane.browserId != "chrome-android")
        return shape;
    if (!pane.browserVersion.starts_with("124") && !pane.browserVersion.starts_with("133"))
        return shape;
    if (!shape["id"].isString() || shape["id"].string() != "address")
        return shape;
    const auto& glyphs = shape["glyphs"].array();
    if (std::find(glyphs.begin(), glyphs.end(), JSON("http-warning-triangle")) == glyphs.end())
        return shape;
    // The positions are absolute screen x values: the current viewport's x plus 63.5 and plus 80.
    // With x = 0 the icon centres at 63.5 and the address text starts at 80. `MeasuredShape`
    // subtracts the shape's own x.
    double x = resolved.current().x;
    return shape.merged(JSON { { "securityIcon", JSON { { "centreX", x + kSecurityIconCentre }, { "urlStartX", x + kSecurityURLStart } } } });
}

std::vector<JSON> MeasuredArtwork::shapes(const ChromeBar& bar) const
{
    // System-navigation shapes are dropped only when the pane resolves its own "systemNavigation"
    // and native paint is not being replayed.
    bool dropsSystemNavigation = !nativePaintReplay && resolved.raw["systemNavigation"].exists();
    std::vector<JSON> list;
    for (const JSON& shape : bar.spec["artwork"]["shapes"].array()) {
        if (dropsSystemNavigation && isSystemNavigationShape(shape["id"].string()))
            continue;
        list.push_back(placingSecurityIcon(shape));
    }
    // Lists of replays, of browsers without "safari" in their id and of the compact size class
    // stay as measured and skip both relayouts.
    if (nativePaintReplay || !contains(pane.browserId, "safari") || resolved.raw["chromePresentation"]["sizeClass"].string() == "compact")
        return list;
    // The tablet relayout dereferences both the address shape and the actions shape, so it runs
    // only when both have rectangles.
    if (pane.deviceId.starts_with("ipad") && firstWithRect(list, "address") && firstWithRect(list, "actions"))
        return relaidTabletToolbar(list);
    if (pane.deviceId == "iphone-duo")
        return narrowedDuoAddress(list);
    return list;
}

std::vector<JSON> MeasuredArtwork::allShapes() const
{
    std::vector<JSON> all;
    // Bar order is drawing order, so later entries lie above earlier ones; `tintFor` relies on
    // this when it searches from the end.
    for (const ChromeBar& bar : resolved.bars()) {
        std::vector<JSON> own = shapes(bar);
        all.insert(all.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    return all;
}

std::vector<JSON> MeasuredArtwork::relaidTabletToolbar(const std::vector<JSON>& list) const
{
    double w = resolved.current().w;
    bool window = resolved.body().style == "window";

    // The fit check looks at the shapes left to right; shapes without a rectangle take no part.
    std::vector<Rect> boxes;
    for (const JSON& shape : list) {
        if (auto r = rect(shape))
            boxes.push_back(normalised(*r));
    }
    // The stable sort keeps boxes that start at the same x in list order for the neighbour check.
    std::stable_sort(boxes.begin(), boxes.end(), [](const Rect& a, const Rect& b) { return a.minX() < b.minX(); });
    double leadingInset = window ? kWindowLeadingInset : kLeadingInset;
    // Every box must start at or past the leading inset and end at or before w - 9. With w = 800,
    // a box ending at 792 fails.
    bool fits = std::none_of(boxes.begin(), boxes.end(), [&](const Rect& r) { return r.minX() < leadingInset; })
        && std::none_of(boxes.begin(), boxes.end(), [&](const Rect& r) { return r.maxX() > w - kTrailingFitInset; });
    // Each box must start at least 8 past the end of the box before it in x order, so overlapping
    // boxes fail; the loop stops at the first failure.
    for (std::size_t i = 1; fits && i < boxes.size(); ++i)
        fits = !(boxes[i].minX() < boxes[i - 1].maxX() + kNeighbourGap);
    if (fits)
        return list;

    // Holds the control ids placed before and after the address field, and the x at which the
    // leading controls begin.
    struct Layout {
        std::vector<std::string> leading;
        std::vector<std::string> trailing;
        double start;
    };
    Layout layout;
    // Narrow widths drop controls. Below 420 only "tabs" remains, and a window below 600 keeps
    // "back" with two trailing controls.
    if (window && w < 420)
        layout = { {}, { "tabs" }, kWindowLeadingStart };
    else if (window && w < 600)
        layout = { { "back" }, { "new-tab", "tabs" }, kWindowLeadingStart };
    else if (window)
        layout = { { "sidebar", "back" }, { "share", "new-tab", "tabs" }, kWindowLeadingStart };
    else if (w < 420)
        layout = { {}, { "tabs" }, kLeadingInset };
    else
        layout = { { "sidebar", "back" }, { "share", "new-tab", "tabs" }, kLeadingInset };
    // The actions shape spans every trailing control at 44 each. Three controls give 132, so with
    // w = 800 the shape starts at 800 - 10 - 132 = 658.
    double trailingWidth = kControlWidth * double(layout.trailing.size());
    double right = w - kTrailingInset - trailingWidth;

    // `shapes` checked that both of these exist before calling, so the dereferences hold.
    const JSON& address = *firstWithRect(list, "address");
    const JSON& actions = *firstWithRect(list, "actions");
    Rect addressBox = normalised(*rect(address));
    // Every relaid shape takes the address field's measured top and height.
    double y = addressBox.minY();
    double h = addressBox.height;

    // Only the leading controls, the address and the actions reach the result; every other shape
    // of the list is left out.
    std::vector<JSON> relaid;
    double x = layout.start;
    // A leading id without a rectangle in the list is skipped and does not advance x, so the next
    // control takes its slot.
    for (const std::string& id : layout.leading) {
        if (const JSON* control = firstWithRect(list, id)) {
            relaid.push_back(reframed(*control, { x, y, kControlWidth, h }));
            x += kLeadingAdvance;
        }
    }
    double a = right - kAddressGap;
    // The field fills the space from the leading controls to 12 before the trailing group, at
    // least 1 wide and at most 42 % of w, and is centred on the bar when room allows. With w =
    // 800, x = 122 and a = 646, the width is min(524, 336) = 336 and addressX is min(310, max(122,
    // 232)) = 232.
    double width = std::min(std::max(a - x, 1.0), kAddressShare * w);
    double addressX = std::min(a - width, std::max(x, (w - width) / 2));
    std::optional<std::vector<std::string>> addressGlyphs;
    // Below 420 the address shows only the host glyph; at wider widths it keeps its measured
    // glyphs.
    if (w < 420)
        addressGlyphs = std::vector<std::string> { "host" };
    relaid.push_back(reframed(address, { addressX, y, width, h }, addressGlyphs));
    // The trailing ids become the actions shape's glyphs, so `MeasuredShape` splits its 132 into
    // three cells 44 wide, one per control.
    relaid.push_back(reframed(actions, { right, y, trailingWidth, h }, layout.trailing));
    return relaid;
}

std::vector<JSON> MeasuredArtwork::narrowedDuoAddress(const std::vector<JSON>& list) const
{
    const JSON* actions = firstWithRect(list, "actions");
    if (!actions)
        return list;
    // The address must end 12 before the actions begin. A field that already does, and every other
    // shape, passes through unchanged.
    double limit = normalised(*rect(*actions)).minX() - kDuoActionsGap;
    std::vector<JSON> narrowed;
    narrowed.reserve(list.size());
    for (const JSON& shape : list) {
        auto r = rect(shape);
        if (!r || !shape["id"].isString() || shape["id"].string() != "address" || !(normalised(*r).maxX() > limit)) {
            narrowed.push_back(shape);
            continue;
        }
        // Only the width changes, running from the address's left edge to the limit and never
        // below 1; x, y and height are kept.
        double width = std::max(limit - normalised(*r).minX(), 1.0);
        narrowed.push_back(reframed(shape, { r->x, r->y, width, r->height }));
    }
    return narrowed;
}

// MARK: Colours

Color MeasuredArtwork::tintFor(const JSON& shape) const
{
    // Looks up the shape's own page colour in `glassUnderlays` by id, falling back to the
    // artwork's default tint.
    auto underlay = [&](const JSON& s) {
        auto found = glassUnderlays.find(s["id"].string());
        return found != glassUnderlays.end() ? found->second : tint;
    };
    if (!(shape["role"].isString() && shape["role"].string() == "glyph-region"))
        return underlay(shape);

    Point centre = frame(shape).centre();
    // Every drawn shape of every bar is rebuilt on each call, and the search runs from the last
    // shape, which lies on top.
    std::vector<JSON> drawn = allShapes();
    auto under = std::find_if(drawn.rbegin(), drawn.rend(), [&](const JSON& s) { return surface(s, centre); });
    if (under == drawn.rend())
        return tint;
    // On glass, the tint is the glass tint laid over that surface's own underlay.
    if (roleOf(*under) == "glass")
        return glassTint(underlay(*under), scheme);
    const JSON& fillRGB = (*under)["fillRGB"];
    // A replay uses the measured bytes as they stand.
    if (nativePaintReplay)
        return Color::bytes(fillRGB[0].number(), fillRGB[1].number(), fillRGB[2].number());
    // Otherwise the region takes the fill the opaque surface would paint, computed by a view of it
    // built with no probe, the light scheme and replay off.
    MeasuredShape surfaceView {
        .probe = nullptr,
        .scheme = ColorScheme::Light,
        .pane = pane,
        .shape = *under,
        .tint = tint,
        .composited = false,
        .themeTint = themeTint,
        .canGoBack = false,
        .canGoForward = false,
        .nativePaintReplay = false,
        .pageTitle = "New tab",
        .androidTablet = false,
        .navigationPaint = resolved.raw["navigationPaint"],
    };
    return surfaceView.fill();
}

// MARK: Drawing

MeasuredShape MeasuredArtwork::shapeView(const JSON& shape) const
{
    // Every view shares this artwork's probe. The tint comes from `tintFor`, which rebuilds all
    // shapes whenever the shape is a glyph region.
    return MeasuredShape {
        .probe = probe.get(),
        .scheme = scheme,
        .pane = pane,
        .shape = shape,
        .tint = tintFor(shape),
        .composited = composited,
        .themeTint = themeTint,
        .canGoBack = canGoBack,
        .canGoForward = canGoForward,
        .nativePaintReplay = nativePaintReplay,
        .pageTitle = pageTitle,
        .androidTablet = resolved.raw["chromePresentation"]["browserFamily"].string() == "chrome-tablet",
        .navigationPaint = resolved.raw["navigationPaint"],
    };
}

void MeasuredArtwork::draw(const DrawContext& ctx) const
{
    // The shapes draw in the artwork's own scheme, whatever scheme the caller's context holds.
    DrawContext inner = ctx;
    inner.scheme = scheme;
    std::optional<ControlAnchors> anchors;
    if (probe) {
        // The anchors are made before any translation, so every frame is reported in the
        // coordinates of the screen layer.
        anchors.emplace(ctx.cr);
        inner.anchors = &*anchors;
    } else {
        inner.anchors = nullptr;
    }
    for (const ChromeBar& bar : resolved.bars()) {
        for (const JSON& shape : shapes(bar)) {
            Rect box = frame(shape);
            // The guard restores the state after each shape, so one shape's translation does not
            // carry over to the next.
            CairoGuard guard(ctx.cr);
            // When `translate` returns false, the shape is not drawn.
            if (translate(ctx.cr, box.x, box.y))
                shapeView(shape).draw(inner);
        }
    }
    // The rectangles are replaced whole, so controls not drawn this time disappear from the probe.
    if (probe)
        probe->rectangles = anchors->rectangles();
}

}
