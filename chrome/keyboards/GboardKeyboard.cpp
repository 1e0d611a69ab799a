/*
 * Lays out and paints the Android keyboard picture. draw first sets three fixed words in the
 * suggestion strip, then walks `rows`: rowLayout turns each row's key weights into x positions and
 * widths, keyHeight shares the frame height left below the strip among four rows, and each key
 * gets a rounded face and a label sized by fittedLabelSize. The label size depends on a grapheme
 * count taken from Pango's cursor positions, so a character built from several code points counts
 * once. Each face and text is also recorded with the draw context.
 */
#include "chrome/keyboards/GboardKeyboard.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Path.h"
#include "chrome/kit/Text.h"

#include <pango/pango.h>

#include <cmath>
#include <numeric>

namespace lumora {

namespace {

constexpr double kLargeLabel = 20;
constexpr double kSmallLabel = 15;
constexpr double kSuggestionSize = 15;
// SwiftUI's default spacing between the items of a horizontal stack.
constexpr double kDefaultSpacing = 8;
constexpr double kShrinkLimit = 0.7;
constexpr double kKeyRadius = 6;

const std::string kEnter = "\u21B5";

double positive(double value)
{
    return std::max(0.0, value);
}

// The number of user-perceived characters (grapheme clusters) of a text.
std::size_t graphemeCount(std::string_view text)
{
    // An empty text has no attributes to ask for and counts zero.
    if (text.empty())
        return 0;
    glong characters = g_utf8_strlen(text.data(), gssize(text.size()));
    // Pango fills one attribute per character plus one for the position after the last, hence the
    // extra slot.
    std::vector<PangoLogAttr> attributes(std::size_t(characters) + 1);
    pango_get_log_attrs(text.data(), int(text.size()), -1, pango_language_from_string("en"), attributes.data(), int(attributes.size()));
    std::size_t count = 0;
    // Starting at 1 skips the cursor stop before the first character, so each stop counted closes
    // one cluster: "?123" has stops after each of its 4 characters and counts 4.
    for (std::size_t i = 1; i < attributes.size(); ++i)
        count += attributes[i].is_cursor_position;
    return count;
}

// The label in one line: at its size when it fits the key's width, else shrunk as far as 0.7 of
// it, then cut.
void drawLabel(const DrawContext& ctx, const std::string& label, const Rect& frame, const Color& ink)
{
    Text text(label, Font::android(GboardKeyboard::fittedLabelSize(label, frame.width)));
    ink.setSource(ctx.cr);
    text.draw(ctx.cr, frame, TextAlignment::Centre, true);
    Size ideal = text.idealSize();
    // The recorded box is the ideal size capped at the key's width, because wider text is cut
    // there.
    ctx.recordText(label, centred({ std::min(ideal.width, frame.width), ideal.height }, frame), ink);
}

}

const KeyRows& gboardRows()
{
    static const KeyRows rows = {
        { "q", "w", "e", "r", "t", "y", "u", "i", "o", "p" },
        { "a", "s", "d", "f", "g", "h", "j", "k", "l" },
        { "\u21E7", "z", "x", "c", "v", "b", "n", "m", "\u232B" },
        { "?123", ",", "\u263A", "space", ".", kEnter },
    };
    return rows;
}

double GboardKeyboard::keyHeight(double height)
{
    // For a frame 281 high: (281 − 40 − 8 − 33) × 0.25 = 50 per row; a frame under 81 high gives
    // 0, not a negative height.
    return positive((height - kSuggestionStripHeight - 2 * kRowPadding - 3 * kRowGap) * 0.25);
}

double GboardKeyboard::keyWeight(std::string_view label)
{
    if (label == "space")
        return 4.5;
    if (label == "?123" || label == kEnter)
        return 1.5;
    if (label == "\u21E7" || label == "\u232B")
        return 1.3;
    return 1;
}

double GboardKeyboard::labelSize(std::string_view label)
{
    return graphemeCount(label) == 1 ? kLargeLabel : kSmallLabel;
}

double GboardKeyboard::fittedLabelSize(std::string_view label, double width)
{
    double size = labelSize(label);
    double ideal = Text(std::string(label), Font::android(size)).idealSize().width;
    // The ideal > 0 test keeps an empty measure from dividing by zero. A 20-point label 40 wide in
    // a 30-wide key shrinks to max(14, 15) = 15; in a 20-wide key the fit would be 10, so it stops
    // at 14.
    if (ideal > width && ideal > 0)
        size = std::max(size * kShrinkLimit, size * width / ideal);
    return size;
}

GboardKeyboard::RowLayout GboardKeyboard::rowLayout(std::size_t index, double width) const
{
    RowLayout layout;
    if (index >= rows.size())
        return layout;
    const auto& labels = rows[index];
    // The second row alone is inset by a twentieth of the width on each side, the others by 5.
    layout.inset = index == 1 ? width / 20 : 5;
    double total = 0;
    for (const auto& label : labels)
        total += keyWeight(label);
    // An empty row has nothing to share the width among.
    if (!(total > 0))
        return layout;
    // Reached only with at least one label, so size() − 1 cannot wrap.
    double gaps = kKeyGap * double(labels.size() - 1);
    // Ten weight-1 keys across 400: (400 − 10 − 45) / 10 = 34.5 per key.
    layout.unit = positive(width - 2 * layout.inset - gaps) / total;
    double rowWidth = 2 * layout.inset + gaps + layout.unit * total;
    // A row too wide for the view stands centred on it, as the keys of a stack would.
    double x = (width - rowWidth) / 2 + layout.inset;
    for (const auto& label : labels) {
        double keyWidth = layout.unit * keyWeight(label);
        layout.keys.push_back({ x, 0, keyWidth, 0 });
        x += keyWidth + kKeyGap;
    }
    return layout;
}

void GboardKeyboard::draw(const DrawContext& ctx, const Rect& frame) const
{
    // A frame with a non-finite coordinate draws nothing.
    if (!isFinite(frame))
        return;
    cairo_t* cr = ctx.cr;
    Color ink = dark ? Color::white() : Color::black();
    double keyHeight = GboardKeyboard::keyHeight(frame.height);

    // The suggestion strip: three words in equal shares of the width, no dividers.
    Rect strip { frame.x, frame.y, frame.width, kSuggestionStripHeight };
    auto cells = equalCells(strip, 3, kDefaultSpacing);
    const char* words[] = { "I", "The", "I'm" };
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Text word(words[i], Font::android(kSuggestionSize));
        ink.setSource(cr);
        word.draw(cr, cells[i], TextAlignment::Centre);
        ctx.recordText(word.text(), centred(word.idealSize(), cells[i]), ink);
    }

    Color face = Color::hex(dark ? "3C4043" : "FFFFFF");
    Color enterFace = Color::hex(dark ? "004A77" : "D3E3FD");
    // Rows start below the strip and the top padding and advance by one key height plus the row
    // gap.
    double y = frame.y + kSuggestionStripHeight + kRowPadding;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        RowLayout layout = rowLayout(index, frame.width);
        for (std::size_t k = 0; k < layout.keys.size(); ++k) {
            // rowLayout pushes one key per label of the same row, so k indexes this row's labels.
            const std::string& label = rows[index][k];
            // Layout x is relative to the view's left edge, so the frame's x is added here.
            Rect key { frame.x + layout.keys[k].x, y, layout.keys[k].width, keyHeight };
            bool enter = label == kEnter;
            Path shape;
            // Half the key height as radius makes the enter key a pill; the others keep the fixed
            // radius.
            shape.addRoundedRect(key, enter ? keyHeight * 0.5 : kKeyRadius, CornerStyle::Continuous);
            fill(cr, shape, enter ? enterFace : face);
            ctx.record(ItemKind::Shape, "key", key, enter ? enterFace : face, label);
            drawLabel(ctx, label, key, ink);
        }
        y += keyHeight + kRowGap;
    }
}

}
