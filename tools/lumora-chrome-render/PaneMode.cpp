#include "tools/lumora-chrome-render/PaneMode.h"

#include "chrome/composition/BrowserChromeView.h"
#include "chrome/composition/ClickRegions.h"
#include "chrome/composition/NativeChromeCapture.h"
#include "chrome/desktop/DesktopNativeResources.h"
#include "chrome/keyboards/KeyboardBackdrop.h"
#include "chrome/keyboards/KeyboardTables.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/FontLibrary.h"
#include "chrome/kit/ItemRecorder.h"
#include "chrome/kit/PNGFile.h"
#include "chrome/measured/MeasuredArtwork.h"
#include "chrome/mobile/Bezel.h"
#include "core/resolver/Resolver.h"
#include "tools/common/CatalogueOptions.h"
#include "tools/common/PaneOptions.h"
#include "tools/lumora-chrome-render/DesktopPlacements.h"
#include "tools/lumora-chrome-render/KeyboardReport.h"
#include "tools/lumora-chrome-render/PanePieces.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

namespace lumora::render {

namespace {

constexpr std::string_view kProgram = "lumora-chrome-render";
constexpr double kLargestSide = 16384;

enum Exit : int {
    ExitOK = 0,
    ExitFailure = 1,
    ExitResolver = 2,
    ExitUsage = 64,
};

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

struct UsageError {
    std::string message;
};

// Six hexadecimal digits, nothing else.
std::optional<Color> parseColour(const std::string& text)
{
    if (text.size() != 6 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return Color::hex(text);
}

std::optional<double> parseScale(const std::string& text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || !(value > 0))
        return std::nullopt;
    return value;
}

JSON rectJSON(const Rect& r)
{
    return JSON { { "x", r.x }, { "y", r.y }, { "w", r.width }, { "h", r.height } };
}

// The number of pixels `length` CSS pixels take at `scale`; nullopt outside 1…16384.
std::optional<int> pixels(double length, double scale)
{
    double value = std::ceil(length * scale - 1e-6);
    if (!std::isfinite(value) || value < 1 || value > kLargestSide)
        return std::nullopt;
    return int(value);
}

int fail(std::ostream& err, int code, const std::string& message)
{
    err << kProgram << ": " << message << "\n";
    return code;
}

int usageError(std::ostream& err, const std::string& message)
{
    err << kProgram << ": " << message << "\n" << paneModeUsage();
    return ExitUsage;
}

// A number as the shortest text that reads back as the same double ("60", "0.5").
std::string numberText(double value)
{
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value + 0.0);
    return error == std::errc() ? std::string(buffer, end) : std::string("nan");
}

std::string rectText(const Rect& r)
{
    return numberText(r.x) + " " + numberText(r.y) + " " + numberText(r.width) + " " + numberText(r.height);
}


}

