#pragma once

// The short texts a pane card shows about its pane: the status caption and its dot (is the page
// drawn by the real browser's engine?), the provenance note, the page readout, the orange
// viewport readout with its tooltip, the browser line under the device name and the screen size
// at the end of the status line.
//
// A pure function of the card's pane, its resolved pane, the resolved pane adapted to the live
// page, the page's last probe metrics and the current board's name; computed on every refresh of
// the card, keeping nothing. A saved screenshot (a pane with a capture path) reads its captions
// from the capture's fields instead of a live page. Page numbers may be missing, of another kind
// or not finite: such a value counts as missing and is never converted to an integer.

#include "core/base/JSON.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct PaneCaptions {
    static constexpr std::string_view loadingMetrics = "Loading page metrics…";
    static constexpr std::string_view savedScreenshot = "Saved QC screenshot";
    static constexpr std::string_view viewportDiffers = "The preview's layout viewport differs from the catalogue measurement.";
    static constexpr std::string_view toolbarCollapseHelp
        = "WebKitGTK cannot keep the expanded layout viewport while growing innerHeight and the visual viewport with the "
          "measured CSS viewport units. Toolbar-collapse parity is unsupported in this preview.";

    // Green dot when true, orange otherwise.
    bool engineIsReal = false;
    std::string engineCaption;
    std::string detailLine;
    std::string pageReadout;
    std::optional<std::string> viewportReadout;
    std::string viewportReadoutHelp;
    std::string browserLine;
    // The resolved screen's width and height, fractions dropped, joined by " × "; empty for a
    // screen whose size is no number.
    std::string screenSize;

    bool operator==(const PaneCaptions&) const = default;

    // `adapted` is the resolved pane adapted to what the live page declared (the resolved pane
    // itself where the runtime offers no adaptation); `boardName` the current board's name.
    static PaneCaptions make(const Pane& pane, const ResolvedPane& resolved, const ResolvedPane& adapted,
        const JSON& metrics, std::string_view boardName);

    // "first letter of every word in upper case": "compact" → "Compact", "bottom tabs" →
    // "Bottom Tabs"; the other letters stay as they are.
    static std::string capitalized(std::string_view text);
};

}
