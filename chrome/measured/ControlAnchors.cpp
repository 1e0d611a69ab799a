/*
 * Maps control frames from whatever user space a view draws under into the space that was current
 * at construction. The constructor stores the inverse of that matrix. Each report sends a
 * rectangle's four corners to device space through the context's current matrix, then back through
 * the stored inverse, and keeps their bounding box under the key.
 */
#include "chrome/measured/ControlAnchors.h"

#include "chrome/kit/CairoGuard.h"

#include <algorithm>
#include <cmath>

namespace lumora {

ControlAnchors::ControlAnchors(cairo_t* cr)
{
    cairo_get_matrix(cr, &m_deviceToLayer);
    // A singular matrix cannot be inverted, so the identity is kept instead and reported frames
    // then stay in device space.
    if (cairo_matrix_invert(&m_deviceToLayer) != CAIRO_STATUS_SUCCESS)
        cairo_matrix_init_identity(&m_deviceToLayer);
}

void ControlAnchors::report(cairo_t* cr, std::string_view key, const Rect& rect)
{
    if (!isFinite(rect))
        return;
    // The corners are mapped one by one because a rotation or skew moves the box; the minimum and
    // maximum of all four give its bounds.
    double xs[4] = { rect.minX(), rect.maxX(), rect.minX(), rect.maxX() };
    double ys[4] = { rect.minY(), rect.minY(), rect.maxY(), rect.maxY() };
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        cairo_matrix_transform_point(&m_deviceToLayer, &xs[i], &ys[i]);
    }
    double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    // The round trip through device space adds noise in the last bits: 18 should read 18.
    auto tidy = [](double v) {
        double r = std::round(v * 1e9) / 1e9;
        return std::isfinite(r) ? r : v;
    };
    m_rectangles.insert_or_assign(std::string(key), Rect { tidy(minX), tidy(minY), tidy(maxX - minX), tidy(maxY - minY) });
}

}
