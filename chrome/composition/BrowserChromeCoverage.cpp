// What the measured shapes of a pane already show: whether measured navigation glyphs exist,
// whether a bar without shapes of its own is shown by the shapes of other bars (its bar view then
// stays clear), and the thin gap an Android status bar leaves above the measured tab strip or
// toolbar, which the status bar's fill closes.

#include "chrome/composition/BrowserChromeView.h"

#include <algorithm>

namespace lumora {

namespace {

// A gap above the measured strip this high or lower is closed; a wider one is a real gap.
constexpr double kLargestSeam = 8;

// Every artwork shape of the pane's bars, in bar order and within each bar in list order.
std::vector<JSON> artworkShapes(const ResolvedPane& resolved)
{
    std::vector<JSON> shapes;
    for (const ChromeBar& bar : resolved.bars()) {
        const auto& own = bar.spec["artwork"]["shapes"].array();
        shapes.insert(shapes.end(), own.begin(), own.end());
    }
    return shapes;
}

bool hasId(const JSON& shape, std::initializer_list<std::string_view> ids)
{
    if (!shape["id"].isString())
        return false;
    return std::find(ids.begin(), ids.end(), shape["id"].string()) != ids.end();
}

bool hasGlyph(const JSON& shape, std::initializer_list<std::string_view> names)
{
    for (const JSON& glyph : shape["glyphs"].array()) {
        if (glyph.isString() && std::find(names.begin(), names.end(), glyph.string()) != names.end())
            return true;
    }
    return false;
}

template<typename Test>
bool anyShape(const std::vector<JSON>& shapes, Test test)
{
    return std::any_of(shapes.begin(), shapes.end(), test);
}

bool isOneOf(const std::string& text, std::initializer_list<std::string_view> values)
{
    return std::find(values.begin(), values.end(), text) != values.end();
}

}

bool BrowserChromeView::hasNavigationGlyphPaint() const
{
    return anyShape(artworkShapes(resolved), [](const JSON& shape) { return shape.object().contains("glyphPaint"); });
}

bool BrowserChromeView::isDrawnByArtwork(const ChromeBar& bar) const
{
    if (!bar.spec["artwork"]["shapes"].array().empty())
        return false;
    // The shapes the measured artwork draws: those of the displayed bars.
    std::vector<JSON> shapes = artworkShapes(displayResolved());
    const std::string& kind = bar.kind;
    if (hasAndroidCorners() && kind == "tabs")
        return anyShape(shapes, [](const JSON& shape) { return hasId(shape, { "browser-tabstrip" }); });
    if (hasAndroidCorners() && isOneOf(kind, { "address", "toolbar", "floating-bar" }))
        return anyShape(shapes, [](const JSON& shape) { return hasId(shape, { "browser-toolbar", "address" }); });
    if (pane.browserId.find("safari") != std::string::npos) {
        if (isOneOf(kind, { "address", "floating-address", "address-mini", "floating-mini" }))
            return anyShape(shapes, [](const JSON& shape) { return hasGlyph(shape, { "host", "url" }); });
        if (kind == "toolbar")
            return anyShape(shapes, [](const JSON& shape) { return hasGlyph(shape, { "tabs" }); });
    }
    return false;
}

std::optional<BrowserChromeView::StatusSeam> BrowserChromeView::statusSeam() const
{
    if (nativePaintReplay || !hasAndroidCorners())
        return std::nullopt;
    std::vector<ChromeBar> bars = resolved.bars();
    auto status = std::find_if(bars.begin(), bars.end(), [](const ChromeBar& bar) { return bar.kind == "status"; });
    if (status == bars.end())
        return std::nullopt;

    std::optional<double> top;
    for (const JSON& shape : artworkShapes(resolved)) {
        if (!hasId(shape, { "browser-tabstrip", "browser-toolbar" }))
            continue;
        const JSON& edge = shape["rect"][1];
        double shapeTop = edge.isNumber() ? edge.number() : 0;
        top = top ? std::min(*top, shapeTop) : shapeTop;
    }
    if (!top)
        return std::nullopt;
    double bottom = status->y + status->height;
    if (!(*top > bottom) || !(*top - bottom <= kLargestSeam))
        return std::nullopt;
    return StatusSeam { *status, Rect { resolved.current().x, bottom, barWidth(*status), *top - bottom } };
}

}
