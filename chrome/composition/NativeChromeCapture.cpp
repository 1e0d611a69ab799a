/*
 * Builds the raster images that chrome captures are composed from, all on cairo image surfaces
 * wrapped in Image, which pairs a shared surface with its size in points. render makes a cleared
 * ARGB32 surface at size times scale and runs a drawing callback on it. The other renderers and
 * composeUnderlay pass callbacks built on drawRegion, which maps any point rectangle of an image
 * onto a destination. sampleGlassUnderlays reads pixels directly to give each glass shape one
 * average colour. The status-bar functions copy, saturate, blur and tint a Safari page's opaque
 * status-bar bands.
 */
#include "chrome/composition/NativeChromeCapture.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/ImageFilters.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lumora::NativeChromeCapture {

namespace {

// pixelLength refuses any side above this many pixels.
constexpr double kLargestSide = 32767;

// An image surface with pixels, in one of the two formats the routines read.
bool usable(cairo_surface_t* surface)
{
    // A null, failed or non-image surface is turned away before the image-surface getters are
    // asked for its format and size.
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    cairo_format_t format = cairo_image_surface_get_format(surface);
    return (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) && cairo_image_surface_get_width(surface) > 0
        && cairo_image_surface_get_height(surface) > 0;
}

bool positive(const Rect& r)
{
    // Rejects NaN and infinities as well as empty sizes, since either would poison the pattern
    // matrix built from these values.
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) && r.width > 0
        && r.height > 0;
}

// Draws the part `source` of `image` (in the image's points) stretched over `dest`.
void drawRegion(cairo_t* cr, const Image& image, const Rect& source, const Rect& dest, cairo_filter_t filter)
{
    cairo_surface_t* surface = image.surface.get();
    if (!usable(surface) || !positive(source) || !positive(dest) || !(image.size.width > 0) || !(image.size.height > 0))
        return;
    // Source patterns measure the surface in its own units: pixels over its device scale.
    double deviceX = 1, deviceY = 1;
    cairo_surface_get_device_scale(surface, &deviceX, &deviceY);
    // Converts the image's points to the surface's own units. Example: a 200-pixel-wide surface at
    // device scale 1 holding a 100-point image gives 2 units per point.
    double unitsX = cairo_image_surface_get_width(surface) / deviceX / image.size.width;
    double unitsY = cairo_image_surface_get_height(surface) / deviceY / image.size.height;
    double sx = source.width / dest.width, sy = source.height / dest.height;
    cairo_matrix_t matrix;
    // The matrix maps user space to pattern space. Example: source {0,0,100,50} drawn onto dest
    // {10,0,50,25} at 2 units per point gives sx 2, so x maps to 4x − 40. That takes x 10 to 0 and
    // x 60 to 200, the surface's right edge.
    cairo_matrix_init(&matrix, sx * unitsX, 0, 0, sy * unitsY, (source.x - dest.x * sx) * unitsX, (source.y - dest.y * sy) * unitsY);
    CairoGuard guard(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_filter(pattern, filter);
    // Pad, so that a filtered edge does not fade into the transparent outside.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    // Once set as the source, the pattern is referenced by the context, so it can be released
    // before the fill.
    cairo_pattern_destroy(pattern);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_rectangle(cr, dest.x, dest.y, dest.width, dest.height);
    cairo_fill(cr);
}

// The ARGB32 pixel at (x, y) as an unpremultiplied colour with its opacity.
Color pixelColor(cairo_surface_t* surface, int x, int y)
{
    const std::uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Rows are found through the stride, which can exceed four bytes per pixel. Each pixel is one
    // native-endian 32-bit word with alpha in the top byte.
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride)[x];
    double a = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24 ? 255 : double(p >> 24);
    if (a <= 0)
        return Color::clear();
    // Dividing by alpha undoes premultiplication, and the cap keeps each channel within 1.
    // Example: alpha 128 with stored red 64 gives red 0.5.
    auto channel = [&](int shift) { return std::min(double((p >> shift) & 0xFF) / a, 1.0); };
    return { channel(16), channel(8), channel(0), a / 255 };
}

