#include "tools/lumora-chrome-render/KeyboardReport.h"

#include "chrome/keyboards/GboardKeyboard.h"

#include <algorithm>
#include <cmath>

namespace lumora::render {

namespace {

// Six decimals are far below what a drawing can show, and keep 33.42 from printing as
// 33.419999999999995.
double rounded(double value)
{
    if (!std::isfinite(value))
        return value;
    return std::round(value * 1e6) / 1e6 + 0.0;
}

JSON rectJSON(const Rect& r)
{
    return JSON::array({ rounded(r.x), rounded(r.y), rounded(r.width), rounded(r.height) });
}

JSON insetsJSON(const KeyboardInsets& i)
{
    return JSON::array({ rounded(i.top), rounded(i.leading), rounded(i.bottom), rounded(i.trailing) });
}

}

JSON keyboardGeometryReport(const KeyboardView& view)
{
    KeyboardContent content = view.content();
    Rect drawFrame = view.keyboardDrawFrame();
    KeyboardInsets system = view.systemAreaInsets();
    JSON::Object members {
        { "frame", rectJSON(view.keyboardFrame()) },
        { "drawFrame", rectJSON(drawFrame) },
        { "content", JSON(keyboardContentName(content)) },
        { "keyAreaWidth", rounded(view.keyAreaWidth()) },
        { "columnInsets", insetsJSON(view.columnInsets()) },
        { "keyInsets", insetsJSON(view.keyInsets()) },
        { "systemAreaInsets", insetsJSON(system) },
    };
    if (content == KeyboardContent::IOS) {
        IOSKeyboardMetrics m = view.iosMetrics();
        members.insert(members.end(), {
            { "keyWidth", rounded(m.keyWidth) },
            { "keyHeight", rounded(m.keyHeight) },
            { "shiftKeyWidth", rounded(m.shiftKeyWidth) },
            { "wideKeyWidth", rounded(m.wideKeyWidth) },
            { "spaceKeyWidth", rounded(m.spaceKeyWidth) },
            { "accessoryBarHeight", rounded(m.accessoryBarHeight) },
            { "predictionBarHeight", rounded(m.predictionBarHeight) },
            { "bottomAreaHeight", rounded(m.bottomAreaHeight) },
        });
    } else if (content == KeyboardContent::Android) {
        members.push_back({ "gboardKeyHeight", rounded(GboardKeyboard::keyHeight(std::max(0.0, drawFrame.height - system.bottom))) });
    }
    return JSON(std::move(members));
}

}
