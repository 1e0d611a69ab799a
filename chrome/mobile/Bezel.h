#pragma once

// The physical device around a pane's screen, and the corner geometry every other part of Lumora
// takes a pane's outline from.
//
// The outline functions answer the geometric questions: the corner style of the device (circular
// for Android, continuous otherwise), the radii of the bezel's outer edge, the radii of the
// drawn outline (with or without the bezel, at a scale) and the size of the drawn device.
// `DeviceCornerShape` is a rectangle with four independent radii; `PaneOutlineShape` is the same
// outline, optionally with the narrow cover spine of the dual-screen device's left edge.
//
// `Bezel` turns the pane's screen into a device: it clips the screen to its rounded corners,
// pads it by the body's bezel, paints the body behind it, adds the body's details (chin, home
// button, front camera, earpiece, cover spine) and clips the whole to the outline. All of it is
// pure: values in, paths and drawing out.

#include "chrome/kit/DrawContext.h"
#include "chrome/kit/Path.h"
#include "core/resolver/ResolvedPane.h"

#include <functional>
#include <optional>

namespace lumora {

// Circular for an Android pane (platform "android", or a browser whose id contains "android" or
// "samsung"); continuous otherwise.
CornerStyle cornerStyle(const ResolvedPane&);
// The radii of the bezel's outer edge, unscaled: explicit body radii, else the screen's (31 for a
// "window" body), each grown by the larger of its two adjoining insets, except on the hinge edge.
CornerRadii bezelOuterRadii(const ResolvedPane&);
// The radii of the drawn outline at `scale`: the bezel's outer radii with the bezel on, the
// screen's without; 31 × scale on every corner for a "window" body either way.
CornerRadii outlineRadii(const ResolvedPane&, bool bezel, double scale);
// The drawn device in CSS pixels: the screen plus the bezel insets with the bezel on (never for
// a "window" body), else the screen.
Size deviceFrameSize(const ResolvedPane&, bool bezel);

struct DeviceCornerShape {
    CornerRadii radii;
    CornerStyle style = CornerStyle::Continuous;

    Path path(const Rect& rect) const;
};

struct PaneOutlineShape {
    CornerRadii radii;
    CornerStyle style = CornerStyle::Continuous;
    // With a value, the left edge is replaced by the cover spine, lengths times this value.
    std::optional<double> coverSpineScale;

    // Without the spine, the `DeviceCornerShape`. With it, the outline minus the strip 11 k wide
    // along its left edge, joined by a spine 11 k wide that starts 4.3 k below the top and ends
    // 5.3 k above the bottom with corners of 6 k on its left. Cairo has no path difference, so
    // the cut is computed here: the outline is flattened into a polygon (32 segments per curve)
    // and clipped against the strip's edge; the spine is added as its own subpath, which only
    // touches the clipped polygon, so the winding rule fills their union.
    Path path(const Rect& rect) const;
};

struct Bezel {
    ResolvedPane resolved;
    bool enabled = true; // the pane's showBezel
    double scale = 1;    // points per CSS pixel

    // True when the bezel is drawn around the screen (enabled, and the body is not a "window").
    bool framed() const;
    // The device's size in points.
    Size size() const;
    // The screen's top-left corner within the device, in points.
    Point screenOrigin() const;
    // The outline the whole device is clipped to, in points, its top-left corner at the origin.
    Path outline() const;

    // Draws the device with its top-left corner at the current origin. `content` draws the
    // screen (screen size × scale points) with the origin at the screen's top-left corner,
    // already clipped to the screen's corners.
    void draw(const DrawContext&, const std::function<void(const DrawContext&)>& content) const;
};

}
