#include "chrome/composition/CaptureSheet.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Text.h"

#include <cairo.h>

#include <algorithm>

namespace lumora {

CaptureSheetGeometry captureSheetGeometry(const std::vector<Size>& pictures)
{
    using namespace CaptureSheet;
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

Expected<NativeChromeCapture::Image, NativeChromeCapture::Failure> captureSheet(const std::vector<NativeChromeCapture::Image>& pictures,
    const std::vector<std::string>& captions, double scale)
{
    std::vector<Size> sizes;
    for (const auto& picture : pictures)
        sizes.push_back(picture.size);
    CaptureSheetGeometry geometry = captureSheetGeometry(sizes);
    return NativeChromeCapture::render(geometry.sheet, scale, [&](cairo_t* cr) {
        fillRect(cr, { 0, 0, geometry.sheet.width, geometry.sheet.height }, CaptureSheet::background);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            NativeChromeCapture::drawImage(cr, pictures[i], geometry.pictures[i]);
            const Rect& box = geometry.captions[i];
            if (!(box.width > 0))
                continue;
            CairoGuard guard(cr);
            cairo_rectangle(cr, box.x, box.y, box.width, box.height);
            cairo_clip(cr);
            Text caption(i < captions.size() ? captions[i] : std::string(CaptureSheet::missingCaption),
                Font::system(CaptureSheet::captionPoints, FontWeight::Semibold));
            CaptureSheet::captionInk.setSource(cr);
            caption.drawWrapped(cr, box.origin(), box.width);
        }
    });
}

}
