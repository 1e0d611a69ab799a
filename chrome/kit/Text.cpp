/*
 * Lays out, measures and draws chrome text with Pango on Cairo. Each call builds a fresh context
 * and layout from the stored text and font, so no layout state outlives a call. Measuring calls
 * use a context with no Cairo target, while drawing calls update theirs from the target. Both
 * force unhinted, unrounded settings, so measured sizes match what is drawn. The constructor
 * repairs invalid UTF-8 once, so later calls hand the bytes straight to Pango. A font size that
 * `usableSize` turns into zero makes measuring return zero and drawing do nothing; colour runs are
 * applied only when drawing.
 */
#include "chrome/kit/Text.h"

#include "chrome/kit/CairoGuard.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace lumora {

namespace {

// Sizes outside this range are no text anyone can read and only strain the rasteriser.
constexpr double kLargestSize = 4096;

// Releases the held reference, so a context or layout is unreffed on every return path.
template<typename T>
struct GObjectDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};

// The final return covers a value outside the listed enumerators.
PangoWeight pangoWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::Regular:
        return PANGO_WEIGHT_NORMAL;
    case FontWeight::Medium:
        return PANGO_WEIGHT_MEDIUM;
    case FontWeight::Semibold:
        return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::Bold:
        return PANGO_WEIGHT_BOLD;
    }
    return PANGO_WEIGHT_NORMAL;
}

// Maps NaN and infinities to 0, negatives to 0 and anything above 4096 to 4096; callers treat a
// result of 0 as nothing to lay out.
double usableSize(double size)
{
    return std::isfinite(size) ? std::clamp(size, 0.0, kLargestSize) : 0;
}

// A context for laying out chrome text: unhinted outlines, unhinted metrics and unrounded
// glyph positions, so that layout is linear in the size and independent of the device scale.
GObjectPtr<PangoContext> makeContext(cairo_t* cr)
{
    GObjectPtr<PangoContext> context(pango_font_map_create_context(FontLibrary::shared().fontMap()));
    // With a target, Pango takes the context's transform from `cr`; the font options set below
    // take precedence over those derived from the target surface.
    if (cr)
        pango_cairo_update_context(cr, context.get());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context.get(), FALSE);
    pango_context_set_base_dir(context.get(), PANGO_DIRECTION_LTR);
    return context;
}

// Maps 0…1 to Pango's 16-bit channel, with NaN treated as 0; for example 0.5 × 65535 = 32767.5,
// which rounds to 32768.
std::uint16_t colorChannel(double value)
{
    return std::uint16_t(std::lround(std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0) * 65535));
}

// Run offsets are byte indices into the laid-out text. A run that starts at or past `textSize`, or
// has zero length, is skipped, and a longer run is cut at the end: with textSize 10, start 8 and
// length 5, end is 10.
void applyColorRuns(PangoLayout* layout, std::size_t textSize, const std::vector<TextColorRun>& runs)
{
    if (runs.empty())
        return;
    PangoAttrList* list = pango_attr_list_new();
    for (const TextColorRun& run : runs) {
        if (run.start >= textSize || run.length == 0)
            continue;
        std::size_t end = run.start + std::min(run.length, textSize - run.start);
        PangoAttribute* attributes[] = {
            pango_attr_foreground_new(colorChannel(run.color.red), colorChannel(run.color.green), colorChannel(run.color.blue)),
            pango_attr_foreground_alpha_new(colorChannel(run.color.alpha)),
        };
        for (PangoAttribute* attribute : attributes) {
            attribute->start_index = guint(run.start);
            attribute->end_index = guint(end);
            pango_attr_list_insert(list, attribute);
        }
    }
    // The layout keeps its own reference to the list, so ours is dropped here.
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
}

GObjectPtr<PangoLayout> makeLayout(PangoContext* context, const std::string& text, const Font& font, bool oneLine,
    const std::vector<TextColorRun>& runs = {})
{
    GObjectPtr<PangoLayout> layout(pango_layout_new(context));
    std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> description(pango_font_description_new());
    // The fallback face follows the family, so that a character the family lacks is drawn
    // rather than shown as a missing-glyph box.
    std::string family = std::string(FontLibrary::familyName(font.family)) + "," + std::string(FontLibrary::fallbackFamilyName());
    pango_font_description_set_family(description.get(), family.c_str());
    pango_font_description_set_weight(description.get(), pangoWeight(font.weight));
    pango_font_description_set_style(description.get(), PANGO_STYLE_NORMAL);
    // Absolute size is in Pango units, so a 17-point font becomes 17 × PANGO_SCALE.
    pango_font_description_set_absolute_size(description.get(), usableSize(font.size) * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), description.get());
    std::string shown = text;
    // Line breaks become spaces, and single-paragraph mode keeps any remaining separators on the
    // same line.
    if (oneLine)
        std::replace_if(shown.begin(), shown.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    pango_layout_set_single_paragraph_mode(layout.get(), oneLine);
    // `pango_layout_set_text` takes an int length, so longer text is cut, and the colour runs are
    // clipped to that same cut length.
    std::size_t length = std::min<std::size_t>(shown.size(), G_MAXINT / 2);
    pango_layout_set_text(layout.get(), shown.data(), int(length));
    applyColorRuns(layout.get(), length, runs);
    return layout;
}

