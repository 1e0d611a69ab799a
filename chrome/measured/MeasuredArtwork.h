#pragma once

// MeasuredArtwork: the bars of measured browsers redrawn from the shapes the catalogue recorded
// on real devices. Every bar of the pane may carry a list under "artwork" → "shapes"; each shape
// is drawn as one `MeasuredShape` at its measured rectangle, on a transparent layer the size of
// the screen. A bar without shapes adds nothing.
//
// Before drawing, each bar's measured list becomes the list that is drawn (`shapes`): measured
// system-navigation shapes go when the system navigation is drawn by its own view, the security
// icon of insecure pages moves for two Chrome-for-Android versions, the Safari toolbar of a
// tablet is laid out afresh when the measured layout does not fit the current width, and the
// Safari address field of the dual-screen phone is narrowed clear of its actions. A replay of
// native paint keeps every list as measured.
//
// Each shape's tint (`tintFor`) is the page colour under it; a glyph region takes the colour of
// the topmost surface it lies on. While a measured-control probe is installed, the frames the
// shapes' glyphs report replace the probe's `rectangles` whole on every drawing.
//
// A value, recomputed from its fields on every call; nothing is cached. Coordinates are the
// pane's screen points. A "rect" counts as a rectangle for ordering, hit testing and the tablet
// relayout only with exactly four elements; drawing reads a missing element as 0.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "chrome/measured/MeasuredControlProbe.h"
#include "chrome/measured/MeasuredShape.h"
#include "core/base/JSON.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

struct MeasuredArtwork {
    std::shared_ptr<MeasuredControlProbe> probe {}; // absent unless a native-paint replay installs one
    ColorScheme scheme = ColorScheme::Light;        // the composition's scheme
    Pane pane;
    ResolvedPane resolved;
    Color tint;                                     // the default tint of every shape
    bool composited = false;
    std::optional<Color> themeTint {};
    std::map<std::string, Color> glassUnderlays {}; // page colours under glass shapes, by shape id
    bool canGoBack = false;
    bool canGoForward = false;
    bool nativePaintReplay = false;                 // every list as measured
    std::string pageTitle {};

    // MARK: Lists

    // The shapes drawn for `bar`, in drawing order (later shapes lie above earlier ones).
    std::vector<JSON> shapes(const ChromeBar& bar) const;
    // Every drawn shape of the pane: `shapes` of each bar, in bar order.
    std::vector<JSON> allShapes() const;
    // The shape with "securityIcon" merged in, for an insecure Chrome-for-Android 124 or 133
    // address; otherwise unchanged.
    JSON placingSecurityIcon(const JSON& shape) const;

    // MARK: Colours

    // The tint a shape's `MeasuredShape` is given: the page colour under a surface, or, for a
    // glyph region, the colour of the topmost surface under its centre.
    Color tintFor(const JSON& shape) const;

    // MARK: Geometry

    // The shape's "rect" when it holds exactly four elements (a non-number element reads as 0).
    static std::optional<Rect> rect(const JSON& shape);
    // The box the shape is drawn in: elements 0–3 of "rect", a missing or non-number one as 0.
    static Rect frame(const JSON& shape);
    // Whether the shape is a glass surface, or an opaque one with a three-element "fillRGB",
    // whose rectangle contains `point` (left and top edges inside, right and bottom outside).
    static bool surface(const JSON& shape, Point point);
    // The shape with "rect" set to `rect` (normalised for negative sizes) and, when names are
    // given, "glyphs" set to them. A shape that is not an object keeps only those members.
    static JSON reframed(const JSON& shape, const Rect& rect, const std::optional<std::vector<std::string>>& glyphs = std::nullopt);

    // MARK: Drawing

    // The view of one drawn shape, as this artwork builds it.
    MeasuredShape shapeView(const JSON& shape) const;
    // Draws every shape of every bar with the screen's top-left corner at the current origin,
    // and, with a probe, replaces its `rectangles` with the frames the glyphs reported.
    void draw(const DrawContext&) const;

private:
    std::vector<JSON> relaidTabletToolbar(const std::vector<JSON>& list) const;
    std::vector<JSON> narrowedDuoAddress(const std::vector<JSON>& list) const;
};

}
