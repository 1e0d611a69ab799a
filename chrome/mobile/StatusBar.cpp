/*
 * Draws a phone or tablet status bar in bar-local coordinates: an optional background, then a
 * clock and connectivity marks in the ink that contrasts with that background. derived() reads the
 * resolved pane's JSON (statusBar overrides, cutout, orientation and screen corners) into a
 * Derived value. That value chooses the platform branch and supplies clock centres and the right
 * edge of the Android icons. draw then calls only one of drawAndroid, drawTablet or drawPhone.
 * Positions read from JSON are screen coordinates, shifted by bar.y or the viewport's x to become
 * bar-local.
 */
#include "chrome/mobile/StatusBar.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Text.h"
#include "chrome/mobile/AndroidStatusMark.h"
#include "chrome/mobile/NativeStatusMark.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

namespace {

// The cellular signal mark is drawn in this grey rather than in ink.
const Color kSignalGrey = Color::hex("BDBDBD");

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The number of a present key (0 when it is not a number), or `fallback` when it is absent.
double numberOr(const JSON& value, double fallback)
{
    return value.exists() ? value.number() : fallback;
}

// A key that is a number greater than 0.
std::optional<double> positive(const JSON& value)
{
    if (value.isNumber() && value.number() > 0)
        return value.number();
    return std::nullopt;
}

// How far in from the screen's side a circular corner of `radius` reaches at `depth` below the
// screen's top edge; 0 below the corner.
double cornerTakes(double radius, double depth)
{
    // Example: radius 40 at depth 20 gives rise 20 and 40 − √1200 ≈ 5.36 in. Depth 0 or above the
    // screen gives the full radius; a depth at or past the radius, or no radius, gives 0.
    if (!(radius > 0) || !(depth < radius))
        return 0;
    double rise = radius - std::max(depth, 0.0);
    return radius - std::sqrt(radius * radius - rise * rise);
}

// The browser version as a whole decimal number (digits only), or nothing.
std::optional<long long> wholeNumber(std::string_view text)
{
    // The digit check rejects signs, spaces and dots before parsing, so "27.0" gives nothing,
    // unlike pageMenuGlyphName, which reads its first piece. Overflow also gives nothing.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool newerThan26(std::string_view version)
{
    auto number = wholeNumber(version);
    return number && *number > 26;
}

void fillMark(const DrawContext& ctx, const Path& path, std::string_view name, const Rect& frame, const Color& ink)
{
    fill(ctx.cr, path, ink);
    ctx.record(ItemKind::Mark, name, frame, ink);
}

// An iOS status mark (measured pixel runs) stretched to `frame`.
void nativeMark(const DrawContext& ctx, std::string_view name, const Rect& frame, const Color& ink)
{
    fillMark(ctx, NativeStatusMark { std::string(name) }.path(frame), name, frame, ink);
}

// Text with its top-left corner at `origin`; returns its rectangle.
Rect text(const DrawContext& ctx, const Text& text, Point origin, const Color& ink)
{
    Size size = text.idealSize();
    {
        // The guard bounds the ink source to this text.
        CairoGuard guard(ctx.cr);
        ink.setSource(ctx.cr);
        text.draw(ctx.cr, origin);
    }
    Rect frame = Rect::of(origin, size);
    ctx.recordText(text, frame, ink);
    return frame;
}

Rect textCentred(const DrawContext& ctx, const Text& t, Point centre, const Color& ink)
{
    Size size = t.idealSize();
    // Example: a 40 × 17 text centred on (63, 27) starts at (43, 18.5).
    return text(ctx, t, { centre.x - size.width / 2, centre.y - size.height / 2 }, ink);
}

// One element of a horizontal row: its ideal size and how it draws into its frame.
struct RowItem {
    Size size;
    std::function<void(const Rect&)> draw;
};

// A row of items `spacing` apart, each centred on the row's middle, with the row's top-left
// corner placed by `place` from the row's size.
void drawRow(const std::vector<RowItem>& items, double spacing, const std::function<Point(Size)>& place)
{
    std::vector<Size> sizes;
    for (const RowItem& item : items)
        sizes.push_back(item.size);
    // place receives the whole row's size, so a caller can right-align by subtracting its width.
    // The frames from layoutRow share indexes with items and are shifted to the origin.
    RowLayout row = layoutRow(sizes, spacing);
    Point origin = place(row.size);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].draw(row.items[i].offsetBy(origin.x, origin.y));
}

}

