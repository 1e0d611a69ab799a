/*
 * Paints a fake Safari screenshot into a Cairo image and records where its parts landed, so that
 * tests can check what a recogniser finds against known pixels. SafariScreen::fromJSON checks a
 * JSON description field by field and fills a SafariScreen. paintSafariScreen then makes an ARGB32
 * surface of that size and runs the file-local Painter over it. Painter chooses colours by theme
 * and converts points to pixels with pointScale. It paints the page body first, then the toolbar,
 * then the status bar, and a tutorial card last. As it draws it writes the pixel rectangles of the
 * clock, pill, pill text, the three controls and each page line into the PaintedScreen, whose
 * describe turns them into JSON. Control shapes come from NativeCaptureVerification's glyph
 * templates; in the compact layout, their places also come from its control regions.
 */
#include "tests/fakes/safari/FakeSafariScreen.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Color.h"
#include "chrome/kit/Path.h"
#include "chrome/kit/Text.h"
#include "core/base/URLComponents.h"
#include "providers/verification/NativeCaptureVerification.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumora::fake {

namespace NCV = NativeCaptureVerification;

namespace {

// Upper bound for each side, enforced both in fromJSON and again in paintSafariScreen.
constexpr int kLargestSide = 16384;
// Shorter sides of at least this many pixels are iPads, drawn at two pixels a point.
constexpr int kTabletSide = 1400;

constexpr const char* kSearchPrompt = "Search or enter website name";
constexpr const char* kErrorTitle = "Cannot Open Page";
constexpr const char* kErrorMessage = "Safari cannot open the page because it could not connect to the server.";

// Words of generated page lines: plain, distinct and long enough to count as page words.
constexpr const char* kLineWords[] = {
    "amber", "basil", "cedar", "delta", "ember", "fjord", "garnet", "harbor", "indigo", "juniper",
    "kettle", "lantern", "meadow", "nickel", "orchid", "pepper", "quartz", "ribbon", "saddle", "timber",
    "umber", "velvet", "walnut", "yarrow", "zephyr",
};

// One theme's colours. paletteFor fills them by position, so its lists must follow this field
// order.
struct Palette {
    Color page, text, secondary, status, toolbar, pill, pillBorder, glyph, placeholder, card, accent;
};

Palette paletteFor(SafariScreen::Theme theme)
{
    if (theme == SafariScreen::Theme::Dark) {
        return { Color::hex("1C1C1E"), Color::hex("F2F2F7"), Color::hex("AEAEB2"), Color::hex("FFFFFF"),
            Color::hex("0C0C0D"), Color::hex("2C2C2E"), Color::hex("3A3A3C"), Color::hex("F2F2F7"),
            Color::hex("8E8E93"), Color::hex("2C2C2E"), Color::hex("0A84FF") };
    }
    return { Color::hex("FFFFFF"), Color::hex("1C1C1E"), Color::hex("6C6C70"), Color::hex("000000"),
        Color::hex("F2F2F7"), Color::hex("FFFFFF"), Color::hex("D1D1D6"), Color::hex("1C1C1E"),
        Color::hex("8E8E93"), Color::hex("FFFFFF"), Color::hex("007AFF") };
}

// Gives the url's host, or nothing when the url does not parse or its host is missing or empty.
// Callers then fall back to the raw url.
std::optional<std::string> hostOf(const std::string& url)
{
    auto parts = URLComponents::parse(url);
    if (!parts || !parts->host || parts->host->empty())
        return std::nullopt;
    return *parts->host;
}

std::string generatedLine(std::size_t index)
{
    char number[24];
    auto written = std::to_chars(std::begin(number), std::end(number), index + 1);
    std::string line = "Line " + std::string(number, written.ptr) + ":";
    constexpr std::size_t count = std::size(kLineWords);
    for (std::size_t k = 0; k < 3; ++k)
        line += std::string(" ") + kLineWords[(index * 3 + k) % count];
    return line;
}

// Lives for one paint call and keeps references to the screen and the output, which must outlive
// it. Width and height are in pixels, and m_s is pixels per point.
class Painter {
public:
    Painter(const SafariScreen& screen, cairo_t* cr, PaintedScreen& out)
        : m_screen(screen)
        , m_cr(cr)
        , m_out(out)
        , m_w(screen.width)
        , m_h(screen.height)
        , m_s(screen.pointScale())
        , m_palette(paletteFor(screen.theme))
    {
    }

