/*
 * Draws a still picture of the operating system's bar on a desktop pane. draw fills the frame with
 * the theme's background, picks white or black ink, and hands on to drawMenuBar or drawTaskbar.
 * Each branch builds a list of RowItem sizes, lets desktopparts::layoutRow place them, then walks
 * the returned frames with a running index in the same order the items were pushed. Adding,
 * removing or reordering an item therefore means changing both sequences together.
 */
#include "chrome/desktop/DesktopSystemBar.h"

#include "chrome/desktop/DesktopParts.h"
#include "chrome/desktop/EdgeTaskbarMark.h"
#include "chrome/desktop/WindowsStartMark.h"
#include "chrome/kit/BrowserBarParts.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Text.h"
#include "chrome/mobile/NativeStatusMark.h"

#include <algorithm>

namespace lumora {

using desktopparts::RowItem;

namespace {

// Fills the shared status battery outline in the ink and records it as a mark. A frame the context
// cannot draw in skips both the fill and the record.
void fillBattery(const DrawContext& ctx, const Rect& frame, const Color& ink)
{
    if (!drawable(ctx.cr, frame))
        return;
    fill(ctx.cr, NativeStatusMark { "battery" }.path(frame), ink);
    ctx.record(ItemKind::Mark, "battery", frame, ink);
}

}

// Ids are compared exactly and case-sensitively, so "Desktop-chrome" also reads "Safari".
std::string_view DesktopSystemBar::browserName(std::string_view browserId)
{
    if (browserId == "desktop-chrome")
        return "Chrome";
    if (browserId == "firefox-desktop")
        return "Firefox";
    if (browserId == "edge-desktop")
        return "Microsoft Edge";
    return "Safari";
}

bool DesktopSystemBar::isTaskbar() const
{
    // A substring test: a kind such as "windows-taskbar" counts, and an empty kind gives the menu
    // bar.
    return bar.kind.find("taskbar") != std::string::npos;
}

void DesktopSystemBar::draw(const DrawContext& ctx, const Rect& frame) const
{
    // The negated comparisons also turn away a NaN width or height, since any comparison with NaN
    // is false.
    if (!(frame.width >= 0 && frame.height >= 0) || !drawable(ctx.cr, frame))
        return;
    bool dark = pane.theme == "dark";
    Color background = Color::hex(dark ? "202124" : "ECEDEF");
    CairoGuard guard(ctx.cr);
    fillRect(ctx.cr, frame, background);
    ctx.record(ItemKind::Shape, "background", frame, background);
    Color ink = dark ? Color::white() : Color::black();
    if (isTaskbar())
        drawTaskbar(ctx, frame, ink);
    else
        drawMenuBar(ctx, frame, ink);
}

void DesktopSystemBar::drawMenuBar(const DrawContext& ctx, const Rect& frame, const Color& ink) const
{
    std::vector<Text> texts;
    texts.emplace_back(std::string(browserName(pane.browserId)), Font::system(13, FontWeight::Semibold));
    for (auto title : menuBarTitles)
        texts.emplace_back(std::string(title), Font::system(13));
    Text clock(std::string(menuBarClock), Font::system(13));

    // apple, name, seven titles, spacer, wifi, battery, search, clock
    std::vector<RowItem> items;
    // There are 14 items: the apple, the browser name and seven titles, the spacer, wifi, battery,
    // search and the clock. The drawing loop below consumes the frames in exactly this order.
    items.push_back(RowItem::fixed(desktopparts::symbolSize("apple.logo", 15)));
    for (const Text& text : texts)
        items.push_back(RowItem::fixed(text.idealSize()));
    items.push_back(RowItem::spacer(20));
    items.push_back(RowItem::fixed(desktopparts::symbolSize("wifi", 13)));
    // The battery has no symbol size, so it gets a fixed 24 × 12 box for fillBattery.
    items.push_back(RowItem::fixed(24, 12));
    items.push_back(RowItem::fixed(desktopparts::symbolSize("magnifyingglass", 13)));
    items.push_back(RowItem::fixed(clock.idealSize()));
    // The row is inset 16 on each side, with 18 between items, as the taskbar passes 22 below.
    auto frames = desktopparts::layoutRow(items, frame.insetBy(16, 0), 18);

    std::size_t i = 0;
    desktopparts::drawSymbol(ctx, "apple.logo", 15, frames[i++], ink);
    for (const Text& text : texts)
        desktopparts::drawText(ctx, text, frames[i++].origin(), ink);
    // The spacer's frame is skipped so that i still points at wifi.
    ++i; // the spacer
    desktopparts::drawSymbol(ctx, "wifi", 13, frames[i++], ink);
    fillBattery(ctx, frames[i++], ink);
    desktopparts::drawSymbol(ctx, "magnifyingglass", 13, frames[i++], ink);
    desktopparts::drawText(ctx, clock, frames[i++].origin(), ink);
}

void DesktopSystemBar::drawTaskbar(const DrawContext& ctx, const Rect& frame, const Color& ink) const
{
    // The icons, centred in the bar whatever the tray's width.
    std::vector<RowItem> icons = {
        RowItem::fixed(24, 24),                                                       // start
        RowItem::fixed(24, 24),                                                       // search
        RowItem::fixed(24, desktopparts::symbolSize("rectangle.on.rectangle", 23).height), // task view
        RowItem::fixed(24, 20),                                                       // folder
        RowItem::fixed(24, 24),                                                       // Edge
    };
    // Five 24-wide icons and four 22 gaps come to 208, the same gap given to layoutRow. The row
    // therefore starts at midX − 104 and sits exactly centred.
    double iconsWidth = 24 * 5 + 22 * 4;
    auto placed = desktopparts::layoutRow(icons, { frame.midX() - iconsWidth / 2, frame.y, iconsWidth, frame.height }, 22);

    {
        // The start mark is drawn in a frame of its own: its squares are placed from the origin.
        const Rect& start = placed[0];
        CairoGuard guard(ctx.cr);
        Color blue = Color::hex("0078D4");
        // If translate fails, nothing is drawn for the start slot.
        if (translate(ctx.cr, start.x, start.y)) {
            Rect local { 0, 0, start.width, start.height };
            fill(ctx.cr, WindowsStartMark {}.path(local), blue);
            ctx.record(ItemKind::Mark, "start", local, blue);
        }
    }
    barparts::drawGlyph(ctx, ChromeGlyph { "search", 24, 1.5 }, placed[1].centre(), ink);
    desktopparts::drawSymbol(ctx, "rectangle.on.rectangle", 23, placed[2], ink);
    {
        const Rect& folder = placed[3];
        Color body = Color::hex("F5C34B"), tab = Color::hex("E4AD29");
        Path shape;
        // The body fills the whole 24 × 20 slot. The 5-high tab strip drawn next covers its top
        // edge.
        shape.addRoundedRect(folder, 2, CornerStyle::Continuous);
        fill(ctx.cr, shape, body);
        fillRect(ctx.cr, { folder.x, folder.y, 24, 5 }, tab);
        ctx.record(ItemKind::Mark, "folder", folder, body);
    }
    EdgeTaskbarMark {}.draw(ctx, placed[4]);

    // The tray, hugging the trailing edge: wifi, speaker, the battery of a laptop, the clock.
    Text time(std::string(taskbarTime), Font::desktop(12));
    Text date(std::string(taskbarDate), Font::desktop(12));
    Size timeSize = time.idealSize(), dateSize = date.idealSize();
    // The time is stacked over the date with 1 unit between them, in a box as wide as the wider of
    // the two.
    Size clockSize { std::max(timeSize.width, dateSize.width), timeSize.height + 1 + dateSize.height };
    // Only a laptop body adds the battery, so the tray has four or five items.
    bool laptop = resolved.body().style == "laptop";
    // The leading spacer pushes the tray to the trailing edge. That is why drawing starts at index
    // 1.
    std::vector<RowItem> tray = { RowItem::spacer(), RowItem::fixed(desktopparts::symbolSize("wifi", 14)),
        RowItem::fixed(desktopparts::symbolSize("speaker.wave.2", 14)) };
    if (laptop)
        tray.push_back(RowItem::fixed(21, 11));
    tray.push_back(RowItem::fixed(clockSize));
    auto trayFrames = desktopparts::layoutRow(tray, frame.insetBy(20, 0), 12);
    std::size_t i = 1;
    desktopparts::drawSymbol(ctx, "wifi", 14, trayFrames[i++], ink);
    desktopparts::drawSymbol(ctx, "speaker.wave.2", 14, trayFrames[i++], ink);
    if (laptop)
        fillBattery(ctx, trayFrames[i++], ink);
    // After the optional battery, the clock sits at index 3 without a battery or index 4 with one.
    const Rect& clock = trayFrames[i];
    // Both lines are right-aligned to the clock box's trailing edge, and the date starts 1 unit
    // below the time.
    desktopparts::drawText(ctx, time, { clock.maxX() - timeSize.width, clock.y }, ink);
    desktopparts::drawText(ctx, date, { clock.maxX() - dateSize.width, clock.y + timeSize.height + 1 }, ink);
}

}