// An index from a position in pixels, clamped to 0…count − 1; nothing when not finite.
std::optional<int> pixelIndex(double position, int count)
{
    if (!std::isfinite(position))
        return std::nullopt;
    // Positions before the first pixel or past the last read the edge pixel, so a sample point
    // just outside an image still gets a colour.
    return int(std::clamp(position, 0.0, double(count - 1)));
}

void fill(cairo_t* cr, const Rect& rect, const Color& color)
{
    // Skips empty or non-finite rectangles, so a zero-height band in composeUnderlay draws
    // nothing.
    if (positive(rect))
        fillRect(cr, rect, color);
}

bool keyboardOpen(const ResolvedPane& resolved)
{
    const JSON& open = resolved.keyboard()["open"];
    return open.isBool() && open.boolean();
}

}

int Image::pixelWidth() const
{
    return surface ? cairo_image_surface_get_width(surface.get()) : 0;
}

int Image::pixelHeight() const
{
    return surface ? cairo_image_surface_get_height(surface.get()) : 0;
}

std::optional<double> Image::scale() const
{
    // Pixels per point horizontally. A missing surface gives 0, and a zero point width gives
    // infinity or NaN; all three return nothing.
    double value = double(pixelWidth()) / size.width;
    if (!std::isfinite(value) || !(value > 0))
        return std::nullopt;
    return value;
}

std::optional<Image> adopt(cairo_surface_t* surface, Size size)
{
    if (!surface)
        return std::nullopt;
    // Ownership is taken before the usability check, so a surface that is refused is still
    // destroyed when owned goes out of scope.
    std::shared_ptr<cairo_surface_t> owned(surface, cairo_surface_destroy);
    if (!usable(surface))
        return std::nullopt;
    return Image { std::move(owned), size };
}

std::optional<int> pixelLength(double length, double scale)
{
    // Rounds to whole pixels: 100.4 points at scale 2 gives 200.8, which rounds to 201. NaN,
    // results under one pixel and results above kLargestSide give nothing.
    double value = std::round(length * scale);
    if (!std::isfinite(value) || value < 1 || value > kLargestSide)
        return std::nullopt;
    return int(value);
}

// MARK: Renderers

Expected<Image, Failure> render(Size size, double scale, const std::function<void(cairo_t*)>& draw)
{
    auto width = pixelLength(size.width, scale);
    auto height = pixelLength(size.height, scale);
    if (!width || !height)
        return Unexpected(Failure::NoImage);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, *width, *height);
    auto image = adopt(surface, size);
    if (!image)
        return Unexpected(Failure::NoImage);
    // A new image surface is cleared already.
    return renderInto(std::move(*image), scale, draw);
}

Expected<Image, Failure> renderInto(Image image, double scale, const std::function<void(cairo_t*)>& draw)
{
    cairo_surface_t* surface = image.surface.get();
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    if (draw)
        draw(cr);
    // The status must be read before the context is destroyed. A cairo error anywhere in the
    // callback fails the whole render.
    bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Flushing completes pending drawing, so the pixel data can be read directly afterwards, as
    // the sampler and the strip copies do.
    cairo_surface_flush(surface);
    if (!drawn)
        return Unexpected(Failure::NoImage);
    return image;
}

Expected<Image, Failure> renderImage(const Image& image, Size in, Size size, double scale)
{
    return render(size, scale, [&](cairo_t* cr) {
        // The whole image is stretched into the top-left `in` rectangle of a `size` canvas, and
        // the rest of the canvas stays transparent.
        drawRegion(cr, image, { 0, 0, image.size.width, image.size.height }, { 0, 0, in.width, in.height }, CAIRO_FILTER_GOOD);
    });
}

