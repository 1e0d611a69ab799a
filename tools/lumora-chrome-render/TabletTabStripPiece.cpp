// Piece "bars", the "tabs" bar of Safari with the iPad layout: TabletTabStrip with the pane's
// tab count (1 when absent, at most 12), the page title, the bar fill and the corner radius of
// the bar's "ui" "radius" (8 when absent, 0 when not a number), 8 in from each side of the box
// and inked to contrast with the fill.

#include "chrome/TabletTabStrip.h"
#include "tools/lumora-chrome-render/PanePieces.h"

#include <algorithm>

namespace lumora::render {

namespace {

constexpr std::int64_t kMostTabs = 12;
constexpr double kStripInset = 8;
constexpr double kDefaultRadius = 8;

}

std::string drawTabletTabStripPiece(PieceContext& context, const ChromeBar& bar, const Rect& box)
{
    const PaneScene& scene = context.scene;
    const JSON& radius = bar.spec["ui"]["radius"];
    TabletTabStrip strip {
        .count = std::clamp<std::int64_t>(scene.pane.tabCount.value_or(1), 1, kMostTabs),
        .title = scene.title,
        .fill = scene.fill,
        .radius = radius.exists() ? radius.number() : kDefaultRadius,
    };
    strip.draw(context.draw, box.insetBy(kStripInset, 0), contrastingInk(scene.fill));
    return "TabletTabStrip";
}

}
