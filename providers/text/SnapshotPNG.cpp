/*
 * Scales a Cairo image surface onto a new ARGB32 surface of the requested pixel size and encodes
 * that as a PNG. `data` is `bitmap` followed by `encode`, so the two halves can also run
 * separately.
 */
#include "providers/text/SnapshotPNG.h"

#include "chrome/kit/PNGFile.h"

#include <cairo.h>

#include <memory>

namespace lumora {

std::string_view SnapshotPNG::describe(Failure)
{
    return "The snapshot could not be made into a PNG image";
}

Expected<std::string, SnapshotPNG::Failure> SnapshotPNG::data(cairo_surface_t* image, int pixelWidth, int pixelHeight)
{
    auto scaled = bitmap(image, pixelWidth, pixelHeight);
    if (!scaled)
        return Unexpected(scaled.error());
    return encode(*scaled);
}

Expected<SnapshotPNG::Bitmap, SnapshotPNG::Failure> SnapshotPNG::bitmap(cairo_surface_t* image, int pixelWidth, int pixelHeight)
{
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return Unexpected(Failure::NoImage);
    if (!image || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE)
        return Unexpected(Failure::NoImage);
    int sourceWidth = cairo_image_surface_get_width(image);
    int sourceHeight = cairo_image_surface_get_height(image);
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return Unexpected(Failure::NoImage);
    double deviceScaleX = 1, deviceScaleY = 1;
    cairo_surface_get_device_scale(image, &deviceScaleX, &deviceScaleY);

    // The shared_ptr owns the new surface and destroys it with cairo_surface_destroy, including on
    // each early failure return below.
    Bitmap scaled(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight), cairo_surface_destroy);
    if (cairo_surface_status(scaled.get()) != CAIRO_STATUS_SUCCESS)
        return Unexpected(Failure::NoImage);

    cairo_t* cr = cairo_create(scaled.get());
    // The source's extent in its own user space is its pixel size over its device scale.
    double scaleX = pixelWidth / (sourceWidth / deviceScaleX);
    // For example, a 1200-pixel-high source with device scale 2 spans 600 units, so a 1200-pixel
    // target scales by 2 and source pixels map one to one.
    double scaleY = pixelHeight / (sourceHeight / deviceScaleY);
    cairo_scale(cr, scaleX, scaleY);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // Pixel for pixel (the usual case: the engine painted at the capture density) is a copy.
    bool copy = pixelWidth == sourceWidth && pixelHeight == sourceHeight;
    cairo_pattern_set_filter(pattern, copy ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BEST);
    // Pad, so that the edge pixels are not blended with the transparent outside when scaling up.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // SOURCE replaces the blank target's pixels instead of blending over them, so the snapshot's
    // alpha is kept as it is.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    // The status is read before the context is destroyed, and the failure is returned only
    // afterwards, so the context is never leaked.
    bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!drawn)
        return Unexpected(Failure::NoImage);
    // Flushed so that pending drawing reaches the pixel memory that `encode` reads.
    cairo_surface_flush(scaled.get());
    return scaled;
}

Expected<std::string, SnapshotPNG::Failure> SnapshotPNG::encode(const Bitmap& bitmap)
{
    auto png = encodePNG(bitmap.get(), PNGEncoding::Fast);
    // An empty PNG counts as a failure, just as an encoder error does.
    if (!png || png->empty())
        return Unexpected(Failure::NoImage);
    return std::move(*png);
}

}