Expected<Image, Failure> renderPlaced(const Image& image, const Rect& rect, Size size, double scale)
{
    return render(size, scale, [&](cairo_t* cr) { drawImage(cr, image, rect); });
}

Expected<Image, Failure> renderUnderlay(const Image& underlay, const ResolvedPane& resolved, Size size, double scale, const Rect& rect)
{
    return render(size, scale, [&](cairo_t* cr) { drawChromeUnderlay(cr, underlay, resolved, rect); });
}

void drawImage(cairo_t* cr, const Image& image, const Rect& rect)
{
    drawRegion(cr, image, { 0, 0, image.size.width, image.size.height }, rect, CAIRO_FILTER_NEAREST);
}

void drawChromeUnderlay(cairo_t* cr, const Image& underlay, const ResolvedPane& resolved, const Rect& rect)
{
    Dimensions screen = resolved.screen();
    // Bands above and below rect, across the full screen width. The lower band's height clamps to
    // zero when rect reaches the screen's bottom, and the loop below skips bands without height.
    std::vector<Rect> regions {
        { 0, 0, screen.w, rect.y },
        { 0, rect.y + rect.height, screen.w, std::max(0.0, screen.h - rect.y - rect.height) },
    };
    for (const ChromeBar& bar : resolved.bars()) {
        if (bar.edge == "top" && bar.overlay && bar.kind == "status")
            regions.push_back({ rect.x, bar.y, rect.width, bar.height });
    }
    // The underlay covers the screen: each region takes the same region of it.
    Image sized { underlay.surface, { screen.w, screen.h } };
    for (const Rect& region : regions) {
        if (region.height > 0)
            drawRegion(cr, sized, region, region, CAIRO_FILTER_NEAREST);
    }
}

// MARK: Glass sampler

