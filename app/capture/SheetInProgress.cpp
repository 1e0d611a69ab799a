/*
 * Builds a board's sheet bitmap up front and lets each pane's picture land straight in it. `start`
 * checks that the sheet and every picture place fall on whole pixels at the scale, allocates the
 * bitmap and sends the background fill to a worker, which reports through a shared future. Workers
 * call `place` for a surface over one place's pixels. `holds` tells the main thread whether a
 * finished picture is still that surface, and `finish` draws the captions. Both `place` and
 * `finish` wait on the background first.
 */
#include "app/capture/SheetInProgress.h"

#include "app/capture/CaptureWorker.h"
#include "chrome/kit/ImageFilters.h"

#include <cairo.h>

#include <cmath>

namespace lumora {

namespace {

// `length` points at `scale` as whole pixels, when they are whole.
std::optional<int> wholePixels(double length, double scale)
{
    // Products within 1e-6 of an integer count as whole, absorbing floating error: 100.5 points at
    // scale 2 gives 201 pixels, while 100.3 at 2 gives 200.6 and yields nothing, as does an
    // infinite or NaN product.
    double pixels = length * scale;
    if (!std::isfinite(pixels) || std::abs(pixels - std::round(pixels)) > 1e-6)
        return std::nullopt;
    return int(std::round(pixels));
}

}

SheetInProgress::SheetInProgress(Private, CaptureSheetGeometry geometry, double scale, std::shared_ptr<cairo_surface_t> surface)
    : m_geometry(std::move(geometry))
    , m_scale(scale)
    , m_surface(std::move(surface))
{
}

std::shared_ptr<SheetInProgress> SheetInProgress::start(const std::vector<Size>& sizes, double scale)
{
    CaptureSheetGeometry geometry = captureSheetGeometry(sizes);
    auto width = NativeChromeCapture::pixelLength(geometry.sheet.width, scale);
    auto height = NativeChromeCapture::pixelLength(geometry.sheet.height, scale);
    // A null sheet here makes `place` give nothing in PanesCapture, so `finishSheet` draws the
    // sheet from the pictures instead.
    if (!width || !height || !wholePixels(geometry.sheet.width, scale) || !wholePixels(geometry.sheet.height, scale))
        return nullptr;
    std::vector<Pixels> places;
    for (const Rect& rect : geometry.pictures) {
        auto x = wholePixels(rect.x, scale), y = wholePixels(rect.y, scale);
        auto w = wholePixels(rect.width, scale), h = wholePixels(rect.height, scale);
        // Each place must be whole on all four edges, at least one pixel across and inside the
        // bitmap, since `place` and `holds` reach its pixels by raw offsets built from these
        // numbers.
        if (!x || !y || !w || !h || *w < 1 || *h < 1 || *x + *w > *width || *y + *h > *height)
            return nullptr;
        places.push_back({ *x, *y, *w, *h });
    }
    // Every pixel is drawn: the background fills the sheet before anything else.
    cairo_surface_t* raw = uninitialisedSurface(CAIRO_FORMAT_ARGB32, *width, *height);
    if (!raw)
        return nullptr;
    // From here the bitmap is freed when its last holder lets go: the sheet, the fill job or a
    // place's view.
    std::shared_ptr<cairo_surface_t> surface(raw, cairo_surface_destroy);
    auto sheet = std::make_shared<SheetInProgress>(Private {}, std::move(geometry), scale, surface);
    sheet->m_places = std::move(places);
    // Around the places now, on a worker; each place is filled by the worker that draws its picture.
    auto filled = std::make_shared<std::promise<bool>>();
    // Sharing the future lets `place` on several workers and `finish` on the main thread each wait
    // on the one fill and read whether it succeeded.
    sheet->m_background = filled->get_future().share();
    std::vector<Pixels> holes = sheet->m_places;
    CaptureWorker::run<bool>(
        [surface, filled, holes, width = *width, height = *height] {
            cairo_t* cr = cairo_create(surface.get());
            // SOURCE replaces pixels instead of blending over them, which the uninitialised bitmap
            // needs.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            // Under even-odd the sheet rectangle plus each place's rectangle fills only the area
            // around the places: a pixel inside a place is covered twice and left alone, so
            // pictures drawn there at the same time are not painted over.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            CaptureSheet::background.setSource(cr);
            cairo_rectangle(cr, 0, 0, width, height);
            for (const Pixels& hole : holes)
                cairo_rectangle(cr, hole.x, hole.y, hole.width, hole.height);
            cairo_fill(cr);
            bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
            cairo_destroy(cr);
            // Cairo needs a flush before its pixels are touched directly, as the views from
            // `place` and the check in `holds` do.
            cairo_surface_flush(surface.get());
            filled->set_value(drawn);
            return drawn;
        },
        [](bool) { });
    return sheet;
}

std::optional<NativeChromeCapture::Image> SheetInProgress::place(std::size_t index, Size size) const
{
    if (index >= m_places.size())
        return std::nullopt;
    // The background is drawn first, on a worker that started before this one: no two threads
    // write the sheet's pixels at once, whatever Cairo touches around the places.
    if (!m_background.get())
        return std::nullopt;
    const Pixels& pixels = m_places[index];
    // A place of 800 by 1200 pixels at scale 2 takes only a picture of 400 by 600 points; a pane
    // whose size changed since `start` gets nothing.
    if (NativeChromeCapture::pixelLength(size.width, m_scale) != pixels.width
        || NativeChromeCapture::pixelLength(size.height, m_scale) != pixels.height)
        return std::nullopt;
    int stride = cairo_image_surface_get_stride(m_surface.get());
    // ARGB32 takes four bytes a pixel, so the row offset plus 4·x bytes is the place's top-left
    // pixel; keeping the sheet's stride makes each view row continue on the sheet's next row.
    unsigned char* start = cairo_image_surface_get_data(m_surface.get()) + std::ptrdiff_t(pixels.y) * stride + std::ptrdiff_t(pixels.x) * 4;
    cairo_surface_t* view = cairo_image_surface_create_for_data(start, CAIRO_FORMAT_ARGB32, pixels.width, pixels.height, stride);
    // The place keeps the sheet's pixels alive.
    static cairo_user_data_key_t key;
    // The extra owner lives on the heap as the view's user data and is deleted by the view's
    // destroy callback.
    auto* keep = new std::shared_ptr<cairo_surface_t>(m_surface);
    if (cairo_surface_status(view) != CAIRO_STATUS_SUCCESS
        || cairo_surface_set_user_data(view, &key, keep, [](void* data) { delete static_cast<std::shared_ptr<cairo_surface_t>*>(data); })
            != CAIRO_STATUS_SUCCESS) {
        // The deleter was not attached on this path, so the copy is freed by hand.
        delete keep;
        cairo_surface_destroy(view);
        return std::nullopt;
    }
    cairo_t* cr = cairo_create(view);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The place starts as the background, like the area `start` fills around it.
    CaptureSheet::background.setSource(cr);
    cairo_paint(cr);
    bool filled = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!filled) {
        cairo_surface_destroy(view);
        return std::nullopt;
    }
    return NativeChromeCapture::adopt(view, size);
}

