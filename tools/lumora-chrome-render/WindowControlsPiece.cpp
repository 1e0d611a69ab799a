// Piece "window-controls": the controls of a "window" body, centred on the middle of the
// catalogue's "rect" when it has four numbers; otherwise 30 from the left, at the height of the
// middle of the first browser bar's "address" artwork shape, or of that bar itself. The bar is
// the first that is none of "status", "home-indicator" and "tabs"; without one nothing is drawn.

#include "chrome/IPadWindowControls.h"
#include "tools/lumora-chrome-render/PanePieces.h"

#include <algorithm>
#include <optional>

namespace lumora::render {

namespace {

constexpr double kDefaultCentreX = 30;

std::optional<ChromeBar> anchorBar(const ResolvedPane& resolved)
{
    for (const ChromeBar& bar : resolved.bars()) {
        if (bar.kind != "status" && bar.kind != "home-indicator" && bar.kind != "tabs")
            return bar;
    }
    return std::nullopt;
}

}

std::string drawWindowControlsPiece(PieceContext& context)
{
    const ResolvedPane& resolved = context.scene.resolved;
    if (resolved.body().style != "window")
        return {};
    auto anchor = anchorBar(resolved);
    if (!anchor)
        return {};

    const JSON& controls = resolved.raw["body"]["windowControls"];
    const JSON& rect = controls["rect"];
    Point centre;
    if (rect.isArray() && rect.array().size() == 4) {
        centre = { rect[0].number() + rect[2].number() / 2, rect[1].number() + rect[3].number() / 2 };
    } else {
        const auto& shapes = anchor->spec["artwork"]["shapes"].array();
        auto address = std::find_if(shapes.begin(), shapes.end(), [](const JSON& shape) {
            return shape["id"].isString() && shape["id"].string() == "address";
        });
        double y = anchor->y + anchor->height / 2;
        if (address != shapes.end()) {
            const JSON& shapeRect = (*address)["rect"];
            y = shapeRect[1].number() + shapeRect[3].number() / 2;
        }
        centre = { kDefaultCentreX, y };
    }
    IPadWindowControls { controls }.draw(context.draw, centre);
    return "IPadWindowControls";
}

}