std::map<std::string, Color> sampleGlassUnderlays(const Image& page, const ResolvedPane& resolved,
    const std::optional<Color>& columnEdgeColor, const std::optional<Color>& topEdgeColor, const std::optional<Image>& underlay)
{
    std::map<std::string, Color> colours;
    cairo_surface_t* pageSurface = page.surface.get();
    if (!usable(pageSurface))
        return colours;
    cairo_surface_flush(pageSurface);
    // An underlay that is missing or unusable counts as absent, which also allows the top-edge
    // shortcut below.
    cairo_surface_t* underlaySurface = underlay && usable(underlay->surface.get()) ? underlay->surface.get() : nullptr;
    if (underlaySurface)
        cairo_surface_flush(underlaySurface);
    int pageWidth = cairo_image_surface_get_width(pageSurface), pageHeight = cairo_image_surface_get_height(pageSurface);
    Viewport viewport = resolved.current();
    Dimensions screen = resolved.screen();
    std::vector<ChromeBar> bars = resolved.bars();
    bool keyboardUp = keyboardOpen(resolved);
    const JSON& column = resolved.cutout()["column"];
    const std::string& columnEdge = column["edge"].string();
    double columnWidth = column["width"].number();

    for (const ChromeBar& shapeBar : bars) {
        const JSON& shapes = shapeBar.spec["artwork"]["shapes"];
        if (!shapes.isArray())
            continue;
        for (const JSON& shape : shapes.array()) {
            const JSON& role = shape["role"];
            // A shape with no role counts as glass, and a shape with any other role is skipped.
            if (!(role.isNull() || (role.isString() && role.string() == "glass")))
                continue;
            const JSON& rect = shape["rect"];
            if (!rect.isArray() || rect.array().size() != 4)
                continue;
            double x = rect[0].number(), y = rect[1].number(), w = rect[2].number(), h = rect[3].number();
            double cx = x + w * 0.5, cy = y + h * 0.5;
            const std::string& id = shape["id"].string();

            bool inOpaqueTopBar = std::any_of(bars.begin(), bars.end(), [&](const ChromeBar& bar) {
                return bar.edge == "top" && !bar.overlay && bar.y <= cy && cy < bar.y + bar.height;
            });
            // Without an underlay, a shape centred in an opaque top bar above the viewport takes
            // the given top-edge colour instead of being sampled, but only while the keyboard is
            // closed.
            if (!underlaySurface && inOpaqueTopBar && !keyboardUp && topEdgeColor && cy < viewport.y) {
                colours[id] = *topEdgeColor;
                continue;
            }
            // The column is columnWidth points at the left or right screen edge. A shape centred
            // there but outside the viewport's horizontal span takes the column-edge colour.
            bool inColumn = (columnEdge == "left" && 0 <= cx && cx <= columnWidth)
                || (columnEdge == "right" && screen.w - columnWidth <= cx && cx <= screen.w);
            if (inColumn && (cx < viewport.x || cx > viewport.x + viewport.w) && columnEdgeColor) {
                colours[id] = *columnEdgeColor;
                continue;
            }

            double red = 0, green = 0, blue = 0;
            int counted = 0;
            // Otherwise the colour is the mean of a 9 × 5 grid sampled at cell centres. Example:
            // for w 90 the columns fall at x + 5, x + 15, … x + 85.
            for (int t = 0; t < 5; ++t) {
                for (int j = 0; j < 9; ++j) {
                    double px = x + w * (j + 0.5) / 9, py = y + h * (t + 0.5) / 5;
                    std::optional<Color> sample;
                    // Screen points map into the page through the viewport: viewport.x lands on
                    // column 0 and viewport.x + viewport.w on pageWidth, which is clamped to the
                    // last column. A zero viewport size gives a non-finite position and no page
                    // sample.
                    auto column = pixelIndex(std::round((px - viewport.x) / viewport.w * pageWidth), pageWidth);
                    auto row = pixelIndex(std::round((py - viewport.y) / viewport.h * pageHeight), pageHeight);
                    if (column && row)
                        sample = pixelColor(pageSurface, *column, *row);
                    if (underlaySurface) {
                        int width = cairo_image_surface_get_width(underlaySurface), height = cairo_image_surface_get_height(underlaySurface);
                        auto ux = pixelIndex(std::trunc(px / screen.w * width), width);
                        auto uy = pixelIndex(std::trunc(py / screen.h * height), height);
                        if (ux && uy) {
                            Color under = pixelColor(underlaySurface, *ux, *uy);
                            // An underlay pixel that is more than half opaque replaces the page
                            // sample; a fainter one leaves the page colour.
                            if (under.alpha > 0.5)
                                sample = under;
                        }
                    }
                    if (!sample)
                        continue;
                    red += sample->red;
                    green += sample->green;
                    blue += sample->blue;
                    ++counted;
                }
            }
            // Shapes that share an id overwrite one another and the last wins. One without samples
            // erases the colour an earlier shape set.
            if (counted == 0) {
                colours.erase(id);
                continue;
            }
            // The averages use unpremultiplied channels, so a translucent sample weighs as much as
            // an opaque one.
            colours[id] = Color::rgb(red / counted, green / counted, blue / counted);
        }
    }
    return colours;
}

// MARK: Underlay composition