    void paint();

private:
    using Kind = SafariScreen::Kind;

    // Points to pixels: at scale 3, pt(12) is 36 pixels.
    double pt(double points) const { return points * m_s; }
    // Fonts are given in points.
    Font inPixels(Font font) const
    {
        font.size *= m_s;
        return font;
    }
    // Only the compact layout draws the bottom toolbar with its scaled control regions; every
    // other layout draws the anchored row at the top.
    bool compact() const { return m_screen.layout == SafariScreen::Layout::Compact; }
    // Tablets are at least 600 points on their shorter side; phones are far narrower.
    bool tablet() const { return std::min(m_w, m_h) / m_s >= 600; }
    // The status bar shows on phones in portrait and on tablets; a landscape phone hides it.
    bool showsStatusBar() const { return compact() || tablet() || m_h >= m_w; }

    void fillRect(const Rect& r, const Color& c) const { lumora::fillRect(m_cr, r, c); }
    void fillPath(const Path& path, const Color& c) const { fill(m_cr, path, c); }
    // Returns the box the text should cover, not the frame. The width is the text's ideal width
    // capped at the frame's, placed by the alignment, and the height is centred on the frame. This
    // box is what PaintedScreen records.
    Rect drawText(const std::string& text, const Font& font, const Rect& frame, const Color& c, TextAlignment alignment = TextAlignment::Leading) const;
    // Greedy word wrap to `width`; returns the lines.
    std::vector<std::string> wrap(const std::string& text, const Font& font, double width) const;
    void drawGlyph(const NCV::GlyphTemplate& glyph, const Rect& box, const Color& ink) const;

    void statusBar(const Color& ink);
    void compactToolbar(const std::string& pillText, bool prompt);
    void anchoredToolbar(const std::string& pillText, bool prompt);
    void pageLines(double top, double bottom);
    void errorPage(double top, double bottom);
    void startPage(double top, double bottom);
    void tutorialCard();
    void homeScreen();

    std::string pillText(bool& prompt) const;
    // Whole pixels on the grid of two points that the anchored control search steps along.
    double onControlGrid(double x) const { return std::round(x / pt(2)) * pt(2); }

