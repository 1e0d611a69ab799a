#pragma once

// A sheet while its panes are being taken. A board's sheet is tens of megapixels; made at the end
// from the pane pictures, it cost a bitmap of its own, a fill and a copy of every picture on the
// main thread after the last pane. Here the bitmap is made as the capture starts and the sheet's
// background drawn around the pictures' places on a worker meanwhile; each pane's picture is
// drawn straight into its place, over the background, by the worker that puts the picture
// together, and the captions go in once every pane is in. The result is the sheet `captureSheet`
// draws.
//
// Made and finished on the main thread; `place` runs on the workers.

#include "chrome/composition/CaptureSheet.h"
#include "chrome/composition/NativeChromeCapture.h"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

class SheetInProgress : public std::enable_shared_from_this<SheetInProgress> {
public:
    // The sheet for pictures of `sizes` (points) at `scale`, its background on its way; nothing
    // when a place does not fall on whole pixels (a scale fitted to a very large sheet) or the
    // bitmap cannot be made.
    static std::shared_ptr<SheetInProgress> start(const std::vector<Size>& sizes, double scale);

    // A surface over the place of picture `index`, filled with the background, to draw a picture
    // of `size` points into at the sheet's scale; nothing when such a picture would not fill the
    // place exactly or the background could not be drawn. Waits for the background.
    std::optional<NativeChromeCapture::Image> place(std::size_t index, Size size) const;
    // Whether `picture` is the place `index` gave.
    bool holds(std::size_t index, const NativeChromeCapture::Image& picture) const;
    // The sheet with the captions drawn, once the background around the places is in (this waits
    // for it); nothing when it could not be drawn.
    std::optional<NativeChromeCapture::Image> finish(const std::vector<std::string>& captions);

    struct Private { };
    SheetInProgress(Private, CaptureSheetGeometry geometry, double scale, std::shared_ptr<cairo_surface_t> surface);

private:
    struct Pixels {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    CaptureSheetGeometry m_geometry;
    double m_scale;
    std::shared_ptr<cairo_surface_t> m_surface;
    std::vector<Pixels> m_places;
    std::shared_future<bool> m_background;
};

}