Expected<Image, Failure> composeUnderlay(const Image& page, const ResolvedPane& resolved, const UnderlayStrips& strips,
    const Color& edgeColor, const Color& topEdgeColor, const Color& columnEdgeColor, double scale)
{
    Dimensions screen = resolved.screen();
    Viewport v = resolved.current();
    double bottomBand = std::max(0.0, screen.h - v.y - v.h);
    return render({ screen.w, screen.h }, scale, [&](cairo_t* cr) {
        // Layers, each drawn over the last: the screen in the column colour, the page in the
        // viewport, the top and bottom bands in their edge colours, the strip images over those
        // bands, then the fixed elements over the bottom band.
        fill(cr, { 0, 0, screen.w, screen.h }, columnEdgeColor);
        if (v.w > 0 && v.h > 0)
            drawImage(cr, page, { v.x, v.y, v.w, v.h });
        fill(cr, { v.x, 0, v.w, v.y }, topEdgeColor);
        fill(cr, { v.x, v.y + v.h, v.w, bottomBand }, edgeColor);
        // Each strip image is a viewport snapshot: its top rows fill the band above, its bottom
        // rows the band below.
        if (strips.above) {
            Rect target { v.x, v.y - strips.aboveHeight, v.w, strips.aboveHeight };
            if (positive(target))
                drawRegion(cr, { strips.above->surface, { v.w, v.h } }, { 0, 0, v.w, strips.aboveHeight }, target, CAIRO_FILTER_NEAREST);
        }
        if (strips.below) {
            Rect target { v.x, v.y + v.h, v.w, strips.belowHeight };
            if (positive(target)) {
                drawRegion(cr, { strips.below->surface, { v.w, v.h } }, { 0, v.h - strips.belowHeight, v.w, strips.belowHeight },
                    target, CAIRO_FILTER_NEAREST);
            }
        }
        for (const FixedElement& element : strips.fixed) {
            // Element x is relative to the viewport, and the width is cut at the viewport's right
            // edge. Example: x 280, w 50 in a 300-wide viewport fills only 20.
            double left = std::max(0.0, element.x);
            double width = std::min(element.w, v.w - left);
            if (width > 0)
                fill(cr, { v.x + left, screen.h - bottomBand, width, bottomBand }, element.background.value_or(edgeColor));
        }
    });
}

// MARK: Status-bar backdrop

namespace {

// The status bars of a Safari page that show the page beneath them, each with its strip of the
// page saturated and blurred, and the page's pixels per point.
struct StatusStrips {
    std::vector<std::pair<ChromeBar, Image>> blurred;
    // k is page pixels per screen point: the page's pixel width divided by the screen width.
    double k = 0;
};

// Nothing when there is nothing to do (another browser, no such bar, a page without pixels or a
// screen without width); fails when a strip cannot be made.
Expected<std::optional<StatusStrips>, Failure> statusStrips(const Image& page, const ResolvedPane& resolved)
{
    if (resolved.selection()["browser"].string().find("safari") == std::string::npos)
        return std::optional<StatusStrips> {};
    cairo_surface_t* surface = page.surface.get();
    if (!usable(surface))
        return std::optional<StatusStrips> {};
    std::vector<ChromeBar> bars;
    for (const ChromeBar& bar : resolved.bars()) {
        if (bar.kind == "status" && !bar.overlay && bar.height > 0)
            bars.push_back(bar);
    }
    if (bars.empty())
        return std::optional<StatusStrips> {};
    Dimensions screen = resolved.screen();
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    StatusStrips strips;
    strips.k = double(width) / screen.w;
    // A screen without width gives no pixel scale: nothing to place the strips by.
    if (!std::isfinite(strips.k) || !(strips.k > 0))
        return std::optional<StatusStrips> {};
    for (const ChromeBar& bar : bars) {
        // Bar edges in page pixel rows. Example: a bar at y 0 and 47 high, with k 3, spans rows 0
        // to 141.
        double top = std::round(bar.y * strips.k), bottom = std::round((bar.y + bar.height) * strips.k);
        if (!std::isfinite(top) || !std::isfinite(bottom))
            return Unexpected(Failure::NoImage);
        // Rows are clamped to the page, so a bar partly below it keeps its visible rows, while a
        // bar wholly outside fails the backdrop.
        int y0 = int(std::clamp(top, 0.0, double(height))), y1 = int(std::clamp(bottom, 0.0, double(height)));
        if (y1 <= y0)
            return Unexpected(Failure::NoImage);
        // The strip's size in points is the screen width by the bar's height, but its pixels are
        // the page's rows exactly.
        auto strip = adopt(uninitialisedSurface(CAIRO_FORMAT_ARGB32, width, y1 - y0), { screen.w, bar.height });
        if (!strip)
            return Unexpected(Failure::NoImage);
        // Pixel for pixel, whatever scale the page surface declares for itself.
        cairo_surface_t* target = strip->surface.get();
        copyRows(surface, y0, y1, target);
        // The blur radius in pixels scales with k, so the blur spans the same number of points at
        // any density.
        if (!saturate(target, kStatusBarSaturation) || !fastBlur(target, kStatusBarBlurPoints * strips.k))
            return Unexpected(Failure::NoImage);
        strips.blurred.emplace_back(bar, std::move(*strip));
    }
    return std::optional<StatusStrips>(std::move(strips));
}

// Each blurred strip in its bar's place, then the tint over it.
void drawStrips(cairo_t* cr, const StatusStrips& strips, const ResolvedPane& resolved, const Color& tint, bool dark)
{
    double width = resolved.screen().w;
    for (const auto& [bar, strip] : strips.blurred) {
        Rect place { 0, bar.y, width, bar.height };
        drawRegion(cr, strip, { 0, 0, strip.size.width, strip.size.height }, place, CAIRO_FILTER_GOOD);
        // The tint lies at 55 % opacity on dark and 60 % on light.
        fillRect(cr, place, tint.opacity(dark ? 0.55 : 0.6));
    }
}

// Draws the strips onto `surface`, a picture of the screen at k pixels per point.
bool paintStrips(cairo_surface_t* surface, const StatusStrips& strips, const ResolvedPane& resolved, const Color& tint, bool dark)
{
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, strips.k, strips.k);
    drawStrips(cr, strips, resolved, tint, dark);
    bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return drawn;
}

}

