/*
 * Lays a row of pane pictures out on one opaque sheet and draws it into a new image.
 * `captureSheetGeometry` decides every position from the picture sizes alone, and `captureSheet`
 * feeds it those sizes in the same order as the pictures, so index i of the geometry belongs to
 * picture i. The render callback fills the background first, then the pictures, then the captions,
 * so each caption is drawn over the sheet colour.
 */
#include "chrome/composition/CaptureSheet.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Text.h"

#include <cairo.h>

#include <algorithm>

namespace lumora {

CaptureSheetGeometry captureSheetGeometry(const std::vector<Size>& pictures)
{
    using namespace CaptureSheet;
    // Example: pictures 100×200 and 50×300 give a width of 24+124+74 = 222 and a height of
    // 48+24+300 = 372. The first picture goes at (24, 148) and the second at (148, 48), touching
    // the band. No pictures give a bare 24×72 sheet.
    CaptureSheetGeometry geometry;
    double width = margin;
    double tallest = 0;
    for (const Size& picture : pictures) {
        width += picture.width + margin;
        tallest = std::max(tallest, picture.height);
    }
    geometry.sheet = { width, captionBand + margin + tallest };
    double x = margin;
    for (const Size& picture : pictures) {
        geometry.pictures.push_back({ x, geometry.sheet.height - margin - picture.height, picture.width, picture.height });
        geometry.captions.push_back({ x, captionTop, picture.width, captionHeight });
        x += picture.width + margin;
    }
    return geometry;
}

namespace {

// The picture over `rect`, its pixels as they are when the sheet has the picture's density: no
// edge padding, so that Cairo copies the pixels instead of sampling each one (a board sheet is
// tens of megapixels).
void placePicture(cairo_t* cr, const NativeChromeCapture::Image& picture, const Rect& rect)
{
    // A missing surface, a failed one or one that is not an image surface leaves its rectangle
    // showing the background.
    cairo_surface_t* surface = picture.surface.get();
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    double deviceX = 1, deviceY = 1;
    cairo_surface_get_device_scale(surface, &deviceX, &deviceY);
    // The picture's size in points is its pixel size divided by its device scale, so the scale
    // below is 1 when the sheet has the picture's density.
    double width = cairo_image_surface_get_width(surface) / deviceX;
    double height = cairo_image_surface_get_height(surface) / deviceY;
    if (!(width > 0) || !(height > 0) || !(rect.width > 0) || !(rect.height > 0))
        return;
    CairoGuard guard(cr);
    cairo_translate(cr, rect.x, rect.y);
    cairo_scale(cr, rect.width / width, rect.height / height);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
}

}

Expected<NativeChromeCapture::Image, NativeChromeCapture::Failure> captureSheet(const std::vector<NativeChromeCapture::Image>& pictures,
    const std::vector<std::string>& captions, double scale)
{
    std::vector<Size> sizes;
    for (const auto& picture : pictures)
        sizes.push_back(picture.size);
    CaptureSheetGeometry geometry = captureSheetGeometry(sizes);
    return NativeChromeCapture::render(geometry.sheet, scale, [&](cairo_t* cr) {
        fillRect(cr, { 0, 0, geometry.sheet.width, geometry.sheet.height }, CaptureSheet::background);
        for (std::size_t i = 0; i < pictures.size(); ++i)
            placePicture(cr, pictures[i], geometry.pictures[i]);
        drawCaptureSheetCaptions(cr, geometry, captions);
    });
}

void drawCaptureSheetCaptions(cairo_t* cr, const CaptureSheetGeometry& geometry, const std::vector<std::string>& captions)
{
    for (std::size_t i = 0; i < geometry.captions.size(); ++i) {
        const Rect& box = geometry.captions[i];
        // A zero-width picture gets no caption, since there is no width to wrap the text to.
        if (!(box.width > 0))
            continue;
        CairoGuard guard(cr);
        cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        // The clip keeps wrapped text that runs past 40 points from spilling onto the picture
        // below.
        cairo_clip(cr);
        Text caption(i < captions.size() ? captions[i] : std::string(CaptureSheet::missingCaption),
            Font::system(CaptureSheet::captionPoints, FontWeight::Semibold));
        CaptureSheet::captionInk.setSource(cr);
        caption.drawWrapped(cr, box.origin(), box.width);
    }
}

}