    const SafariScreen& m_screen;
    cairo_t* m_cr;
    PaintedScreen& m_out;
    double m_w, m_h, m_s;
    Palette m_palette;
};

Rect Painter::drawText(const std::string& text, const Font& font, const Rect& frame, const Color& c, TextAlignment alignment) const
{
    c.setSource(m_cr);
    Text shown(text, inPixels(font));
    shown.draw(m_cr, frame, alignment, true);
    Size size = shown.idealSize();
    double width = std::min(size.width, frame.width);
    // For a 200-pixel frame at x 100 and text 80 pixels wide, centred gives x 160, trailing gives
    // 220 and leading gives 100.
    double x = alignment == TextAlignment::Centre ? frame.midX() - width / 2
        : alignment == TextAlignment::Trailing   ? frame.maxX() - width
                                                 : frame.x;
    return { x, frame.midY() - size.height / 2, width, size.height };
}

// Words are split at single spaces. A word is moved to a new line only when the current line is
// non-empty, so a single word wider than `width` still gets a line of its own rather than being
// lost.
std::vector<std::string> Painter::wrap(const std::string& text, const Font& font, double width) const
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && Text(candidate, inPixels(font)).idealSize().width > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void Painter::drawGlyph(const NCV::GlyphTemplate& glyph, const Rect& box, const Color& ink) const
{
    // Every ink cell of the template becomes a rectangle of the box's 24 × 24 grid; one path for
    // all of them, so neighbouring cells join without seams.
    Path path;
    // Cells are sized from the mask side, while the loops follow the template's own rows and
    // columns. Only '#' cells are inked.
    double cellWidth = box.width / NCV::kMaskSide, cellHeight = box.height / NCV::kMaskSide;
    for (std::size_t row = 0; row < glyph.size(); ++row) {
        for (std::size_t column = 0; column < glyph[row].size(); ++column) {
            if (glyph[row][column] == '#')
                path.addRect({ box.x + double(column) * cellWidth, box.y + double(row) * cellHeight, cellWidth, cellHeight });
        }
    }
    fillPath(path, ink);
}

// An explicit pillText always wins, even when empty. Page and error screens show the url's host,
// or the whole url when it has no host. Everything else shows the search prompt, and `prompt` then
// selects the placeholder colour.
std::string Painter::pillText(bool& prompt) const
{
    prompt = false;
    if (m_screen.pillText)
        return *m_screen.pillText;
    if (m_screen.screen == Kind::Page || m_screen.screen == Kind::Error) {
        if (auto host = hostOf(m_screen.url))
            return *host;
        if (!m_screen.url.empty())
            return m_screen.url;
    }
    prompt = true;
    return kSearchPrompt;
}

void Painter::statusBar(const Color& ink)
{
    // The clock sits in the left ear of the status bar, well inside the top 7 % of the screen
    // and the left 30 % of its width.
    double centreY = tablet() && !compact() ? pt(12) : pt(21);
    Font clockFont = Font::system(tablet() && !compact() ? 15 : 17, FontWeight::Semibold);
    Rect clockFrame = tablet() && !compact()
        ? Rect { pt(20), centreY - pt(10), pt(90), pt(20) }
        : Rect { m_w * 0.165 - pt(45), centreY - pt(12), pt(90), pt(24) };
    m_out.clock = drawText(m_screen.clock, clockFont, clockFrame, ink,
        tablet() && !compact() ? TextAlignment::Leading : TextAlignment::Centre);

    // Signal, Wi-Fi and battery at the right.
    double right = m_w - (tablet() && !compact() ? pt(20) : m_w * 0.07);
    double batteryWidth = pt(25), batteryHeight = pt(12);
    Rect battery { right - batteryWidth, centreY - batteryHeight / 2, batteryWidth, batteryHeight };
    Path outline;
    // The outline is stroked at 40 % ink with the charge level filled 2 points inside it; the
    // small nub sits 1 point to the right.
    outline.addRoundedRect(battery, pt(3.5), CornerStyle::Continuous);
    stroke(m_cr, outline, StrokeStyle::butt(pt(1)), ink.opacity(0.4));
    Path level;
    level.addRoundedRect(battery.insetBy(pt(2), pt(2)), pt(2), CornerStyle::Continuous);
    fillPath(level, ink);
    Path nub;
    nub.addRoundedRect({ battery.maxX() + pt(1), centreY - pt(2), pt(1.5), pt(4) }, pt(0.75), CornerStyle::Circular);
    fillPath(nub, ink.opacity(0.4));

    double wifiCentreX = battery.x - pt(16);
    Path wifi;
    wifi.moveTo({ wifiCentreX, centreY + pt(5) });
    // A wedge: the arc of radius 12 points from 225 to 315 closed back to its centre, 5 points
    // below the row's centre.
    wifi.addArc({ wifiCentreX, centreY + pt(5) }, pt(12), 225, 315);
    wifi.close();
    fillPath(wifi, ink);

    double barsRight = wifiCentreX - pt(14);
    Path signal;
    for (int i = 0; i < 4; ++i) {
        // Bar heights are 4, 6.4, 8.8 and 11.2 points, all resting on the same baseline. Bar i
        // starts 3 points per remaining bar plus 1.5 points per gap to the left of barsRight, so
        // the last bar ends exactly at barsRight.
        double height = pt(4 + 2.4 * i);
        signal.addRoundedRect({ barsRight - pt(3) * (4 - i) - pt(1.5) * (3 - i), centreY + pt(5) - height, pt(3), height }, pt(1), CornerStyle::Circular);
    }
    fillPath(signal, ink);
}

void Painter::compactToolbar(const std::string& text, bool prompt)
{
    // The toolbar of a phone in portrait scales with the screen width alone: u is one pixel of
    // a 1206-pixel-wide screen.
    double u = m_w / 1206;
    // A band 260 units tall along the bottom: 260 pixels on a 1206-pixel-wide screen, 520 on one
    // twice as wide.
    fillRect({ 0, m_h - 260 * u, m_w, 260 * u }, m_palette.toolbar);

    // The capsule spans 270 to 940 units across and 117 to 228 units above the bottom. Its
    // rectangle is recorded as the pill.
    Rect pill { 270 * u, m_h - 228 * u, 670 * u, 111 * u };
    Path capsule;
    capsule.addRoundedRect(pill, pill.height / 2, CornerStyle::Circular);
    fillPath(capsule, m_palette.pill);
    stroke(m_cr, capsule, StrokeStyle::butt(2 * u), m_palette.pillBorder);
    m_out.pill = pill;

    // A circle of radius 66 units centred at (1031 u, 174 u above the bottom).
    Rect button { 1031 * u - 66 * u, m_h - 174 * u - 66 * u, 132 * u, 132 * u };
    Path circle;
    circle.addEllipse(button);
    fillPath(circle, m_palette.pill);
    stroke(m_cr, circle, StrokeStyle::butt(2 * u), m_palette.pillBorder);

    // Each control region gives its own pixel box for this screen size, and its glyph is drawn
    // there. Regions not named "bars" or "arrow" are recorded as the squares.
    for (const NCV::ControlRegion& region : NCV::compactControlRegions()) {
        NCV::Rect r = region.pixelRect(m_screen.width, m_screen.height);
        Rect box { r.x, r.y, r.width, r.height };
        drawGlyph(*region.glyph, box, m_palette.glyph);
        if (region.name == "bars")
            m_out.bars = box;
        else if (region.name == "arrow")
            m_out.arrow = box;
        else
            m_out.squares = box;
    }

    // The host is centred in the compact pill rectangle (0.32 W to 0.69 W, 0.105 W to 0.18 W
    // above the bottom), more than a line's height clear of the controls on either side, so
    // that it is read as a text of its own.
    Rect frame { 436 * u, m_h - 172 * u - pt(14), 339 * u, pt(28) };
    m_out.pillText = drawText(text, Font::system(17, FontWeight::Medium), frame, prompt ? m_palette.placeholder : m_palette.text, TextAlignment::Centre);

    // The home indicator: 134 by 5 points, centred 13 points above the bottom.
    Path indicator;
    indicator.addRoundedRect({ m_w / 2 - pt(67), m_h - pt(13), pt(134), pt(5) }, pt(2.5), CornerStyle::Circular);
    fillPath(indicator, m_palette.text);
}

void Painter::anchoredToolbar(const std::string& text, bool prompt)
{
    // The address row sits below the status bar when that shows. Its centre is rounded to a whole
    // pixel, for example 48 + 56 = 104 at scale 2 with the status bar. The toolbar fill starts at
    // the very top.
    double statusHeight = showsStatusBar() ? pt(24) : 0;
    double centreY = std::round(statusHeight + pt(28));
    fillRect({ 0, 0, m_w, centreY + pt(28) }, m_palette.toolbar);

    // Half the screen's width in points, kept between 300 and 560. A 1032-point tablet gives 516
    // points, or 1032 pixels at scale 2.
    double pillWidth = std::clamp(m_w / m_s * 0.5, 300.0, 560.0);
    // The pill's left edge and width are snapped to the two-point grid (4 pixels at scale 2), so
    // its ends land where the control search steps.
    Rect pill { onControlGrid(m_w / 2 - pt(pillWidth) / 2), centreY - pt(18), onControlGrid(pt(pillWidth)), pt(36) };
    Path capsule;
    capsule.addRoundedRect(pill, pill.height / 2, CornerStyle::Circular);
    fillPath(capsule, m_palette.pill);
    stroke(m_cr, capsule, StrokeStyle::butt(pt(0.67)), m_palette.pillBorder);
    m_out.pill = pill;

    // The controls at their native sizes, centred on the row and placed on the two-point grid
    // along which they are searched.
    Rect bars { onControlGrid(pill.x + pt(12)), centreY - pt(21) / 2, pt(62.0 / 3), pt(21) };
    Rect arrow { onControlGrid(pill.maxX() - pt(12) - pt(21)), centreY - pt(24) / 2, pt(21), pt(24) };
    Rect squares { onControlGrid(pill.maxX() + pt(28)), centreY - pt(28) / 2, pt(28), pt(28) };
    drawGlyph(NCV::barsGlyph(), bars, m_palette.glyph);
    drawGlyph(NCV::arrowGlyph(), arrow, m_palette.glyph);
    drawGlyph(NCV::squaresGlyph(), squares, m_palette.glyph);
    m_out.bars = bars;
    m_out.arrow = arrow;
    m_out.squares = squares;

    // The text frame spans the gap between the bars and the arrow, less 24 points on each side.
    Rect frame { bars.maxX() + pt(24), centreY - pt(14), arrow.minX() - bars.maxX() - pt(48), pt(28) };
    m_out.pillText = drawText(text, Font::system(17, FontWeight::Medium), frame, prompt ? m_palette.placeholder : m_palette.text, TextAlignment::Centre);
}

void Painter::pageLines(double top, double bottom)
{
    std::vector<std::string> lines = m_screen.lines;
    Font font = Font::system(20);
    // As many lines as asked for fit when they can be 30 to 56 points apart; the rest are cut.
    double spacing = lines.empty() ? pt(56) : std::clamp((bottom - top) / double(lines.size()), pt(30), pt(56));
    double margin = pt(24);
    double y = top;
    for (const std::string& line : lines) {
        // A line whose lower half would pass the bottom is not drawn, and neither is any after it;
        // only drawn lines are recorded.
        if (y + spacing / 2 > bottom)
            break;
        m_out.pageLines.push_back(drawText(line, font, { margin, y - pt(14), m_w - 2 * margin, pt(28) }, m_palette.text));
        y += spacing;
    }
}

void Painter::errorPage(double top, double bottom)
{
    // The title sits 35 % of the way down the body, with the wrapped message starting 44 points
    // below it.
    double middle = top + (bottom - top) * 0.35;
    drawText(kErrorTitle, Font::system(22, FontWeight::Semibold), { pt(24), middle - pt(16), m_w - pt(48), pt(32) }, m_palette.text, TextAlignment::Centre);
    Font font = Font::system(17);
    // The message column is at most 560 points wide and keeps 32 points clear on each side.
    double width = std::min(m_w - pt(64), pt(560));
    double y = middle + pt(44);
    for (const std::string& line : wrap(kErrorMessage, font, width)) {
        drawText(line, font, { m_w / 2 - width / 2, y - pt(12), width, pt(24) }, m_palette.secondary, TextAlignment::Centre);
        y += pt(26);
    }
}

void Painter::startPage(double top, double bottom)
{
    double margin = pt(24);
    // A centred column at most 640 points wide, inside 24-point margins.
    double column = std::min(m_w - 2 * margin, pt(640));
    double left = m_w / 2 - column / 2;
    double y = top + pt(20);
    drawText("Start Page", Font::system(30, FontWeight::Bold), { left, y - pt(20), column, pt(40) }, m_palette.text);
    y += pt(64);
    drawText("Favorites", Font::system(22, FontWeight::Semibold), { left, y - pt(16), column, pt(32) }, m_palette.text);
    y += pt(30);
    const Color tiles[] = { Color::hex("34C759"), Color::hex("FF9500"), Color::hex("5856D6"), Color::hex("FF2D55") };
    const char* names[] = { "Apple", "Maps", "News", "Music" };
    double tile = pt(60);
    double step = column / 4;
    for (int i = 0; i < 4; ++i) {
        Rect box { left + step * i + (step - tile) / 2, y, tile, tile };
        Path path;
        path.addRoundedRect(box, pt(12), CornerStyle::Continuous);
        fillPath(path, tiles[i]);
        drawText(names[i], Font::system(12), { box.x - pt(10), box.maxY() + pt(4), tile + pt(20), pt(16) }, m_palette.secondary, TextAlignment::Centre);
    }
    y += tile + pt(60);
    // Sections are dropped once the next one would start below the body's bottom; the check runs
    // only before each heading.
    if (y > bottom)
        return;
    drawText("Privacy Report", Font::system(22, FontWeight::Semibold), { left, y - pt(16), column, pt(32) }, m_palette.text);
    y += pt(24);
    Rect card { left, y, column, pt(64) };
    Path path;
    path.addRoundedRect(card, pt(12), CornerStyle::Continuous);
    fillPath(path, m_screen.theme == SafariScreen::Theme::Dark ? Color::hex("2C2C2E") : Color::hex("F2F2F7"));
    drawText("Safari has prevented trackers from profiling you", Font::system(15), card.insetBy(pt(16), 0), m_palette.secondary);
    y += pt(112);
    if (y > bottom)
        return;
    drawText("Reading List", Font::system(22, FontWeight::Semibold), { left, y - pt(16), column, pt(32) }, m_palette.text);
}

void Painter::tutorialCard()
{
    // Dims the whole screen, toolbar and status bar included, before the card is drawn.
    fillRect({ 0, 0, m_w, m_h }, Color::black().opacity(0.35));
    double width = std::min(m_w - pt(32), pt(520));
    // The card is 190 points tall with the Close button and 140 without.
    double height = pt(m_screen.tutorialClose ? 190 : 140);
    // The card rests above the compact toolbar (280 units up) or 40 points above the bottom in the
    // anchored layout.
    double bottom = compact() ? m_h - 280 * (m_w / 1206) : m_h - pt(40);
    Rect card { m_w / 2 - width / 2, bottom - height, width, height };
    Path path;
    path.addRoundedRect(card, pt(20), CornerStyle::Continuous);
    fillPath(path, m_palette.card);
    drawText("View Bookmarks", Font::system(22, FontWeight::Semibold), { card.x + pt(20), card.y + pt(18), card.width - pt(40), pt(32) }, m_palette.text);
    Font body = Font::system(15);
    double y = card.y + pt(66);
    for (const std::string& line : wrap("Open your bookmarks, Reading List and History from the toolbar.", body, card.width - pt(40))) {
        drawText(line, body, { card.x + pt(20), y - pt(10), card.width - pt(40), pt(20) }, m_palette.secondary);
        y += pt(22);
    }
    if (m_screen.tutorialClose) {
        Rect button { card.midX() - pt(70), card.maxY() - pt(64), pt(140), pt(44) };
        Path capsule;
        capsule.addRoundedRect(button, button.height / 2, CornerStyle::Circular);
        fillPath(capsule, m_palette.accent);
        drawText("Close", Font::system(17, FontWeight::Semibold), button, Color::white(), TextAlignment::Centre);
    }
}

void Painter::homeScreen()
{
    // A vertical gradient from top to bottom colour. Cairo keeps its own reference once the
    // pattern is set as the source, so it is destroyed right after painting.
    cairo_pattern_t* wallpaper = cairo_pattern_create_linear(0, 0, 0, m_h);
    bool dark = m_screen.theme == SafariScreen::Theme::Dark;
    Color top = dark ? Color::hex("101A3A") : Color::hex("3A7BD5");
    Color bottom = dark ? Color::hex("2A1245") : Color::hex("8E54E9");
    cairo_pattern_add_color_stop_rgb(wallpaper, 0, top.red, top.green, top.blue);
    cairo_pattern_add_color_stop_rgb(wallpaper, 1, bottom.red, bottom.green, bottom.blue);
    cairo_set_source(m_cr, wallpaper);
    cairo_paint(m_cr);
    cairo_pattern_destroy(wallpaper);

    statusBar(Color::white());
    const Color colours[] = { Color::hex("34C759"), Color::hex("FF9500"), Color::hex("FF3B30"), Color::hex("5AC8FA"),
        Color::hex("FFCC00"), Color::hex("AF52DE"), Color::hex("8E8E93"), Color::hex("FF2D55") };
    const char* names[] = { "Mail", "Calendar", "Photos", "Camera", "Maps", "Weather", "Clock", "Notes",
        "Reminders", "Stocks", "Books", "Health", "Wallet", "Settings", "Files", "Podcasts" };
    // One column per 110 points, but at least four: 402 points gives 3, which is raised to 4.
    int columns = std::max(4, int(m_w / m_s / 110));
    double step = m_w / columns;
    double icon = pt(62);
    int index = 0;
    // Rows start at 70 points or 8 % of the height, whichever is lower down, and step 100 points.
    // They stop before the dock area. The 24-icon limit is checked only before each row, so a
    // started row is always finished. Names repeat every 16 icons and colours every 8.
    for (double y = std::max(pt(70), m_h * 0.08); y + icon + pt(30) < m_h - pt(150) && index < 24; y += pt(100)) {
        for (int c = 0; c < columns; ++c, ++index) {
            Rect box { step * c + (step - icon) / 2, y, icon, icon };
            Path path;
            path.addRoundedRect(box, pt(14), CornerStyle::Continuous);
            fillPath(path, colours[index % std::size(colours)]);
            drawText(names[index % std::size(names)], Font::system(12), { box.x - pt(14), box.maxY() + pt(4), icon + pt(28), pt(16) }, Color::white(), TextAlignment::Centre);
        }
    }
    Rect dock { pt(12), m_h - pt(110), m_w - pt(24), pt(96) };
    Path dockPath;
    dockPath.addRoundedRect(dock, pt(32), CornerStyle::Continuous);
    fillPath(dockPath, Color::white().opacity(0.25));
    for (int c = 0; c < 4; ++c) {
        double dockStep = dock.width / 4;
        Rect box { dock.x + dockStep * c + (dockStep - icon) / 2, dock.midY() - icon / 2, icon, icon };
        Path path;
        path.addRoundedRect(box, pt(14), CornerStyle::Continuous);
        fillPath(path, colours[(c * 3 + 1) % std::size(colours)]);
    }
    Path indicator;
    indicator.addRoundedRect({ m_w / 2 - pt(67), m_h - pt(13), pt(134), pt(5) }, pt(2.5), CornerStyle::Circular);
    fillPath(indicator, Color::white());
}

void Painter::paint()
{
    // Black, white and home screens carry no Safari chrome and return here. Every other kind gets
    // the page colour, body, toolbar and status bar.
    switch (m_screen.screen) {
    case Kind::Black:
        fillRect({ 0, 0, m_w, m_h }, Color::black());
        return;
    case Kind::White:
        fillRect({ 0, 0, m_w, m_h }, Color::white());
        return;
    case Kind::Home:
        homeScreen();
        return;
    default:
        break;
    }

    fillRect({ 0, 0, m_w, m_h }, m_palette.page);
    // The page runs from below the status bar (compact) or the address row (anchored) to above
    // the bottom toolbar; its lines stay between 14 % and 91 % of the height from the bottom.
    double top = compact() ? m_h * 0.12 : std::max(m_h * 0.12, (showsStatusBar() ? pt(24) : 0) + pt(56) + pt(36));
    // On a compact 1206 × 2622 screen, u is 1 and the toolbar allowance gives 2342. The 84 % cap
    // then lowers the bottom to 2202.48.
    double bottom = compact() ? m_h - 280 * (m_w / 1206) : m_h - pt(30);
    bottom = std::min(bottom, m_h * 0.84);
    switch (m_screen.screen) {
    case Kind::Page:
        pageLines(top, bottom);
        break;
    case Kind::Error:
        errorPage(top, bottom);
        break;
    case Kind::Start:
    case Kind::Tutorial:
        startPage(top, bottom);
        break;
    default:
        break;
    }

    // The toolbar goes after the body so it covers any overflow. The status bar goes after the
    // toolbar because the anchored toolbar fills from the very top and would otherwise hide it.
    bool prompt = false;
    std::string text = pillText(prompt);
    if (compact())
        compactToolbar(text, prompt);
    else
        anchoredToolbar(text, prompt);
    // No camera island is drawn: no check looks at it, and a large black blob at the top throws
    // off the text recogniser's reading of other lines.
    if (showsStatusBar())
        statusBar(m_palette.status);
    // The tutorial card is painted last, so its dimming covers everything beneath.
    if (m_screen.screen == Kind::Tutorial)
        tutorialCard();
}

JSON rectJSON(const Rect& r)
{
    return JSON { { "x", r.x }, { "y", r.y }, { "width", r.width }, { "height", r.height } };
}

}

