#pragma once

// What every chrome view draws with: the Cairo context, the colour scheme of the place the chrome
// is shown in, and, when a tool or a test asks for it, a recorder of the items drawn. The
// application passes no recorder, so recording costs it nothing. While a measured-control probe
// records the drawn controls, the measured artwork also hands its shapes the anchors that their
// glyphs report their frames into.

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Color.h"
#include "chrome/kit/Geometry.h"
#include "chrome/kit/ItemRecorder.h"
#include "chrome/kit/Text.h"

#include <memory>
#include <string_view>

typedef struct _cairo cairo_t;

namespace lumora {

class ControlAnchors;

enum class ColorScheme { Light, Dark };

// A picture of what lies under the chrome (the page, and its underlay beyond the viewport):
// `surface` stretched over `frame` of the screen, in screen points.
struct ScreenPicture {
    std::shared_ptr<cairo_surface_t> surface;
    Rect frame;
};

// The same picture placed on the device the chrome draws to.
struct PlacedPicture {
    std::shared_ptr<cairo_surface_t> surface;
    cairo_matrix_t toDevice {}; // picture pixels to device pixels
    double pixelsPerPoint = 1;  // the picture's own density
};

struct DrawContext {
    cairo_t* cr = nullptr;
    ColorScheme scheme = ColorScheme::Light;
    ItemRecorder* recorder = nullptr; // null unless someone inspects the drawing
    ControlAnchors* anchors = nullptr; // null unless a probe records the drawn controls
    // What lies under the chrome, for the glass material to blur; null when the chrome is drawn
    // without it (a capture, or before the live pane's first sample).
    const PlacedPicture* backdrop = nullptr;

    bool dark() const { return scheme == ColorScheme::Dark; }

    // Notes an item drawn at `rect` of the current user space; nothing without a recorder, and
    // nothing for a rectangle that cannot be drawn (the kit's guards drew nothing there either).
    // `ink` carries the item's opacity in its alpha.
    void record(ItemKind kind, std::string_view name, const Rect& rect, const Color& ink, std::string_view id = {}) const
    {
        if (recorder && drawable(cr, rect))
            recorder->record(cr, kind, name, rect, ink, id);
    }
    void recordText(std::string_view text, const Rect& rect, const Color& ink, std::string_view id = {}) const
    {
        record(ItemKind::Text, text, rect, ink, id);
    }
    // A text item with the family and size it is set in.
    void recordText(const Text& text, const Rect& rect, const Color& ink, std::string_view id = {}) const
    {
        if (recorder && drawable(cr, rect)) {
            recorder->record(cr, ItemKind::Text, text.text(), rect, ink, id,
                TextFont { std::string(FontLibrary::familyName(text.font().family)), text.font().size });
        }
    }
};

}