std::string_view paneModeUsage()
{
    return "usage: lumora-chrome-render PANE [--resolved FILE|-] [--toolbar expanded|collapsed] [--no-bezel]\n"
           "         [--only PIECES] [--bar ID] [--page RRGGBB|none] [--tint RRGGBB] [--top-tint RRGGBB]\n"
           "         [--side-tint RRGGBB] [--theme-tint RRGGBB] [--fill RRGGBB] [--scheme light|dark] [--host TEXT]\n"
           "         [--title TEXT] [--disclosure TEXT] [--can-go-back] [--can-go-forward] [--composited] [--scale N]\n"
           "         [--probe [--omit KEY]] [--replay] [--regions] [--layers] [--bars] [--artwork-shapes]\n"
           "         [--click-regions] [--keyboard-geometry] [--desktop-placements] [--page-image FILE.png]\n"
           "         [--glass-underlays] [-o FILE.png]\n"
           "\n"
           "Draws one pane's chrome, composed as the application shows it. PANE is --pane JSON|@FILE|- and/or\n"
           "the pane flags of lumora-core resolve:\n"
           "  [--device D] [--browser B] [--version V] [--layout L] [--posture P] [--orientation O] [--os V]\n"
           "  [--theme T] [--navigation M] [--keyboard] [--collapsed] [--tab-count N] [--keyboard-height N]\n"
           "  [--viewport-fit V] [--interactive-widget V] [--scroll-y N] [--adapt-fit cover|auto]\n"
           "  [--catalogue FILE] [--resources DIR]\n"
           "  --resolved FILE|-  draw this resolved document instead of resolving the pane (the pane comes\n"
           "                     from its selection unless PANE names one)\n"
           "  --only PIECES      the pieces to draw, comma-separated (default: all): status, bars,\n"
           "                     home-indicator, keyboard, cutouts, artwork, sysnav, clusters, fold,\n"
           "                     window-controls, shading, disclosure, seam, bezel\n"
           "  --bar ID           that bar's view alone (an id of --bars, such as top-0)\n"
           "  --page             the page colour under the chrome (default FFFFFF; none: transparent)\n"
           "  --tint             the page's edge colour (default the page's)\n"
           "  --top-tint, --side-tint, --theme-tint  the page's top-edge, side-column and theme colours\n"
           "                     (default none)\n"
           "  --fill, --host     every bar's fill and the bars' host text, in place of the chrome's own\n"
           "  --scheme           the application's colour scheme, for a pane whose theme is \"system\"\n"
           "  --title, --disclosure  the page title (default \"New tab\") and the pane's fidelity notes\n"
           "  --scale N          device pixels per CSS pixel (default 2)\n"
           "  --page-image FILE  a snapshot of the page's viewport at --scale, drawn under the chrome as in a\n"
           "                     capture; the glass colours and the keyboard backdrop come from it\n"
           "  --glass-underlays  print one JSON line: the colour under each glass shape, by shape id (from\n"
           "                     --page-image, else from the --page colour)\n"
           "  --probe            record where the measured shapes draw their glyphs (see --regions' controls)\n"
           "  --omit KEY         with --probe: lay out and record the glyph KEY (id/name/index) but leave it unseen\n"
           "  --replay           replay native paint: measured fills, texts and counts, shape lists as measured\n"
           "  --layers           print the 13 layers, one a line: N name on|off [drawn bar ids]\n"
           "  --bars             print one line per displayed bar: id kind view FILL\n"
           "  --artwork-shapes   print the measured shapes drawn for each displayed bar, one JSON list a line\n"
           "  --click-regions    print the regions the chrome takes clicks in: mini|address x y w h\n"
           "  --keyboard-geometry  print one JSON line: the keyboard's frame, drawFrame, content (ios,\n"
           "                     android, hardware), keyAreaWidth, columnInsets, keyInsets, systemAreaInsets,\n"
           "                     and the iOS key metrics or gboardKeyHeight; rects [x, y, w, h] and insets\n"
           "                     [top, leading, bottom, trailing] in screen points\n"
           "  --desktop-placements  print where the recorded desktop chrome puts each control and surface, one\n"
           "                     line each: id x y w h (points from the window chrome's top-left corner)\n"
           "  --regions          print one JSON line (last): image {w,h} in pixels, scale, screen (its rect in\n"
           "                     the image, pixels), outline {cornerStyle, radii, frame}, pieces, items,\n"
           "                     controls (the probe's glyph frames by key, empty without --probe); the other\n"
           "                     rects in screen CSS pixels\n"
           "  -o, --output FILE  the PNG file to write (optional with a printing flag)\n"
           "Exit codes: 0 ok, 1 drawing or file error, 2 resolver refused the pane, 64 usage error.\n";
}

