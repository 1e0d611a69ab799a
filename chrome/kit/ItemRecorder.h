#pragma once

// ItemRecorder: a list of what the chrome views drew — texts, glyphs, symbols, marks, shapes,
// fields and tabs — each with its rectangle in the pane's screen coordinates, its ink and
// opacity and its accessibility identifier. Tools print it and tests compare it, so a drawing
// can be checked by what it contains instead of by its pixels alone.
//
// Views record in whatever user space they draw in; the recorder maps each rectangle through the
// context's current matrix back to the screen space it was given at the start. The piece and the
// bar an item belongs to are set by whoever dispatches the drawing.

#include "chrome/kit/Color.h"
#include "chrome/kit/Geometry.h"
#include "core/base/JSON.h"

#include <cairo.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

enum class ItemKind { Text, Glyph, Symbol, Mark, Shape, Field, Tab };

// "text", "glyph", "symbol", "mark", "shape", "field", "tab".
std::string_view itemKindName(ItemKind);

// Six upper-case hexadecimal digits of a colour's components, opacity left out.
std::string hexDigits(const Color&);

// The face a text item is set in: its family name and its size in CSS pixels.
struct TextFont {
    std::string family;
    double size = 0;

    bool operator==(const TextFont&) const = default;
};

struct DrawnItem {
    std::string piece;
    std::string bar; // the bar's id, or empty for an item that belongs to no bar
    ItemKind kind = ItemKind::Shape;
    std::string name; // the text of a text item, else the name of what was drawn
    Rect rect;        // screen CSS pixels
    Color ink;        // opacity in its alpha
    std::string id;   // accessibility identifier, or empty
    std::optional<TextFont> font; // text items recorded with their font

    // {piece, bar, type, text or name, rect {x, y, w, h}, ink, opacity, id}; bar and id are
    // null when empty. Text items add font (the family) and size, null when not recorded.
    JSON toJSON() const;
};

class ItemRecorder {
public:
    // The current user space of `cr` is the screen space: pane-screen CSS pixels.
    explicit ItemRecorder(cairo_t* cr);

    // The piece (and bar) the next items belong to.
    void setScope(std::string piece, std::string bar = {});

    // Records `rect` of the current user space of `cr`, mapped to screen space (the box around
    // its four mapped corners).
    void record(cairo_t* cr, ItemKind kind, std::string_view name, const Rect& rect, const Color& ink, std::string_view id = {},
        std::optional<TextFont> font = std::nullopt);

    const std::vector<DrawnItem>& items() const { return m_items; }
    JSON toJSON() const;

    // Maps a rectangle of the current user space of `cr` to screen space.
    Rect toScreen(cairo_t* cr, const Rect& rect) const;

private:
    cairo_matrix_t m_deviceToScreen {};
    std::string m_piece;
    std::string m_bar;
    std::vector<DrawnItem> m_items;
};

}
