/*
 * Collects what views draw, each item with its rectangle in screen space, and turns the list into
 * JSON. The constructor captures the inverse of the context's starting matrix. Each record call
 * maps its rectangle through the current user-to-device transform and then that inverse, stamps it
 * with the piece and bar last given to setScope, and appends it. toJSON serialises the items in
 * recording order.
 */
#include "chrome/kit/ItemRecorder.h"

#include "chrome/kit/CairoGuard.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

JSON rectJSON(const Rect& r)
{
    return JSON { { "x", r.x }, { "y", r.y }, { "w", r.width }, { "h", r.height } };
}

// NaN and infinities become 0; other values are clamped to [0, 1] and rounded, so 0.5 gives
// lround(127.5) = 128.
int byteOf(double component)
{
    if (!std::isfinite(component))
        return 0;
    return int(std::lround(std::clamp(component, 0.0, 1.0) * 255));
}

}

std::string_view itemKindName(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Text:
        return "text";
    case ItemKind::Glyph:
        return "glyph";
    case ItemKind::Symbol:
        return "symbol";
    case ItemKind::Mark:
        return "mark";
    case ItemKind::Shape:
        return "shape";
    case ItemKind::Field:
        return "field";
    case ItemKind::Tab:
        return "tab";
    }
    // Only a value outside the enumerators gets here, and it is named as a shape.
    return "shape";
}

std::string hexDigits(const Color& color)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Red 1, green 0.5, blue 0 gives FF8000.
    for (double component : { color.red, color.green, color.blue }) {
        int byte = byteOf(component);
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

JSON DrawnItem::toJSON() const
{
    // A text item's string goes under the key text, and any other item's under name.
    JSON item {
        { "piece", piece },
        { "bar", bar.empty() ? JSON() : JSON(bar) },
        { "type", itemKindName(kind) },
        { kind == ItemKind::Text ? "text" : "name", name },
        { "rect", rectJSON(rect) },
        { "ink", hexDigits(ink) },
        { "opacity", std::isfinite(ink.alpha) ? JSON(ink.alpha) : JSON() },
        { "id", id.empty() ? JSON() : JSON(id) },
    };
    if (kind == ItemKind::Text) {
        item = item.merged(JSON { { "font", font ? JSON(font->family) : JSON() },
            { "size", font && std::isfinite(font->size) ? JSON(font->size) : JSON() } });
    }
    return item;
}

ItemRecorder::ItemRecorder(cairo_t* cr)
{
    cairo_get_matrix(cr, &m_deviceToScreen);
    // A singular starting matrix cannot be inverted, so screen space then falls back to device
    // space.
    if (cairo_matrix_invert(&m_deviceToScreen) != CAIRO_STATUS_SUCCESS)
        cairo_matrix_init_identity(&m_deviceToScreen);
}

void ItemRecorder::setScope(std::string piece, std::string bar)
{
    m_piece = std::move(piece);
    m_bar = std::move(bar);
}

Rect ItemRecorder::toScreen(cairo_t* cr, const Rect& rect) const
{
    if (!isFinite(rect))
        return rect;
    // Mapping all four corners covers rotation and skew, where any corner can become an extreme.
    double xs[4] = { rect.minX(), rect.maxX(), rect.minX(), rect.maxX() };
    double ys[4] = { rect.minY(), rect.minY(), rect.maxY(), rect.maxY() };
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        cairo_matrix_transform_point(&m_deviceToScreen, &xs[i], &ys[i]);
    }
    double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    // Undo the rounding noise of the matrix round trip, so that 16 reads 16, not 15.999999999.
    auto tidy = [](double v) {
        double r = std::round(v * 1e9) / 1e9;
        // If scaling by 1e9 overflows, the unrounded value is kept.
        return std::isfinite(r) ? r : v;
    };
    return { tidy(minX), tidy(minY), tidy(maxX - minX), tidy(maxY - minY) };
}

void ItemRecorder::record(cairo_t* cr, ItemKind kind, std::string_view name, const Rect& rect, const Color& ink, std::string_view id,
    std::optional<TextFont> font)
{
    // The item copies the scope current at the call, so setScope must come before the items it
    // covers.
    m_items.push_back({ m_piece, m_bar, kind, std::string(name), toScreen(cr, rect), ink, std::string(id), std::move(font) });
}

JSON ItemRecorder::toJSON() const
{
    JSON::Array all;
    all.reserve(m_items.size());
    for (const DrawnItem& item : m_items)
        all.push_back(item.toJSON());
    return JSON(std::move(all));
}

}