bool SheetInProgress::holds(std::size_t index, const NativeChromeCapture::Image& picture) const
{
    if (index >= m_places.size() || !picture.surface)
        return false;
    const Pixels& pixels = m_places[index];
    int stride = cairo_image_surface_get_stride(m_surface.get());
    const unsigned char* start = cairo_image_surface_get_data(m_surface.get()) + std::ptrdiff_t(pixels.y) * stride + std::ptrdiff_t(pixels.x) * 4;
    // Identity is the pixel address and size: only a picture drawn through this place's view
    // starts at this byte, which is how `finishSheet` decides between captioning this bitmap and
    // redrawing from the pictures.
    return cairo_image_surface_get_data(picture.surface.get()) == start && cairo_image_surface_get_width(picture.surface.get()) == pixels.width
        && cairo_image_surface_get_height(picture.surface.get()) == pixels.height;
}

std::optional<NativeChromeCapture::Image> SheetInProgress::finish(const std::vector<std::string>& captions)
{
    // This blocks the main thread until the fill is done; a failed fill yields nothing, and the
    // caller then builds the sheet from the pictures.
    if (!m_background.get())
        return std::nullopt;
    // The captions go onto this same surface at the sheet's scale, placed by the geometry `start`
    // computed.
    auto sheet = NativeChromeCapture::renderInto(NativeChromeCapture::Image { m_surface, m_geometry.sheet }, m_scale,
        [&](cairo_t* cr) { drawCaptureSheetCaptions(cr, m_geometry, captions); });
    if (!sheet)
        return std::nullopt;
    return std::move(*sheet);
}

}
