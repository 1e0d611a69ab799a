/*
 * Converts web view snapshots into Cairo ARGB32 image surfaces and surfaces back into GDK
 * textures. snapshotAt asks WebKit for a texture of a region. surfaceFromTexture downloads that
 * texture into a surface of the texture's size and, only when the target size differs, repaints it
 * scaled into a second surface. The result carries `scale` as its device scale. Both public
 * snapshot functions go through snapshotAt and differ only in whether the scale is given or worked
 * out from the texture's width.
 */
#include "web/ViewSnapshot.h"

#include "web/GRef.h"

#include <cmath>
#include <optional>

namespace lumora {

namespace {

// Cairo's largest image side.
constexpr double largestSide = 32767;

// Takes ownership of a newly created surface. A surface in an error state is destroyed and
// returned as null, so callers only need to test for null.
SurfaceRef adopt(cairo_surface_t* surface)
{
    if (!surface)
        return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return SurfaceRef(surface, cairo_surface_destroy);
}

// Rounds a length to whole pixels and accepts 1 to 32767; NaN, infinity, zero and negatives fail.
// For example 799.6 gives 800, while 0.4 rounds to 0 and gives nothing.
std::optional<int> side(double length)
{
    double rounded = std::round(length);
    if (!std::isfinite(rounded) || rounded < 1 || rounded > largestSide)
        return std::nullopt;
    return static_cast<int>(rounded);
}

}

GdkTexture* textureFromSurface(cairo_surface_t* surface)
{
    // Only ARGB32 image surfaces are taken, the pixel layout GDK_MEMORY_DEFAULT reads.
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    // Flushes pending drawing so the data read below is current.
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    if (width <= 0 || height <= 0)
        return nullptr;
    // The texture keeps its own copy: the surface may change or go afterwards.
    GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), gsize(stride) * gsize(height));
    // Rows lie `stride` bytes apart, which can exceed width × 4, so the stride is passed along
    // with the bytes.
    GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, gsize(stride));
    g_bytes_unref(bytes);
    return texture;
}

SurfaceRef surfaceFromTexture(GdkTexture* texture, double width, double scale)
{
    if (!texture || !std::isfinite(scale) || !(scale > 0))
        return nullptr;
    int sourceWidth = gdk_texture_get_width(texture);
    int sourceHeight = gdk_texture_get_height(texture);
    auto targetWidth = side(width * scale);
    if (sourceWidth <= 0 || sourceHeight <= 0 || !targetWidth)
        return nullptr;
    // The height follows the source's proportions. A 1600×1000 texture at width 400 and scale 2
    // gives 800 pixels across and 1000 × 800 / 1600 = 500 down.
    auto targetHeight = side(double(sourceHeight) * *targetWidth / sourceWidth);
    if (!targetHeight)
        return nullptr;

    // GDK's default memory format is Cairo's ARGB32: premultiplied, native-endian 32-bit pixels.
    SurfaceRef source = adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sourceWidth, sourceHeight));
    if (!source)
        return nullptr;
    // Flushing before writing into the data directly, and marking it dirty after, keeps Cairo's
    // view of the pixels in step.
    cairo_surface_flush(source.get());
    gdk_texture_download(texture, cairo_image_surface_get_data(source.get()),
        static_cast<gsize>(cairo_image_surface_get_stride(source.get())));
    cairo_surface_mark_dirty(source.get());

    // When the sizes already match, the downloaded surface itself is the result and nothing is
    // resampled.
    SurfaceRef result = source;
    if (*targetWidth != sourceWidth || *targetHeight != sourceHeight) {
        result = adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, *targetWidth, *targetHeight));
        if (!result)
            return nullptr;
        cairo_t* cr = cairo_create(result.get());
        // Each axis gets its own factor, so the whole source lands exactly on the target
        // rectangle.
        cairo_scale(cr, double(*targetWidth) / sourceWidth, double(*targetHeight) / sourceHeight);
        cairo_set_source_surface(cr, source.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        // Pad, so that the edge pixels are not blended with the transparent outside.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        // With SOURCE, the target pixels take the sampled values instead of being composited over
        // the new surface's contents.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        if (!drawn)
            return nullptr;
        cairo_surface_flush(result.get());
    }
    // The device scale makes drawing in points cover `width` points: 800 pixels at scale 2 draw
    // 400 points wide.
    cairo_surface_set_device_scale(result.get(), scale, scale);
    return result;
}

namespace {

// No `scale`: the texture's own density.
void snapshotAt(WebKitWebView* view, WebKitSnapshotRegion region, double width, std::optional<double> scale,
    std::function<void(ViewSnapshotResult)> done)
{
    // Holds a reference to the view and the requested size until the engine answers.
    struct Request {
        GRef<WebKitWebView> view;
        double width;
        std::optional<double> scale;
        std::function<void(ViewSnapshotResult)> done;
    };
    auto* request = new Request { GRef<WebKitWebView>(view), width, scale, std::move(done) };
    webkit_web_view_get_snapshot(view, region, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // The request and its view reference are released when the callback returns, on every
            // path.
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            GError* error = nullptr;
            auto texture = GRef<GdkTexture>::adopt(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error));
            if (error) {
                std::string message = error->message ? error->message : "";
                g_error_free(error);
                request->done(Unexpected(ViewSnapshotError { message.empty() ? "The snapshot failed" : message }));
                return;
            }
            if (!texture) {
                // Neither an image nor an error: the failure carries an empty message.
                request->done(Unexpected(ViewSnapshotError {}));
                return;
            }
            // Without a given scale, it is the texture's pixels over `width`. A 1600-pixel texture
            // at width 800 gives scale 2, the target is side(800 × 2) = 1600, and no rescale
            // happens.
            double scale = request->scale ? *request->scale : gdk_texture_get_width(texture.get()) / request->width;
            SurfaceRef surface = surfaceFromTexture(texture.get(), request->width, scale);
            if (!surface) {
                request->done(Unexpected(ViewSnapshotError { "The snapshot could not be made into an image" }));
                return;
            }
            request->done(std::move(surface));
        },
        request);
}

}

void snapshotSurface(WebKitWebView* view, WebKitSnapshotRegion region, double width, double scale,
    std::function<void(ViewSnapshotResult)> done)
{
    // A fixed scale: the surface is resampled to round(width × scale) pixels across.
    snapshotAt(view, region, width, scale, std::move(done));
}

void snapshotSurfaceAsPainted(WebKitWebView* view, WebKitSnapshotRegion region, double width,
    std::function<void(ViewSnapshotResult)> done)
{
    // No scale: the texture's own density is kept.
    snapshotAt(view, region, width, std::nullopt, std::move(done));
}

}
