/*
 * Reads the resolved document on demand to give the pane's screen, body, bars, viewports,
 * keyboard, provenance and engine labels. Viewport rectangles are built from the bars: the sum of
 * non-overlay top bar heights sets y, and x comes from an explicit offset, a landscape inset or a
 * left letterbox shape. Body and corner accessors depend on each other, since screenCorners asks
 * body for the hinge edge, and body infers that edge from the screen's hinge radius.
 * adaptingViewportFit returns a copy whose document is rewritten, leaving markers in it so that
 * adapting the copy again changes nothing.
 */
#include "core/resolver/ResolvedPane.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumora {

Dimensions ResolvedPane::screen() const
{
    const JSON& screen = raw["screen"];
    return { screen["w"].number(), screen["h"].number() };
}

double ResolvedPane::dpr() const
{
    return raw["screen"]["dpr"].number();
}

double ResolvedPane::cornerRadius() const
{
    const JSON& screen = raw["screen"];
    // The fallback to the "outer" radius differs from screenCorners, whose base reads only
    // "cornerRadius".
    if (screen["cornerRadius"].exists())
        return screen["cornerRadius"].number();
    return screen["cornerRadii"]["outer"].number();
}

CornerRadii ResolvedPane::screenCorners() const
{
    const JSON& screen = raw["screen"];
    double base = screen["cornerRadius"].number();
    const JSON& radii = screen["cornerRadii"];
    if (!radii.isObject() || radii.object().empty())
        return CornerRadii::uniform(base);

    static constexpr const char* corners[] = { "topLeft", "topRight", "bottomRight", "bottomLeft" };
    // If any corner is named, each corner that is not named takes the base radius.
    if (std::any_of(std::begin(corners), std::end(corners), [&](const char* key) { return radii[key].exists(); })) {
        auto corner = [&](const char* key) { return radii[key].exists() ? radii[key].number() : base; };
        return { corner("topLeft"), corner("topRight"), corner("bottomRight"), corner("bottomLeft") };
    }

    double hinge = radii["hinge"].exists() ? radii["hinge"].number() : base;
    double outer = radii["outer"].exists() ? radii["outer"].number() : base;
    // The edge may be inferred by body() from the orientation when the document names none.
    auto edge = body().hingeEdge;
    if (edge == "top")
        return { hinge, hinge, outer, outer };
    if (edge == "right")
        return { outer, hinge, hinge, outer };
    if (edge == "bottom")
        return { outer, outer, hinge, hinge };
    // A "left" edge and a missing edge both land here. For example, hinge 0 and outer 40 on the
    // "right" edge give 40, 0, 0, 40.
    return { hinge, outer, outer, hinge };
}

BodyGeometry ResolvedPane::body() const
{
    const JSON& entry = raw["body"];
    // Only a body with members counts; otherwise every default applies.
    const JSON& body = entry.isObject() && !entry.object().empty() ? entry : JSON::null();

    BodyGeometry geometry;
    geometry.style = body["style"].exists() ? body["style"].string() : std::string("modern");
    geometry.bezel = body["bezel"].exists() ? Insets(body["bezel"]) : Insets(10, 10, 10, 10);

    std::string edge;
    if (body["hingeEdge"].exists())
        edge = body["hingeEdge"].string();
    else if (raw["screen"]["cornerRadii"]["hinge"].exists())
        edge = raw["selection"]["orientation"].string() == "landscape" ? "bottom" : "left";
    if (!edge.empty())
        geometry.hingeEdge = edge;

    const JSON& radii = body["cornerRadii"];
    if (radii.exists())
        geometry.cornerRadii = CornerRadii { radii["topLeft"].number(), radii["topRight"].number(),
            radii["bottomRight"].number(), radii["bottomLeft"].number() };
    geometry.homeButton = BodyGeometry::Circle::fromJSON(body["homeButton"]);
    geometry.camera = BodyGeometry::Circle::fromJSON(body["camera"]);
    return geometry;
}

CornerRadii ResolvedPane::bezelCorners(double bezel) const
{
    CornerRadii corners = screenCorners();
    const JSON& hinge = raw["screen"]["cornerRadii"]["hinge"];
    if (!hinge.exists())
        return corners.grown(bezel);
    // The hinge corners meet the other half of a foldable and do not grow with the bezel.
    double h = hinge.number();
    for (double* corner : { &corners.topLeft, &corners.topRight, &corners.bottomRight, &corners.bottomLeft }) {
        // Only corners larger than the hinge radius grow, so a corner that happens to equal the
        // hinge radius stays put. With hinge 0, outer 40 and bezel 10, the outer corners become 50
        // and the hinge corners stay at 0.
        if (*corner > h)
            *corner += bezel;
    }
    return corners;
}