// An explicit scale always wins. Otherwise a shorter side of 1400 pixels or more means 2 pixels a
// point, else 3; 1206 × 2622 gives 3.
double SafariScreen::pointScale() const
{
    if (scale)
        return *scale;
    return std::min(width, height) >= kTabletSide ? 2 : 3;
}

Expected<SafariScreen, std::string> SafariScreen::fromJSON(const JSON& json)
{
    if (!json.isObject())
        return Unexpected(std::string("the screen description must be a JSON object"));
    SafariScreen screen;
    // Keys that are absent keep the screen's defaults. A present value must be a finite whole
    // number from 1 to the largest side, so 402.5, 0 and 16385 are all refused.
    auto size = [&](const char* key, int& into) -> std::optional<std::string> {
        const JSON& value = json[key];
        if (!value.exists())
            return std::nullopt;
        double n = value.number();
        if (!value.isNumber() || !std::isfinite(n) || n != std::floor(n) || n < 1 || n > kLargestSide)
            return std::string(key) + " must be a whole number from 1 to 16384";
        into = int(n);
        return std::nullopt;
    };
    if (auto problem = size("width", screen.width))
        return Unexpected(*problem);
    if (auto problem = size("height", screen.height))
        return Unexpected(*problem);
    // A present scale must be a finite number from 0.5 to 8; fractions are allowed here.
    if (json["scale"].exists()) {
        double s = json["scale"].number();
        if (!json["scale"].isNumber() || !std::isfinite(s) || s < 0.5 || s > 8)
            return Unexpected(std::string("scale must be a number of pixels a point from 0.5 to 8"));
        screen.scale = s;
    }
    // Stores the position of the matching name, and the casts below take that position as the enum
    // value, so each list must stay in its enum's order. A name not in the list, or a non-string,
    // gives a message listing the names, such as: theme must be one of "light" "dark".
    auto choice = [&](const char* key, std::initializer_list<std::string_view> names, int& into) -> std::optional<std::string> {
        const JSON& value = json[key];
        if (!value.exists())
            return std::nullopt;
        int index = 0;
        for (std::string_view name : names) {
            if (value.isString() && value.string() == name) {
                into = index;
                return std::nullopt;
            }
            ++index;
        }
        std::string message = std::string(key) + " must be one of";
        for (std::string_view name : names)
            message += std::string(" \"") + std::string(name) + "\"";
        return message;
    };
    // Absent keys keep position 0: light, compact and page.
    int theme = 0, layout = 0, kind = 0;
    if (auto problem = choice("theme", { "light", "dark" }, theme))
        return Unexpected(*problem);
    if (auto problem = choice("layout", { "compact", "anchored" }, layout))
        return Unexpected(*problem);
    if (auto problem = choice("screen", { "page", "error", "start", "tutorial", "home", "black", "white" }, kind))
        return Unexpected(*problem);
    screen.theme = SafariScreen::Theme(theme);
    screen.layout = SafariScreen::Layout(layout);
    screen.screen = SafariScreen::Kind(kind);

    auto text = [&](const char* key, std::string& into) -> std::optional<std::string> {
        const JSON& value = json[key];
        if (!value.exists())
            return std::nullopt;
        if (!value.isString())
            return std::string(key) + " must be a string";
        into = value.string();
        return std::nullopt;
    };
    if (auto problem = text("url", screen.url))
        return Unexpected(*problem);
    if (auto problem = text("clock", screen.clock))
        return Unexpected(*problem);
    // A pillText that is present, even if empty, is kept, and it then overrides the host that
    // would otherwise show.
    if (json["pillText"].exists()) {
        std::string pill;
        if (auto problem = text("pillText", pill))
            return Unexpected(*problem);
        screen.pillText = pill;
    }
    if (json["tutorialClose"].exists()) {
        if (!json["tutorialClose"].isBool())
            return Unexpected(std::string("tutorialClose must be true or false"));
        screen.tutorialClose = json["tutorialClose"].boolean();
    }
    const JSON& lines = json["lines"];
    if (lines.isArray()) {
        for (const JSON& line : lines.array()) {
            if (!line.isString())
                return Unexpected(std::string("lines must be a list of strings or a count"));
            screen.lines.push_back(line.string());
        }
    } else if (lines.isNumber()) {
        double n = lines.number();
        if (!std::isfinite(n) || n != std::floor(n) || n < 0 || n > 200)
            return Unexpected(std::string("a count of lines must be a whole number from 0 to 200"));
        for (int i = 0; i < int(n); ++i)
            screen.lines.push_back(generatedLine(std::size_t(i)));
    } else if (lines.exists()) {
        return Unexpected(std::string("lines must be a list of strings or a count"));
    }
    return screen;
}

