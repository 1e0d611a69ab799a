#pragma once

// MeasuredShape: one measured shape of a browser bar redrawn in its rectangle — a toolbar, an
// address field, a tab strip, a glyph region, a keyboard panel, a letterbox strip or the system
// navigation strip. The catalogue recorded each shape on a real device (its rectangle, corner
// radius, fill, role and the glyphs inside it); the measured artwork places the shape and works
// out the colour behind it, and this view decides everything inside: the background by role,
// the fill, the ink, the layout of the glyph row or column, how each named glyph is drawn, and
// the frames its glyphs report while a measured-control probe records the drawn controls.
//
// A pure function of its fields. Reading is lenient: a missing or mistyped member reads as the
// "glass" role (only when "role" is absent), 0, the empty string or no colour, and a glyph name
// that no rule knows goes to the Safari or Chrome glyph vocabulary.
//
// Text is set in the face the pane's mobile bars use: Roboto for Android browsers, Inter
// elsewhere.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "chrome/kit/Text.h"
#include "chrome/measured/MeasuredControlProbe.h"
#include "core/base/JSON.h"
#include "core/boards/Pane.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct MeasuredShape {
    // Recording the drawn controls: present only while a native-paint replay records them.
    const MeasuredControlProbe* probe = nullptr;
    ColorScheme scheme = ColorScheme::Light; // the composition's scheme
    Pane pane;
    JSON shape;
    Color tint;                        // the colour behind the shape
    bool composited = false;           // passed on to the glass
    std::optional<Color> themeTint {}; // the page's theme colour
    bool canGoBack = false;
    bool canGoForward = false;
    bool nativePaintReplay = false;    // measured fills, texts and counts; no substitutions
    std::string pageTitle {};
    bool androidTablet = false;        // Chrome's tablet presentation
    JSON navigationPaint {};           // the resolved pane's "navigationPaint", null when absent

    // MARK: Reading the shape

    // "role", or "glass" when the member is absent (a non-string reads as the empty string).
    std::string role() const;
    const std::string& id() const { return shape["id"].string(); }
    // The glyph names in order; a non-string element is the empty name.
    std::vector<std::string> glyphs() const;
    // The rectangle's width and height (elements 2 and 3; a missing or non-number element is 0).
    Size size() const;
    // "<id>/<name>/<index>": the key a glyph's frame is reported under.
    std::string glyphKey(std::string_view name, std::size_t index) const;
    // The face of the pane's mobile bars.
    FontFamily face() const;

    // MARK: Colours

    Color fill() const;
    Color ink() const;

    // MARK: Glyphs

    // The largest size of a Safari or Chrome glyph named `name` in this shape.
    double glyphLimit(std::string_view name) const;
    // The Chrome glyph vocabulary's name for a glyph.
    std::string chromeGlyphName(std::string_view name) const;
    // The text a tab counter shows ("1" when unset outside a replay; a replay's measured count).
    std::string tabCounterText() const;

    // How the content is laid out, the first matching case deciding.
    enum class Content { TabStrip, SecuredAddress, Column, Row };
    Content content() const;
    // A glyph laid out in the column or row: its frame in the shape's own coordinates (origin at
    // the shape's top-left corner). It is also the frame the glyph reports.
    struct Item {
        std::string name;
        std::size_t index = 0;
        Rect frame;
        bool operator==(const Item&) const = default;
    };
    // The column's or row's items; none for the tab strip and the secured address.
    std::vector<Item> items() const;
    // The horizontal padding of a row.
    double rowPadding() const;

    // MARK: Drawing

    // Draws the shape with its top-left corner at the current origin, its size `size()`. A shape
    // whose width or height is not a positive finite number draws nothing.
    void draw(const DrawContext&) const;

private:
    bool hostRow() const;
    // The size a glyph takes before the row or column places it.
    Size glyphSize(std::string_view name) const;
    // Draws one named glyph in `frame` of the shape's coordinates.
    void drawGlyph(const DrawContext&, std::string_view name, const Rect& frame) const;
    void drawContent(const DrawContext&, const Color& ink) const;
    void drawSelectedTab(const DrawContext&) const;
};

}
