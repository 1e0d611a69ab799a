#include "tools/lumora-chrome-render/PanePieces.h"

#include "chrome/CairoGuard.h"
#include "tools/lumora-chrome-render/SafariBarRows.h"

#include <algorithm>

namespace lumora::render {

namespace {

bool isStatusKind(const std::string& kind)
{
    return kind == "status" || kind == "standalone";
}

bool takesStatusBar(const PaneScene&, const ChromeBar& bar)
{
    return isStatusKind(bar.kind);
}

bool takesOtherBar(const PaneScene&, const ChromeBar& bar)
{
    return !isStatusKind(bar.kind) && bar.kind != "home-indicator";
}

}

// The pieces, each in its own file.
std::string drawStatusPiece(PieceContext&, const ChromeBar&, const Rect&);
std::string drawSideClusterCutoutsPiece(PieceContext&);
std::string drawOtherCutoutsPiece(PieceContext&);
std::string drawFoldPiece(PieceContext&);
std::string drawKeyboardPiece(PieceContext&);
bool takesClearNavigationBar(const PaneScene&, const ChromeBar&);
std::string drawClearNavigationPiece(PieceContext&, const ChromeBar&, const Rect&);
bool takesIOSBrowserBar(const PaneScene&, const ChromeBar&);
std::string drawIOSBrowserBarsPiece(PieceContext&, const ChromeBar&, const Rect&);
bool takesAndroidBar(const PaneScene&, const ChromeBar&);
std::string drawAndroidBarsPiece(PieceContext&, const ChromeBar&, const Rect&);
std::string drawSystemNavigationPiece(PieceContext&);
std::string drawTabletTabStripPiece(PieceContext&, const ChromeBar&, const Rect&);
std::string drawTabletSafariBarPiece(PieceContext&, const ChromeBar&, const Rect&);
std::string drawGlassBarPiece(PieceContext&, const ChromeBar&, const Rect&);
std::string drawSafariBarsPiece(PieceContext&, const ChromeBar&, const Rect&);
std::string drawWindowControlsPiece(PieceContext&);
bool takesDesktopSystemBar(const PaneScene&, const ChromeBar&);
std::string drawDesktopSystemBarPiece(PieceContext&, const ChromeBar&, const Rect&);
bool takesDesktopChromeBar(const PaneScene&, const ChromeBar&);
std::string drawDesktopChromePiece(PieceContext&, const ChromeBar&, const Rect&);

const std::vector<BarPiece>& barPieces()
{
    static const std::vector<BarPiece> pieces = {
        { "bars", takesDesktopSystemBar, drawDesktopSystemBarPiece }, // menu bar and taskbar of desktop panes
        { "bars", takesDesktopChromeBar, drawDesktopChromePiece },       // every other bar of a desktop browser
        { "status", takesStatusBar, drawStatusPiece },
        { "bars", takesClearNavigationBar, drawClearNavigationPiece }, // the system navigation draws it
        // Safari's bars, in the order the composition tries them.
        { "bars", takesTabletTabStrip, drawTabletTabStripPiece },
        { "bars", takesTabletSafariBar, drawTabletSafariBarPiece },
        { "bars", takesGlassBar, drawGlassBarPiece },
        { "bars", takesSafariBars, drawSafariBarsPiece },
        { "bars", takesIOSBrowserBar, drawIOSBrowserBarsPiece },        // Chrome, Firefox and Edge on iOS
        { "bars", takesAndroidBar, drawAndroidBarsPiece },              // every other non-Safari browser
        { "bars", takesOtherBar, nullptr },
    };
    return pieces;
}

const std::vector<ScreenPiece>& screenPieces()
{
    static const std::vector<ScreenPiece> pieces = {
        { 2, "keyboard", drawKeyboardPiece },                // the software keyboard
        { 3, "cutouts", drawSideClusterCutoutsPiece },      // side columns lie under the artwork and status clusters
        { 5, "sysnav", drawSystemNavigationPiece }, // Android system navigation
        { 7, "cutouts", drawOtherCutoutsPiece },      // every other cutout lies over them
        { 9, "fold", drawFoldPiece },     // fold band
        { 10, "window-controls", drawWindowControlsPiece }, // windowed tablet controls
    };
    return pieces;
}

const std::vector<std::string_view>& pieceNames()
{
    static const std::vector<std::string_view> names = { "status", "bars", "cutouts", "fold", "sysnav", "window-controls",
        "keyboard",
        "bezel" };
    return names;
}

std::vector<std::string_view> builtPieceNames()
{
    std::vector<std::string_view> built;
    auto add = [&](std::string_view name) {
        if (std::find(built.begin(), built.end(), name) == built.end())
            built.push_back(name);
    };
    for (const BarPiece& piece : barPieces()) {
        if (piece.draw)
            add(piece.name);
    }
    for (const ScreenPiece& piece : screenPieces()) {
        if (piece.draw)
            add(piece.name);
    }
    add("bezel");
    return built;
}

std::vector<DrawnPiece> drawScreenPieces(const DrawContext& draw, const PaneScene& scene)
{
    std::vector<DrawnPiece> drawn;
    PieceContext context { draw, scene };
    auto enabled = [&](std::string_view name) { return scene.only.contains(name); };

    // Layer 1, the bar views: each bar by the first piece that takes it, in the bars' order.
    Viewport current = scene.resolved.current();
    for (const ChromeBar& bar : scene.resolved.bars()) {
        if (!(bar.height > 0))
            continue;
        auto piece = std::find_if(barPieces().begin(), barPieces().end(), [&](const BarPiece& p) { return p.takes(scene, bar); });
        if (piece == barPieces().end() || !piece->draw || !enabled(piece->name))
            continue;
        Rect box { current.x, bar.y, current.w, bar.height };
        if (draw.recorder)
            draw.recorder->setScope(std::string(piece->name), bar.id);
        CairoGuard guard(draw.cr);
        std::string view = piece->draw(context, bar, box);
        if (!view.empty())
            drawn.push_back({ std::string(piece->name), view, bar.id, bar.kind, box });
    }

    Dimensions screen = scene.resolved.screen();
    for (const ScreenPiece& piece : screenPieces()) {
        if (!piece.draw || !enabled(piece.name))
            continue;
        if (draw.recorder)
            draw.recorder->setScope(std::string(piece.name));
        CairoGuard guard(draw.cr);
        context.drawnRect.reset();
        std::string view = piece.draw(context);
        if (!view.empty())
            drawn.push_back({ std::string(piece.name), view, {}, {}, context.drawnRect.value_or(Rect { 0, 0, screen.w, screen.h }) });
    }
    return drawn;
}

}