JSON PaintedScreen::describe() const
{
    // Rectangles that were never drawn are left out, while pageLines is always present, even if
    // empty. Keys keep the order they were added in.
    JSON::Object members;
    auto put = [&](const char* key, const std::optional<Rect>& r) {
        if (r)
            members.emplace_back(key, rectJSON(*r));
    };
    put("clock", clock);
    put("pill", pill);
    put("pillText", pillText);
    put("bars", bars);
    put("arrow", arrow);
    put("squares", squares);
    JSON::Array lines;
    for (const Rect& r : pageLines)
        lines.push_back(rectJSON(r));
    members.emplace_back("pageLines", JSON(std::move(lines)));
    return JSON(std::move(members));
}

Expected<PaintedScreen, std::string> paintSafariScreen(const SafariScreen& screen)
{
    // The bounds are checked again because a SafariScreen can be built in code without going
    // through fromJSON.
    if (screen.width < 1 || screen.height < 1 || screen.width > kLargestSide || screen.height > kLargestSide)
        return Unexpected(std::string("a screen is 1 to 16384 pixels on each side"));
    PaintedScreen painted;
    // The surface is owned by the returned PaintedScreen, so it is released with it, including on
    // the error returns below.
    painted.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, screen.width, screen.height));
    if (cairo_surface_status(painted.surface.get()) != CAIRO_STATUS_SUCCESS)
        return Unexpected(std::string("cannot create a picture of that size"));
    cairo_t* cr = cairo_create(painted.surface.get());
    Painter(screen, cr, painted).paint();
    // The context's status is read before it is destroyed. The surface is flushed so that its
    // pixels can be read directly once this returns.
    bool healthy = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(painted.surface.get());
    if (!healthy)
        return Unexpected(std::string("painting failed"));
    return painted;
}

}