Size logicalSize(PangoLayout* layout)
{
    PangoRectangle logical {};
    pango_layout_get_extents(layout, nullptr, &logical);
    // The logical extents come in Pango units and are divided back into points.
    return { double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE };
}

// Lines of `layout` wrap at `width`.
void wrapAt(PangoLayout* layout, double width)
{
    // A non-finite width becomes 0, and the 1e6 bound keeps the product within int. WORD_CHAR
    // breaks inside a word only when that word alone is wider than the width.
    pango_layout_set_width(layout, int(std::clamp(std::isfinite(width) ? width : 0.0, 0.0, 1e6) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
}

std::string validUTF8(std::string text)
{
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        return text;
    gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

}

Text::Text(std::string text, Font font)
    : m_text(validUTF8(std::move(text)))
    , m_font(font)
{
}

// No width is set, so nothing wraps, and the width is that of the widest paragraph.
Size Text::idealSize() const
{
    if (usableSize(m_font.size) <= 0)
        return {};
    auto context = makeContext(nullptr);
    auto layout = makeLayout(context.get(), m_text, m_font, false);
    return logicalSize(layout.get());
}

double Text::baseline() const
{
    if (usableSize(m_font.size) <= 0)
        return 0;
    auto context = makeContext(nullptr);
    auto layout = makeLayout(context.get(), m_text, m_font, false);
    // Pango reports the first line's baseline as a distance from the top of the layout.
    return double(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
}

int Text::missingGlyphCount() const
{
    auto context = makeContext(nullptr);
    // Measured at a fixed size: a text too small to lay out still has characters to cover.
    Font font = m_font;
    font.size = 17;
    auto layout = makeLayout(context.get(), m_text, font, false);
    return pango_layout_get_unknown_glyphs_count(layout.get());
}

void Text::draw(cairo_t* cr, Point origin) const
{
    // `origin` becomes the top-left corner of the layout.
    if (usableSize(m_font.size) <= 0 || !drawable(cr, origin))
        return;
    CairoGuard guard(cr);
    auto context = makeContext(cr);
    auto layout = makeLayout(context.get(), m_text, m_font, false, m_colorRuns);
    // Clears any existing path so that `move_to` sets the point where the layout is shown.
    cairo_new_path(cr);
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, layout.get());
}

void Text::drawCentred(cairo_t* cr, Point centre) const
{
    // The box is measured without a target; drawing uses the same unhinted settings, so the centre
    // stays true.
    Size size = idealSize();
    draw(cr, Point { centre.x - size.width / 2, centre.y - size.height / 2 });
}

void Text::draw(cairo_t* cr, const Rect& frame, TextAlignment alignment, bool oneLine) const
{
    if (usableSize(m_font.size) <= 0 || !drawable(cr, frame))
        return;
    CairoGuard guard(cr);
    auto context = makeContext(cr);
    auto layout = makeLayout(context.get(), m_text, m_font, oneLine, m_colorRuns);
    // Only one-line text gets a width, so it is ellipsized at the frame's right edge. Otherwise
    // lines are not wrapped and can run past the frame.
    if (oneLine) {
        pango_layout_set_width(layout.get(), int(std::clamp(frame.width, 0.0, 1e6) * PANGO_SCALE));
        pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    }
    Size size = logicalSize(layout.get());
    double x = frame.x;
    // For example, a frame at x 10 with width 100 and a 40-wide text gives x = 60 − 20 = 40 when
    // centred, or 110 − 40 = 70 when trailing.
    if (alignment == TextAlignment::Centre)
        x = frame.midX() - size.width / 2;
    else if (alignment == TextAlignment::Trailing)
        x = frame.maxX() - size.width;
    cairo_new_path(cr);
    // The text block is centred vertically in the frame.
    cairo_move_to(cr, x, frame.midY() - size.height / 2);
    pango_cairo_show_layout(cr, layout.get());
}

Size Text::wrappedSize(double width) const
{
    if (usableSize(m_font.size) <= 0)
        return {};
    auto context = makeContext(nullptr);
    auto layout = makeLayout(context.get(), m_text, m_font, false);
    wrapAt(layout.get(), width);
    return logicalSize(layout.get());
}

void Text::drawWrapped(cairo_t* cr, Point origin, double width, TextAlignment alignment) const
{
    if (usableSize(m_font.size) <= 0 || !drawable(cr, origin))
        return;
    CairoGuard guard(cr);
    auto context = makeContext(cr);
    auto layout = makeLayout(context.get(), m_text, m_font, false, m_colorRuns);
    wrapAt(layout.get(), width);
    // Alignment applies within the wrap width, so each line is placed inside `width` measured from
    // `origin.x`.
    if (alignment != TextAlignment::Leading)
        pango_layout_set_alignment(layout.get(), alignment == TextAlignment::Centre ? PANGO_ALIGN_CENTER : PANGO_ALIGN_RIGHT);
    cairo_new_path(cr);
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, layout.get());
}

}