Path OneUISignal::path(const Rect& rect) const
{
    Path path;
    for (int i = 0; i < 4; ++i) {
        // Each bar is a quarter of the width less a 1-point gap, with heights of one to four
        // quarters, all standing on the bottom edge. Example: 15 × 12 gives bars 2.75 wide and 3,
        // 6, 9 and 12 high.
        double width = rect.width / 4 - 1;
        double height = rect.height * (i + 1) / 4;
        path.addRoundedRect({ rect.minX() + rect.width * i / 4, rect.maxY() - height, width, height }, 0.6, CornerStyle::Continuous);
    }
    return path;
}

Size StatusBar::size() const
{
    return { resolved.current().w, bar.height };
}

StatusBar::Derived StatusBar::derived() const
{
    Derived d;
    const JSON& status = resolved.raw["statusBar"];
    const JSON& cutout = resolved.cutout();
    const std::string& orientation = resolved.selection()["orientation"].string();
    Viewport current = resolved.current();
    double width = current.w;
    double barTop = bar.y;
    double barHeight = bar.height;

    d.android = resolved.behaviour()["platform"].string() == "android" || contains(pane.browserId, "android")
        || contains(pane.browserId, "samsung");
    d.oneUI = pane.deviceId.starts_with("galaxy-") || status["style"].string() == "one-ui"
        || bar.spec["statusStyle"].string() == "one-ui";
    d.tablet = contains(resolved.deviceName, "iPad");

    const JSON& rect = cutout["rect"];
    // The cutout is used only when its rect has exactly four elements. Otherwise d.cutout keeps
    // its default and hasCutout stays false even when a type is named.
    bool fourElements = rect.isArray() && rect.array().size() == 4;
    if (fourElements)
        d.cutout = { rect[0].number(), rect[1].number(), rect[2].number(), rect[3].number() };
    const std::string& type = cutout["type"].string();
    d.hasCutout = type != "none" && fourElements;

    // Tablets put the clock 16 down. A portrait cutout other than a punch-hole centres it on the
    // cutout's middle, converted to bar coordinates: a cutout at y 11, 37 high, under a bar at y 0
    // gives 29.5. Otherwise the clock sits at the bar's middle.
    if (d.tablet)
        d.clockCentre.y = 16;
    else if (d.hasCutout && orientation == "portrait" && type != "punch-hole")
        d.clockCentre.y = d.cutout.y + d.cutout.height / 2 - barTop;
    else
        d.clockCentre.y = barHeight / 2;
    // With a cutout, the clock sits halfway to the cutout's left edge; otherwise at 19% of the
    // width, such as 76.38 on a 402-wide viewport.
    d.clockCentre.x = d.hasCutout ? d.cutout.x / 2 : 0.19 * width;

    // The bar sits at the current viewport's x; the part of a corner the viewport already keeps
    // clear of needs no padding.
    CornerRadii corners = resolved.screenCorners();
    double middle = barTop + barHeight / 2;
    double screenWidth = resolved.screen().w;
    // Example: top-left radius 40 and a bar from 0 to 24 give middle 12, so the corner reaches 40
    // − √816 ≈ 11.43 in. That makes the leading inset 27.43 at x 0, and just 16 for a viewport
    // already 20 in.
    d.androidLeading = 16 + std::max(0.0, cornerTakes(corners.topLeft, middle) - current.x);
    // The screen's right side lies screenWidth − x − width beyond the viewport's right edge, which
    // is subtracted the same way.
    d.androidTrailing = 16 + std::max(0.0, cornerTakes(corners.topRight, middle) - (screenWidth - current.x - width));
    if (status["iconRegion"]["right"].exists()) {
        // A given icon edge is in screen coordinates, so it is shifted by the viewport's x.
        d.androidIconRight = status["iconRegion"]["right"].number() - current.x;
    } else {
        // The icon row's width as drawn below: 16 + 6 + 16 + 6 + 9 = 53 for the plain marks, 16 +
        // 6 + 26 = 48 for the one-UI row without signal, and 48 + 6 + 15 = 69 with it.
        double reserve = 53;
        if (d.oneUI)
            reserve = pane.deviceId == "galaxy-tab-s10" || status["cellular"] == JSON(false) ? 48 : 69;
        d.androidIconRight = width - d.androidTrailing;
        // In portrait, a cutout reaching into that reserve at the right, and starting above the
        // bar's bottom, moves the icon edge to 8 left of the cutout. The edge never passes the
        // trailing inset.
        if (orientation != "landscape" && fourElements && d.cutout.maxX() >= screenWidth - 16 - reserve
            && d.cutout.y < barTop + barHeight)
            d.androidIconRight = std::min(d.cutout.x - 8 - current.x, width - d.androidTrailing);
    }
    return d;
}

