#pragma once

// A web view's snapshot as a Cairo image surface of a chosen width: what the provider program's
// viewport screenshot and the panes' live glass underlay sample from.
//
// WebKitGTK paints snapshots at the view's own size times the display's scale; the surface comes
// scaled to `width` × `scale` pixels across (the height keeps the snapshot's proportions), with
// `scale` as its device scale, so that drawing it in points covers `width` points.

#include "core/base/Expected.h"

#include <webkit/webkit.h>

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>

namespace lumora {

using SurfaceRef = std::shared_ptr<cairo_surface_t>;

struct ViewSnapshotError {
    // The engine's description; empty when it gave neither an image nor an error.
    std::string message;
};

using ViewSnapshotResult = Expected<SurfaceRef, ViewSnapshotError>;

// Takes the snapshot of `region` and calls `done` once, on the main loop, with an ARGB32 surface
// of round(width × scale) pixels across, or the error.
void snapshotSurface(WebKitWebView* view, WebKitSnapshotRegion region, double width, double scale,
    std::function<void(ViewSnapshotResult)> done);

// The same at the density the engine painted it (the texture's pixels over `width`, as its device
// scale), never scaled: for a caller that scales the page once, where it draws it.
void snapshotSurfaceAsPainted(WebKitWebView* view, WebKitSnapshotRegion region, double width,
    std::function<void(ViewSnapshotResult)> done);

// A premultiplied ARGB32 image surface as a texture (a new reference); null for any other surface.
GdkTexture* textureFromSurface(cairo_surface_t* surface);

// The texture's pixels (premultiplied ARGB32) scaled to round(width × scale) pixels across and
// the proportional height, device scale `scale`; nothing when a size is not usable.
SurfaceRef surfaceFromTexture(GdkTexture* texture, double width, double scale);

}