std::vector<ChromeBar> ResolvedPane::bars() const
{
    std::vector<ChromeBar> result;
    const JSON::Array& elements = raw["bars"].array();
    // Two passes keep every top bar before every bottom bar, and positions count per edge. Bars
    // [bottom, top, bottom] give top-0, bottom-0, bottom-1, and bars on any other edge are left
    // out.
    for (std::string_view edge : { "top", "bottom" }) {
        int position = 0;
        for (auto& element : elements) {
            if (element["edge"].string() != edge)
                continue;
            ChromeBar bar;
            char digits[24];
            auto end = std::to_chars(digits, digits + sizeof digits, position++).ptr;
            bar.id = std::string(edge) + "-" + std::string(digits, end);
            bar.kind = element["kind"].string();
            bar.edge = std::string(edge);
            bar.height = element["height"].number();
            bar.y = element["y"].number();
            bar.overlay = element["overlay"].boolean();
            bar.spec = element;
            result.push_back(std::move(bar));
        }
    }
    return result;
}

Viewport ResolvedPane::viewportRect(std::string_view name) const
{
    auto bars = this->bars();
    double y = 0;
    for (auto& bar : bars) {
        // Overlay bars float over the page, so only bars that take room push the viewport down.
        if (bar.edge == "top" && !bar.overlay)
            y += bar.height;
    }

    const JSON& viewport = raw["viewport"];
    double x = 0;
    if (viewport["x"].exists()) {
        // "x" is written by adaptingViewportFit and takes precedence over the inset and letterbox
        // rules.
        x = viewport["x"].number();
    } else if (viewport["insetX"].exists()) {
        x = viewport["insetX"].number();
    } else {
        // A letterbox drawn down the left side of a landscape cutout pushes the page right.
        Dimensions screen = this->screen();
        std::optional<double> widest;
        for (auto& bar : bars) {
            for (auto& shape : bar.spec["artwork"]["shapes"].array()) {
                const JSON& rect = shape["rect"];
                // A letterbox counts only if it is a four-number rect with its left edge within
                // 0.01 of 0, spans at least the screen height less 1, and is narrower than half
                // the screen. A 59-wide letterbox on a 932 × 430 screen gives x = 59, and the
                // widest qualifying shape wins.
                if (shape["id"].string() != "cutout-letterbox" || rect.array().size() != 4)
                    continue;
                if (rect[0].isNumber() && !(std::fabs(rect[0].number()) < 0.01))
                    continue;
                if (!(rect[3].number() >= screen.h - 1) || !(rect[2].number() < screen.w / 2))
                    continue;
                double width = rect[0].number() + rect[2].number();
                widest = widest ? std::max(*widest, width) : width;
            }
        }
        x = widest.value_or(0);
    }
    const JSON& entry = viewport[name];
    return { x, y, entry["w"].number(), entry["h"].number() };
}

Viewport ResolvedPane::layout() const
{
    return raw["viewport"]["layout"].exists() ? viewportRect("layout") : small();
}

Viewport ResolvedPane::visual() const
{
    Viewport rect = current();
    // x, y and w stay those of current; only the height comes from the visual record.
    rect.h = raw["viewport"]["visual"]["h"].number();
    return rect;
}

double ResolvedPane::keyboardHeight() const
{
    const JSON& keyboard = raw["keyboard"];
    double height = keyboard["height"].number();
    // An accessory bar counts only when it is a number. A height of 336 with a bar of 45 gives
    // 291, and the result is clamped at 0.
    if (keyboard["accessoryBar"].isNumber())
        height -= keyboard["accessoryBar"].number();
    return height < 0 ? 0 : height;
}

JSON ResolvedPane::source() const
{
    if (!artworkChromeSource)
        return raw["source"];
    return raw["source"].with("chrome", *artworkChromeSource);
}

std::vector<std::string> ResolvedPane::warnings() const
{
    std::vector<std::string> result;
    for (auto& warning : raw["warnings"].array())
        result.push_back(warning.string());
    return result;
}

bool ResolvedPane::realEngine() const
{
    if (raw["engine"].string() == "webkit")
        return true;
    const std::string& platform = raw["platform"].string();
    return platform == "ios" || platform == "ipados";
}

std::string ResolvedPane::engineBadge() const
{
    return realEngine() ? "Real engine · WebKit" : "Layout match · drawn by WebKit";
}

namespace {

bool isMeasured(const JSON& section)
{
    return section["kind"].string() == "measured";
}

}

std::string ResolvedPane::engineDetail() const
{
    JSON source = this->source();
    // Both the viewport and the chrome sections must be measured to claim a match; the WebKit
    // sentence is appended in either case.
    std::string detail = isMeasured(source["viewport"]) && isMeasured(source["chrome"])
        ? "Bars, viewport, safe areas and user agent match " + browserName + "."
        : std::string("Browser bars and device layout are not yet verified for this selection.");
    return detail + " The page is rendered by WebKit.";
}