void StatusBar::draw(const DrawContext& ctx) const
{
    CairoGuard guard(ctx.cr);
    Size frame = size();
    if (paintsBackground) {
        fillRect(ctx.cr, Rect::of({}, frame), background);
        ctx.record(ItemKind::Shape, "background", Rect::of({}, frame), background);
    }
    Derived d = derived();
    Color ink = contrastingInk(background);
    if (d.android)
        drawAndroid(ctx, d, ink);
    else if (bar.height >= 20)
        d.tablet ? drawTablet(ctx, d, ink) : drawPhone(ctx, d, ink);
}

void StatusBar::drawAndroid(const DrawContext& ctx, const Derived& d, const Color& ink) const
{
    const JSON& status = resolved.raw["statusBar"];
    const JSON& time = status["time"];
    double barHeight = bar.height;
    bool landscape = resolved.selection()["orientation"].string() == "landscape";

    Point clock { d.androidLeading, barHeight / 2 };
    // In landscape the JSON clock position is ignored and the clock sits at the leading inset.
    if (!landscape) {
        clock.x = numberOr(time["cx"], d.androidLeading);
        clock.y = time["cy"].exists() ? time["cy"].number() - bar.y : barHeight / 2;
    }
    text(ctx, Text("9:30", Font::android(14)), { clock.x, clock.y - 8.5 }, ink);

    std::vector<RowItem> row;
    if (d.oneUI) {
        row.push_back({ { 16, 13 }, [&](const Rect& r) { nativeMark(ctx, "wifi", r, ink); } });
        if (!(pane.deviceId == "galaxy-tab-s10" || status["cellular"] == JSON(false)))
            row.push_back({ { 15, 12 }, [&](const Rect& r) { fillMark(ctx, OneUISignal {}.path(r), "one-ui-signal", r, ink); } });
        row.push_back({ { 26, 12 }, [&](const Rect& r) {
            Path capsule;
            capsule.addRoundedRect(r, std::min(r.width, r.height) / 2, CornerStyle::Continuous);
            fill(ctx.cr, capsule, ink);
            ctx.record(ItemKind::Shape, "battery", r, ink);
            // The level is drawn in the background colour so it reads against the filled capsule.
            textCentred(ctx, Text("100", Font::android(8, FontWeight::Semibold)), r.centre(), background);
        } });
    } else {
        for (auto [name, width] : { std::pair { "wifi", 16.0 }, std::pair { "signal", 16.0 }, std::pair { "battery", 9.0 } }) {
            // name is captured by value because it belongs to the loop; ctx and ink outlive the
            // row, which is drawn before this function returns.
            row.push_back({ { width, 16 }, [&ctx, &ink, name](const Rect& r) {
                fillMark(ctx, AndroidStatusMark { name }.path(r), name, r, ink);
            } });
        }
    }
    // The row's right edge sits on androidIconRight, its top 8 above the middle; the lower one-UI
    // marks are centred within it.
    drawRow(row, 6, [&](Size size) { return Point { d.androidIconRight - size.width, barHeight / 2 - 8 }; });
}

