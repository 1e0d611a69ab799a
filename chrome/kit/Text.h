#pragma once

// Text on the chrome, laid out by Pango with the bundled fonts at absolute sizes in CSS pixels
// (a "17 pt" label of the chrome is 17 user-space units high in its em). Hinting and glyph
// position rounding are off, so a text measures the same at every scale and a picture drawn
// at 3× is the 1× picture, only sharper.

#include "chrome/kit/Color.h"
#include "chrome/kit/FontLibrary.h"
#include "chrome/kit/Geometry.h"

#include <cstddef>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace lumora {

enum class FontWeight { Regular, Medium, Semibold, Bold };

struct Font {
    double size = 17;
    FontWeight weight = FontWeight::Regular;
    FontFamily family = FontFamily::System;

    static Font system(double size, FontWeight weight = FontWeight::Regular) { return { size, weight, FontFamily::System }; }
    static Font android(double size, FontWeight weight = FontWeight::Regular) { return { size, weight, FontFamily::Android }; }
    static Font desktop(double size, FontWeight weight = FontWeight::Regular) { return { size, weight, FontFamily::Desktop }; }

    bool operator==(const Font&) const = default;
};

enum class TextAlignment { Leading, Centre, Trailing };

// A stretch of a text drawn in a colour of its own, by byte offsets into `Text::text()`; the rest
// of the text keeps the context's source.
struct TextColorRun {
    std::size_t start = 0;
    std::size_t length = 0;
    Color color;

    bool operator==(const TextColorRun&) const = default;
};

class Text {
public:
    // Invalid UTF-8 in `text` is replaced, never passed on.
    Text(std::string text, Font font);

    const std::string& text() const { return m_text; }
    const Font& font() const { return m_font; }
    const std::vector<TextColorRun>& colorRuns() const { return m_colorRuns; }
    // Runs that reach past the end of the text are cut at its end.
    void setColorRuns(std::vector<TextColorRun> runs) { m_colorRuns = std::move(runs); }

    // The size the text takes unconstrained: its advance width and its line height (lines are
    // kept as written, never wrapped).
    Size idealSize() const;
    // Distance from the top of the first line to its baseline.
    double baseline() const;
    // How many characters no face of the font library can draw: each would show as a
    // missing-glyph box.
    int missingGlyphCount() const;

    // Draws the text with its top-left corner at `origin`, in the context's current source.
    void draw(cairo_t* cr, Point origin) const;
    // Draws the text at its ideal size centred on `centre`.
    void drawCentred(cairo_t* cr, Point centre) const;
    // Draws the text in `frame`: vertically centred, aligned horizontally as asked. With
    // `oneLine`, line breaks are shown as spaces and a text wider than the frame is cut with an
    // ellipsis at its end; otherwise it keeps its ideal size and may overflow the frame.
    void draw(cairo_t* cr, const Rect& frame, TextAlignment alignment, bool oneLine = false) const;

    // The size the text takes when its lines wrap at `width` (at word boundaries, inside a word
    // only when it alone is too long for a line): the widest line and every line's height.
    Size wrappedSize(double width) const;
    // Draws the text wrapped at `width`, lines aligned to the leading edge (or as asked), with
    // its top-left corner at `origin`.
    void drawWrapped(cairo_t* cr, Point origin, double width, TextAlignment alignment = TextAlignment::Leading) const;

private:
    std::string m_text;
    Font m_font;
    std::vector<TextColorRun> m_colorRuns;
};

}