int runPaneMode(std::vector<std::string> words, std::istream& in, std::ostream& out, std::ostream& err)
{
    cli::Arguments args(std::move(words), std::string(kProgram));
    if (args.flag("--help") || args.flag("-h")) {
        out << paneModeUsage();
        return ExitOK;
    }

    // Options of the drawing itself first, so that what is left is the pane.
    std::optional<std::string> output = args.option("-o");
    if (!output)
        output = args.option("--output");
    if (output && output->empty())
        return usageError(err, "-o needs a file name");
    auto resolvedFile = args.option("--resolved");
    auto toolbar = args.option("--toolbar");
    if (toolbar && *toolbar != "expanded" && *toolbar != "collapsed")
        return usageError(err, "--toolbar wants expanded or collapsed");
    bool noBezel = args.flag("--no-bezel");

    std::set<std::string, std::less<>> pieces;
    auto only = args.option("--only");
    if (only) {
        std::string_view rest = *only;
        while (true) {
            auto comma = rest.find(',');
            std::string_view name = rest.substr(0, comma);
            if (std::find(pieceNames().begin(), pieceNames().end(), name) == pieceNames().end())
                return usageError(err, "--only: unknown piece '" + std::string(name) + "'");
            pieces.emplace(name);
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    } else {
        for (auto name : pieceNames())
            pieces.emplace(name);
    }
    auto onlyBar = args.option("--bar");
    if (onlyBar && only)
        return usageError(err, "--bar and --only cannot be combined");
    if (onlyBar)
        pieces.clear();

    std::optional<Color> page = Color::white();
    if (auto value = args.option("--page")) {
        if (*value == "none")
            page.reset();
        else if (!(page = parseColour(*value)))
            return usageError(err, "--page wants six hexadecimal digits or none");
    }
    std::optional<Color> tint, fill, topTint, sideTint, themeTint;
    struct ColourOption {
        const char* flag;
        std::optional<Color>* value;
    } colourOptions[] = {
        { "--tint", &tint },
        { "--fill", &fill },
        { "--top-tint", &topTint },
        { "--side-tint", &sideTint },
        { "--theme-tint", &themeTint },
    };
    for (const auto& option : colourOptions) {
        if (auto value = args.option(option.flag); value && !(*option.value = parseColour(*value)))
            return usageError(err, std::string(option.flag) + " wants six hexadecimal digits");
    }
    ColorScheme appScheme = ColorScheme::Light;
    if (auto value = args.option("--scheme")) {
        if (*value != "light" && *value != "dark")
            return usageError(err, "--scheme wants light or dark");
        appScheme = *value == "dark" ? ColorScheme::Dark : ColorScheme::Light;
    }
    auto host = args.option("--host");
    std::string title = args.option("--title").value_or("New tab");
    auto disclosure = args.option("--disclosure");
    bool canGoBack = args.flag("--can-go-back");
    bool canGoForward = args.flag("--can-go-forward");
    bool composited = args.flag("--composited");
    bool probe = args.flag("--probe");
    auto omit = args.option("--omit");
    if (omit && !probe)
        return usageError(err, "--omit needs --probe");
    bool replay = args.flag("--replay");
    double scale = 2;
    if (auto value = args.option("--scale")) {
        auto parsed = parseScale(*value);
        if (!parsed)
            return usageError(err, "--scale wants a positive number");
        scale = *parsed;
    }
    bool regions = args.flag("--regions");
    bool keyboardGeometry = args.flag("--keyboard-geometry");
    bool layers = args.flag("--layers");
    bool barList = args.flag("--bars");
    bool clickRegions = args.flag("--click-regions");
    bool desktopPlacements = args.flag("--desktop-placements");
    bool artworkShapes = args.flag("--artwork-shapes");
    auto pageImageFile = args.option("--page-image");
    if (pageImageFile && pageImageFile->empty())
        return usageError(err, "--page-image needs a file name");
    bool glassUnderlays = args.flag("--glass-underlays");
    bool prints = regions || keyboardGeometry || layers || barList || clickRegions || desktopPlacements || artworkShapes || glassUnderlays;
    if (!output && !prints) {
        return usageError(err,
            "no output: give -o FILE.png or a printing flag (--regions, --layers, --bars, --artwork-shapes, --click-regions, "
            "--keyboard-geometry, --desktop-placements, --glass-underlays)");
    }
    if (resolvedFile && *resolvedFile == "-") {
        const auto& rest = args.rest();
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == "--pane=-" || (rest[i] == "--pane" && i + 1 < rest.size() && rest[i + 1] == "-"))
                return usageError(err, "--pane and --resolved cannot both read standard input");
        }
    }

    auto catalogue = cli::loadCatalogue(args);
    if (!catalogue)
        return fail(err, ExitFailure, catalogue.error().describe());

    JSON document;
    if (resolvedFile) {
        std::optional<std::string> text;
        if (*resolvedFile == "-") {
            text = cli::readAll(in);
        } else {
            text = cli::readFile(*resolvedFile, err, kProgram);
            if (!text)
                return ExitFailure;
        }
        auto decoded = JSON::decode(*text);
        if (!decoded)
            return fail(err, ExitFailure, "--resolved: invalid JSON: " + decoded.error().describe());
        if (!decoded->isObject())
            return fail(err, ExitFailure, "--resolved: not a resolved pane (the document is not an object)");
        document = std::move(*decoded);
    }

    auto request = cli::readPaneOptions(args, *catalogue, in, document["selection"]);
    if (!request) {
        if (request.error().exitCode == ExitUsage)
            return usageError(err, request.error().message.substr(kProgram.size() + 2));
        err << request.error().message << "\n";
        return request.error().exitCode;
    }
    if (int code = args.rejectRest(err)) {
        err << paneModeUsage();
        return code;
    }
    Pane pane = request->pane;
    if (toolbar)
        pane.setCollapsed(*toolbar == "collapsed");
    if (noBezel)
        pane.showBezel = false;

    std::optional<ResolvedPane> resolved;
    if (resolvedFile) {
        resolved = Resolver::presentation(document, pane, *catalogue);
    } else {
        auto result = Resolver::resolve(pane, *catalogue, request->scrollY);
        if (!result)
            return fail(err, ExitResolver, "the resolver refused the pane: " + result.error().code);
        resolved = std::move(*result);
    }
    if (request->adaptFitCover)
        resolved = resolved->adaptingViewportFit(*request->adaptFitCover);

    auto keyboardTables = std::make_shared<const KeyboardTables>(KeyboardTables::build(*catalogue));

    // The page under the chrome: the snapshot given, standing for the current viewport.
    Viewport current = resolved->current();
    std::optional<NativeChromeCapture::Image> pageImage;
    if (pageImageFile) {
        cairo_surface_t* loaded = cairo_image_surface_create_from_png(pageImageFile->c_str());
        if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
            std::string problem = cairo_status_to_string(cairo_surface_status(loaded));
            cairo_surface_destroy(loaded);
            return fail(err, ExitFailure, "--page-image: cannot read " + *pageImageFile + ": " + problem);
        }
        pageImage = NativeChromeCapture::adopt(loaded,
            { cairo_image_surface_get_width(loaded) / scale, cairo_image_surface_get_height(loaded) / scale });
        if (!pageImage)
            return fail(err, ExitFailure, "--page-image: " + *pageImageFile + " holds no usable picture");
    }
    std::map<std::string, Color> glassColours;
    std::optional<KeyboardBackdrop> backdrop;
    if (pageImage) {
        glassColours = NativeChromeCapture::sampleGlassUnderlays(*pageImage, *resolved, sideTint, topTint, std::nullopt);
        // The keyboard shows the page placed on the screen, blurred where the keyboard is.
        Dimensions screen = resolved->screen();
        auto placed = NativeChromeCapture::renderPlaced(*pageImage, { current.x, current.y, current.w, current.h }, { screen.w, screen.h }, scale);
        if (placed) {
            Rect frame = KeyboardView(pane, *resolved, std::nullopt, *keyboardTables).keyboardDrawFrame();
            auto blurred = keyboardBackdrop(*placed, *resolved, frame);
            if (!blurred)
                return fail(err, ExitFailure, "the keyboard backdrop could not be made");
            if (*blurred)
                backdrop = KeyboardBackdrop { (*blurred)->surface, (*blurred)->size };
        }
    } else if (glassUnderlays) {
        auto flat = NativeChromeCapture::render({ current.w, current.h }, 1, [&](cairo_t* cr) {
            fillRect(cr, { 0, 0, current.w, current.h }, page.value_or(Color::clear()));
        });
        if (flat)
            glassColours = NativeChromeCapture::sampleGlassUnderlays(*flat, *resolved, sideTint, topTint, std::nullopt);
    }
    // From the folders --resources named, read now rather than through the process-wide cache.
    auto desktopResources = std::make_shared<const DesktopNativeResources>(DesktopNativeResources::load(desktopNativeResourceFolders()));
    std::shared_ptr<MeasuredControlProbe> installedProbe;
    if (probe) {
        installedProbe = std::make_shared<MeasuredControlProbe>();
        installedProbe->omitted = omit;
    }
    BrowserChromeView chrome {
        .environment = { .appScheme = appScheme, .probe = installedProbe, .fill = fill, .host = host, .keyboardTables = keyboardTables.get(),
            .desktopNativeResources = desktopResources.get() },
        .pane = pane,
        .resolved = *resolved,
        .tint = tint.value_or(page.value_or(Color::white())),
        .themeTint = themeTint,
        .topTint = topTint,
        .sideTint = sideTint,
        .composited = composited,
        .pageTitle = title,
        .glassUnderlays = pageImage ? glassColours : std::map<std::string, Color> {},
        .canGoBack = canGoBack,
        .canGoForward = canGoForward,
        .nativePaintReplay = replay,
        .keyboardBackdrop = backdrop,
        .paneDisclosure = disclosure,
    };
    std::vector<ChromeBar> displayBars = chrome.displayResolved().bars();
    if (onlyBar && std::none_of(displayBars.begin(), displayBars.end(), [&](const ChromeBar& bar) { return bar.id == *onlyBar; })) {
        std::string ids;
        for (const ChromeBar& bar : displayBars)
            ids += (ids.empty() ? "" : ", ") + bar.id;
        return usageError(err, "--bar: the pane shows no bar '" + *onlyBar + "' (its bars: " + (ids.empty() ? "none" : ids) + ")");
    }

    if (keyboardGeometry)
        out << keyboardGeometryReport(KeyboardView(pane, *resolved, std::nullopt, *keyboardTables)).encode() << "\n";
    if (layers) {
        for (const ChromeLayerState& state : chrome.layers()) {
            out << int(state.layer) << " " << chromeLayerName(state.layer) << " " << (state.on ? "on" : "off");
            for (const ChromeBar& bar : state.bars)
                out << " " << bar.id;
            out << "\n";
        }
    }
    if (barList) {
        for (const ChromeBar& bar : displayBars)
            out << bar.id << " " << bar.kind << " " << barViewName(chrome.barView(bar)) << " " << hexDigits(chrome.barFill(bar)) << "\n";
    }
    if (artworkShapes) {
        MeasuredArtwork artwork = chrome.measuredArtwork();
        for (const ChromeBar& bar : displayBars)
            out << JSON(artwork.shapes(bar)).encode() << "\n";
    }
    if (desktopPlacements)
        printDesktopPlacements(chrome, out);
    if (glassUnderlays) {
        JSON::Object colours;
        for (const auto& [id, colour] : glassColours)
            colours.emplace_back(id, hexDigits(colour));
        out << JSON(std::move(colours)).encode() << "\n";
    }
    if (clickRegions) {
        ClickRegions found = ClickRegions::compute(*resolved, resolved->current(), pane);
        for (const Rect& rect : found.mini)
            out << "mini " << rectText(rect) << "\n";
        for (const Rect& rect : found.address)
            out << "address " << rectText(rect) << "\n";
    }
    if (!output && !regions)
        return ExitOK;

    auto& fonts = FontLibrary::shared();
    if (!fonts.problem().empty())
        err << kProgram << ": warning: " << fonts.problem() << "; the machine's fonts stand in\n";

    // The picture: the screen, or the whole device when the bezel is drawn around it. Without
    // the bezel nothing is drawn behind the screen, so a transparent page stays transparent.
    Bezel bezel { *resolved, pane.showBezel, 1 };
    bool drawsBezel = pieces.contains("bezel") && pane.showBezel;
    Dimensions screen = resolved->screen();
    Size device = drawsBezel ? bezel.size() : Size { screen.w, screen.h };
    Point screenOrigin = drawsBezel ? bezel.screenOrigin() : Point {};
    auto screenWidth = pixels(screen.w, scale);
    auto screenHeight = pixels(screen.h, scale);
    auto imageWidth = pixels(device.width, scale);
    auto imageHeight = pixels(device.height, scale);
    if (!screenWidth || !screenHeight || !imageWidth || !imageHeight) {
        std::ostringstream message;
        message << "the screen (" << screen.w << " x " << screen.h << " at scale " << scale
                << ") gives no picture of 1 to 16384 pixels a side";
        return fail(err, ExitFailure, message.str());
    }

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, *imageWidth, *imageHeight));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        std::ostringstream message;
        message << "cannot make a picture of " << *imageWidth << " x " << *imageHeight << " pixels";
        return fail(err, ExitFailure, message.str());
    }
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    cairo_scale(cr, scale, scale);

    std::optional<ItemRecorder> recorder;
    {
        CairoGuard guard(cr);
        cairo_translate(cr, screenOrigin.x, screenOrigin.y);
        if (regions)
            recorder.emplace(cr);
    }
    PieceFilter filter(pieces, onlyBar, recorder ? &*recorder : nullptr);
    auto drawScreen = [&](const DrawContext& ctx) {
        if (page)
            fillRect(ctx.cr, { 0, 0, screen.w, screen.h }, *page);
        if (pageImage)
            NativeChromeCapture::drawImage(ctx.cr, *pageImage, { current.x, current.y, current.w, current.h });
        chrome.draw(ctx.cr, ctx.recorder, &filter);
        if (ctx.recorder)
            ctx.recorder->setScope("bezel");
    };
    DrawContext ctx { cr, chrome.scheme(), recorder ? &*recorder : nullptr };
    if (drawsBezel) {
        if (recorder)
            recorder->setScope("bezel");
        bezel.draw(ctx, [&](const DrawContext& inner) { drawScreen(inner); });
    } else {
        CairoGuard guard(cr);
        clip(cr, DeviceCornerShape { outlineRadii(*resolved, false, 1), cornerStyle(*resolved) }.path({ 0, 0, screen.w, screen.h }));
        drawScreen(ctx);
    }
    std::vector<DrawnPiece> drawn = filter.drawn();
    Rect outlineFrame { 0.0 - screenOrigin.x + 0.0, 0.0 - screenOrigin.y + 0.0, device.width, device.height };
    if (drawsBezel)
        drawn.push_back({ "bezel", "Bezel", {}, {}, outlineFrame });
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        return fail(err, ExitFailure, std::string("drawing failed: ") + cairo_status_to_string(cairo_status(cr)));
    cairo_surface_flush(surface.get());

    if (output) {
        auto written = writePNG(surface.get(), *output);
        if (!written)
            return fail(err, ExitFailure, written.error());
    }
    if (regions) {
        CornerRadii radii = outlineRadii(*resolved, drawsBezel && pane.showBezel, 1);
        JSON::Object controls;
        if (installedProbe) {
            for (const auto& [key, rect] : installedProbe->rectangles)
                controls.emplace_back(key, rectJSON(rect));
        }
        JSON::Array pieceList;
        for (const DrawnPiece& piece : drawn) {
            pieceList.push_back(JSON { { "piece", piece.piece }, { "view", piece.view },
                { "bar", piece.bar.empty() ? JSON() : JSON(piece.bar) }, { "kind", piece.kind.empty() ? JSON() : JSON(piece.kind) },
                { "rect", rectJSON(piece.rect) } });
        }
        JSON report {
            { "image", JSON { { "w", *imageWidth }, { "h", *imageHeight } } },
            { "scale", scale },
            { "screen", rectJSON({ screenOrigin.x * scale, screenOrigin.y * scale, screen.w * scale, screen.h * scale }) },
            { "outline",
                JSON { { "cornerStyle", cornerStyle(*resolved) == CornerStyle::Circular ? "circular" : "continuous" },
                    { "radii", JSON::array({ radii.topLeft, radii.topRight, radii.bottomRight, radii.bottomLeft }) },
                    { "frame", rectJSON(outlineFrame) } } },
            { "pieces", JSON(std::move(pieceList)) },
            { "items", recorder->toJSON() },
            { "controls", JSON(std::move(controls)) },
        };
        out << report.encode() << "\n";
    }
    return ExitOK;
}

}