void StatusBar::drawTablet(const DrawContext& ctx, const Derived& d, const Color& ink) const
{
    const JSON& status = resolved.raw["statusBar"];
    const JSON& time = status["time"];
    double width = resolved.current().w;

    std::string label;
    // showApp false hides the label. An app string replaces it; without one, a label appears only
    // for whole-number versions above 26.
    if (!(status["showApp"] == JSON(false))) {
        if (status["app"].exists())
            label = status["app"].string();
        else if (newerThan26(pane.browserVersion))
            label = "Safari";
    }
    bool chargeInside = status["batteryStyle"].exists() ? status["batteryStyle"].string() == "in-battery" : newerThan26(pane.browserVersion);

    // The clock.
    if (resolved.raw["chromePresentation"]["sizeClass"].string() == "compact") {
        if (!(status["showTime"] == JSON(false))) {
            Point centre { numberOr(time["cx"], 78), time["cy"].exists() ? time["cy"].number() - bar.y : 16 };
            textCentred(ctx, Text("9:41", Font::system(14)), centre, ink);
        }
    } else {
        std::string date = status["date"].exists() ? status["date"].string() : std::string("Fri 20 Nov");
        double inset = status["insetLeft"].exists() ? status["insetLeft"].number() : pane.deviceId.starts_with("ipad-pro") ? 25 : 16;
        Point origin { inset, d.clockCentre.y - 8.5 };
        std::string line = "9:41  " + date;
        Text regular(label.empty() ? line : line + "  ", Font::system(14));
        Size first = regular.idealSize();
        Rect frame = Rect::of(origin, first);
        {
            CairoGuard guard(ctx.cr);
            ink.setSource(ctx.cr);
            regular.draw(ctx.cr, origin);
            if (!label.empty()) {
                Text bold(label, Font::system(14, FontWeight::Bold));
                Size second = bold.idealSize();
                bold.draw(ctx.cr, { origin.x + first.width, origin.y });
                frame.width += second.width;
                frame.height = std::max(frame.height, second.height);
            }
        }
        ctx.recordText(label.empty() ? line : line + "  " + label, frame, ink);
    }

    // The marks.
    if (status["showConnectivity"] == JSON(false))
        return;
    // A windowed split posture hides the marks.
    if (resolved.body().style == "window" && resolved.selection()["posture"].string().starts_with("split-"))
        return;
    std::vector<RowItem> row;
    row.push_back({ { 15, 14 }, [&](const Rect& r) { nativeMark(ctx, "wifi", r, ink); } });
    if (!chargeInside) {
        Text percent("100%", Font::system(12));
        // percent is captured by value because it is local to the if block, while the lambda runs
        // later inside drawRow.
        row.push_back({ percent.idealSize(), [&ctx, &ink, percent](const Rect& r) { text(ctx, percent, r.origin(), ink); } });
    }
    row.push_back({ { 29, 14 }, [&](const Rect& r) {
        nativeMark(ctx, "battery", r, ink);
        if (chargeInside)
            textCentred(ctx, Text("100", Font::system(9, FontWeight::Bold)), Point { r.midX() - 1, r.midY() }, background);
    } });
    // The row ends 26 or 21 before the viewport's right edge, and its top is 7 above the clock's
    // centre line.
    double frameWidth = pane.deviceId.starts_with("ipad-pro") ? width - 26 : width - 21;
    drawRow(row, 7, [&](Size size) { return Point { frameWidth - size.width, d.clockCentre.y - 7 }; });
}

