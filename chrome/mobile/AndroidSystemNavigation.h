#pragma once

// AndroidSystemNavigation: the operating system's navigation bar of an Android pane — the three
// buttons or the gesture handle — drawn from the measured description the resolver puts in the
// resolved document's "systemNavigation" member: the bar's rectangle in screen coordinates, how
// its fill is chosen (a measured surface colour, the browser's toolbar colour, or the page), and
// one entry per control with its frame, centre and outline class.
//
// A control's ink is, first, the colour its glyph was captured with when the pane's measured
// artwork carries one (a receipt) and the bar's fill matches the strip the capture was taken on;
// then the Pixel 9's Android 15 grey on a light bar; else the contrasting ink at the record's ink
// opacity. Its outline is a measured pixel class (`NativeNavigationPath`) or, for the One UI
// style, one of our drawn One UI glyphs (`AndroidNavigationGlyph`).
//
// Numbers that are present but not numbers read as 0; colours are sRGB, so the fill is always
// comparable with a receipt's strip.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "chrome/kit/Path.h"
#include "core/base/JSON.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <cairo.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// The colours a navigation glyph was captured with: its ink and the strip behind it, each red,
// green, blue on the 0–255 scale.
struct NativeNavigationReceipt {
    std::vector<double> ink;
    std::vector<double> strip;

    bool operator==(const NativeNavigationReceipt&) const = default;
};

using NavigationReceipts = std::map<std::string, NativeNavigationReceipt, std::less<>>;

// The receipts of a pane, keyed by glyph identifier, from the "artwork" "shapes" of its bars:
// every shape with a "glyphPaint" whose captured (else measured) colour has three channels,
// paired with the strip colour of the shape "system-navigation-paint". Empty without that shape.
NavigationReceipts navigationReceipts(const ResolvedPane&);

// The navigation glyphs we draw ourselves, designed in a 16 × 16 box, scaled uniformly into the
// rectangle and centred there: "back", "home", "recents" and the One UI shapes "one-ui-back",
// "one-ui-home" (a ring, meant for the even-odd rule) and "one-ui-recents". Any other name, and a
// rectangle without area, is the empty path.
struct AndroidNavigationGlyph {
    std::string name;

    Path path(const Rect& rect) const;

    static const std::vector<std::string_view>& names();
};

struct AndroidSystemNavigation {
    Pane pane;
    JSON spec;         // the resolved document's "systemNavigation" member
    Color page;        // the colour behind the bar, used when the record does not fix the fill
    NavigationReceipts receipts;

    // The bar's fill: the measured surface colour of the theme, the browser's toolbar colour,
    // or the page.
    Color fill() const;
    // The bar's rectangle in screen coordinates; none when "rect" is not four elements.
    std::optional<Rect> rect() const;
    // The ink of one control object on a bar filled with `fill`.
    Color ink(const JSON& control, const Color& fill) const;
    // The outline of one control in `frame`, the fill rule it is drawn with and the frame the
    // glyph takes in it.
    struct Shape {
        Path path;
        cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING;
        Rect frame;
    };
    Shape shape(const JSON& control, const Rect& frame) const;
    // Where a glyph of a pixel class sits in its control's frame when the record is not measured
    // artwork: the frame is the control's, the glyph takes Android's own proportions inside it.
    // Measured artwork fills its frame, which is the glyph's measured size.
    static Rect seedGlyphFrame(std::string_view pixelClass, const Rect& frame);

    // Draws the bar over the screen, whose top-left corner is the current origin. Nothing is
    // drawn without a four-element "rect" or for a rectangle without area.
    void draw(const DrawContext&) const;
};

}