std::string ResolvedPane::browserVersionLabel() const
{
    JSON source = this->source();
    // The viewport section is preferred. If that section is measured but records no version, the
    // chrome section is not consulted, and the selected version is used instead.
    const char* section = isMeasured(source["viewport"]) ? "viewport" : isMeasured(source["chrome"]) ? "chrome" : nullptr;
    if (section) {
        const std::string& measured = source[section]["measuredOn"]["browserVersion"].string();
        if (!measured.empty())
            return measured;
    }
    return raw["selection"]["version"].string();
}

// MARK: Adapting to the page

namespace {

constexpr std::string_view autoInsetNote = "Landscape viewport-fit=auto content insets are adapted from the measured "
                                           "safe area; this AUTO viewport is not separately verified.";

}

ResolvedPane ResolvedPane::adaptingViewportFit(bool cover) const
{
    ResolvedPane copy = *this;
    const JSON& viewport = raw["viewport"];

    // The viewport was already narrowed by a landscape inset: the page's left safe area must
    // not count that inset a second time.
    if (viewport.isObject() && viewport["insetX"].exists()) {
        // Done once only: the marker keeps a second adaptation from subtracting again.
        if (viewport["insetXAdapted"].boolean())
            return copy;
        // Left safe area 47 with insetX 47 gives 0. An insetX that is not a number leaves the area
        // unchanged, and the copy is returned without the marker.
        double left = Insets(raw["safeArea"]).left;
        double adjusted = viewport["insetX"].isNumber() ? left - viewport["insetX"].number() : left;
        if (adjusted < 0)
            adjusted = 0;
        if (adjusted == left)
            return copy;
        JSON safeArea = raw["safeArea"].isObject() ? raw["safeArea"] : JSON::emptyObject();
        copy.raw = raw.with("safeArea", safeArea.with("left", adjusted)).with("viewport", viewport.with("insetXAdapted", true));
        return copy;
    }

    // autoContentInsets marks a pane already adapted, so this branch runs only once.
    if (cover || raw["autoContentInsets"].exists() || raw["selection"]["orientation"].string() != "landscape")
        return copy;
    const std::string& browser = raw["selection"]["browser"].string();
    // Only browser ids ending in "-ios" are inset.
    if (browser.size() < 4 || browser.compare(browser.size() - 4, 4, "-ios") != 0 || !raw.isObject())
        return copy;
    Insets safe(raw["safeArea"]);
    double sides = safe.left + safe.right;
    Viewport current = this->current();
    // The insets must be positive and leave some width; NaN fails both tests.
    if (!(sides > 0) || !(current.w > sides))
        return copy;

    // An iOS browser in landscape showing a page without viewport-fit=cover insets the page
    // by the safe area on both sides, and the page then sees no left or right safe area.
    JSON adapted = viewport.isObject() ? viewport : JSON::emptyObject();
    // current.x is read before "x" is written, so the offset adds to any letterbox or inset x.
    adapted = adapted.with("x", current.x + safe.left);
    for (const char* name : { "current", "small", "large", "layout", "visual" }) {
        const JSON& entry = viewport[name];
        // Only records with a width can be narrowed; anything else is left as it is.
        if (!entry.isObject() || !entry["w"].isNumber())
            continue;
        // Each width loses both sides: for example, 932 − 59 − 59 = 814.
        adapted = adapted.with(name, entry.with("w", entry["w"].number() - safe.left - safe.right));
    }
    JSON safeArea = raw["safeArea"].isObject() ? raw["safeArea"] : JSON::emptyObject();
    JSON source = raw["source"].isObject() ? raw["source"] : JSON::emptyObject();
    JSON viewportSource = raw["source"]["viewport"].isObject() ? raw["source"]["viewport"] : JSON::emptyObject();
    // The removed insets are kept in autoContentInsets, the page's left and right safe areas
    // become 0, and the viewport provenance is downgraded to a seed carrying the note.
    copy.raw = raw.with("viewport", adapted)
                   .with("autoContentInsets", JSON { { "left", safe.left }, { "right", safe.right } })
                   .with("safeArea", safeArea.with("left", 0).with("right", 0))
                   .with("source", source.with("viewport", viewportSource.with("kind", "seed").with("note", autoInsetNote)));
    return copy;
}

double ResolvedPane::cssUnit(std::string_view unit) const
{
    const JSON& value = raw["viewport"]["cssUnits"][unit];
    if (value.exists())
        return value.number();
    // Without an explicit value, svh follows small and dvh follows current; vh, lvh and any other
    // unit follow large.
    if (unit == "svh")
        return small().h;
    if (unit == "dvh")
        return current().h;
    return large().h;
}

}