void StatusBar::drawPhone(const DrawContext& ctx, const Derived& d, const Color& ink) const
{
    const JSON& status = resolved.raw["statusBar"];
    const JSON& time = status["time"];
    double width = resolved.current().w;
    double barTop = bar.y;
    double barHeight = bar.height;
    const std::string& type = resolved.cutout()["type"].string();
    const std::string& orientation = resolved.selection()["orientation"].string();
    bool notch = type == "notch" && orientation != "landscape";
    Font clockFont = Font::system(17, FontWeight::Semibold);

    // The clock.
    if (notch) {
        // positive() turns a zero or negative cx or cy into the defaults 63 and 27.
        Point centre { positive(time["cx"]).value_or(63), time["cy"].isNumber() && time["cy"].number() > 0 ? time["cy"].number() - barTop : 27 };
        textCentred(ctx, Text("9:41", clockFont), centre, ink);
    } else if (pane.deviceId == "iphone-se-3") {
        double middle = barHeight / 2;
        textCentred(ctx, Text("Network Provider", Font::system(12)), { 55, middle }, ink);
        nativeMark(ctx, "wifi", Rect::centred({ 116, middle }, { 15, 11 }), ink);
        textCentred(ctx, Text("9:41", Font::system(12, FontWeight::Semibold)), { width / 2, middle }, ink);
    } else {
        Point centre { time["cx"].exists() ? time["cx"].number() : d.clockCentre.x,
            time["cy"].exists() ? time["cy"].number() - barTop : d.clockCentre.y };
        textCentred(ctx, Text("9:41", clockFont), centre, ink);
    }

    // The marks.
    if (notch) {
        // Fixed screen y values minus barTop; x is measured from the right edge unless the JSON
        // gives a positive cx.
        nativeMark(ctx, "signal", Rect::centred({ width - 100, 30 - barTop }, { 20, 5 }), kSignalGrey);
        nativeMark(ctx, "wifi", Rect::centred({ positive(status["wifi"]["cx"]).value_or(width - 71), 27 - barTop }, { 19, 14 }), ink);
        nativeMark(ctx, "battery", Rect::centred({ positive(status["battery"]["cx"]).value_or(width - 41), 27 - barTop }, { 27, 13 }), ink);
    } else if (d.hasCutout && orientation == "portrait" && type != "punch-hole") {
        // The island layout's marks sit at the island's height, below a low punch-hole status
        // bar; such a bar takes the row centred on its clock instead.
        double shift = 0;
        // Defaults are laid out for a 402-wide screen and shifted by the width difference, keeping
        // each mark's distance from the right edge: on 393, signalX is 287.33 − 9 = 278.33.
        double signalX = 862.0 / 3 + (width - 402), wifiX = 313 + (width - 402), batteryX = 1015.0 / 3 + (width - 402);
        if (pane.deviceId == "iphone-air") {
            // This device id and the 440 width take their own positions; shift lowers all three
            // marks by 6.
            signalX = 300.5, wifiX = 327.5, batteryX = 354.5, shift = 6;
        } else if (width == 440) {
            signalX = 315.5, wifiX = 341.5, batteryX = 368.5;
        }
        nativeMark(ctx, "signal", Rect::centred({ signalX, 104.0 / 3 + shift - barTop }, { 62.0 / 3, 14.0 / 3 }), kSignalGrey);
        nativeMark(ctx, "wifi", Rect::centred({ wifiX, 25 + shift - barTop }, { 59.0 / 3, 44.0 / 3 }), ink);
        nativeMark(ctx, "battery", Rect::centred({ batteryX, 77.0 / 3 + shift - barTop }, { 29, 43.0 / 3 }), ink);
    } else if (pane.deviceId == "iphone-se-3") {
        nativeMark(ctx, "battery", Rect::centred({ width - 18, barHeight / 2 }, { 25, 12 }), ink);
    } else {
        std::vector<RowItem> row = {
            { { 20, 5 }, [&](const Rect& r) { nativeMark(ctx, "signal", r, kSignalGrey); } },
            { { 19, 14 }, [&](const Rect& r) { nativeMark(ctx, "wifi", r, ink); } },
            { { 29, 14 }, [&](const Rect& r) { nativeMark(ctx, "battery", r, ink); } },
        };
        // Example: width 390 centres the 80-wide row (20 + 6 + 19 + 6 + 29) on 315.9, starting at
        // x 275.9.
        drawRow(row, 6, [&](Size size) { return Point { 0.81 * width - size.width / 2, d.clockCentre.y - size.height / 2 }; });
    }
}

}