Expected<Image, Failure> statusBarBackdrop(const Image& page, const ResolvedPane& resolved, const Color& tint, bool dark)
{
    auto strips = statusStrips(page, resolved);
    if (!strips)
        return Unexpected(strips.error());
    // With no strips to draw, the page itself comes back, sharing its surface.
    if (!*strips)
        return page;
    cairo_surface_t* surface = page.surface.get();
    Dimensions screen = resolved.screen();
    double k = (*strips)->k;
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    // The page at its own pixel density is the render's first layer as it is: copied, not
    // drawn again.
    if (pixelLength(screen.w, k) == width && pixelLength(screen.h, k) == height) {
        auto copy = adopt(uninitialisedSurface(CAIRO_FORMAT_ARGB32, width, height), { screen.w, screen.h });
        if (!copy)
            return Unexpected(Failure::NoImage);
        cairo_surface_t* target = copy->surface.get();
        copyRows(surface, 0, height, target);
        if (!paintStrips(target, **strips, resolved, tint, dark))
            return Unexpected(Failure::NoImage);
        return std::move(*copy);
    }
    // Otherwise the page is redrawn to fill the screen at k pixels per point, with the strips on
    // top.
    return render({ screen.w, screen.h }, k, [&](cairo_t* cr) {
        drawRegion(cr, page, { 0, 0, page.size.width, page.size.height }, { 0, 0, screen.w, screen.h }, CAIRO_FILTER_GOOD);
        drawStrips(cr, **strips, resolved, tint, dark);
    });
}

Expected<void, Failure> paintStatusBarBackdrop(const Image& page, const ResolvedPane& resolved, const Color& tint, bool dark)
{
    auto strips = statusStrips(page, resolved);
    if (!strips)
        return Unexpected(strips.error());
    // Paints straight onto the page's own surface, so every Image sharing that surface sees the
    // strips. When there is nothing to paint, the surface is left as it was.
    if (*strips && !paintStrips(page.surface.get(), **strips, resolved, tint, dark))
        return Unexpected(Failure::NoImage);
    return {};
}

}
