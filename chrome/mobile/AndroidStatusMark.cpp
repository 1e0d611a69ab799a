#include "chrome/mobile/AndroidStatusMark.h"

namespace lumora {

const std::vector<std::string_view>& AndroidStatusMark::names()
{
    static const std::vector<std::string_view> all = { "wifi", "signal", "battery" };
    return all;
}

Path AndroidStatusMark::path(const Rect& rect) const
{
    Path p;
    if (name == "wifi") {
        // A fan from the bottom point; its ends reach slightly beyond the box and stay there.
        p.moveTo({ 12, 21 });
        p.addArc({ 12, 21 }, 20, 225, 315);
        p.close();
    } else if (name == "signal") {
        p.addPolygon({ { 1, 22 }, { 22, 1 }, { 22, 22 } });
    } else if (name == "battery") {
        p.addRect({ 8, 0, 8, 3 });
        p.addRect({ 3, 3, 18, 21 });
    } else {
        return {};
    }
    return p.transformed(rect.width / 24, rect.height / 24, rect.x, rect.y);
}

}
