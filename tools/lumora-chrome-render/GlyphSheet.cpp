#include "tools/lumora-chrome-render/GlyphSheet.h"

#include "chrome/desktop/EdgeDocumentationGlyph.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Glyph.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/SystemSymbol.h"
#include "chrome/kit/Text.h"
#include "chrome/measured/NativeNavigationPath.h"
#include "chrome/mobile/AndroidStatusMark.h"
#include "chrome/mobile/AndroidSystemNavigation.h"
#include "chrome/mobile/NativeStatusMark.h"
#include "chrome/mobile/SafariGlyph.h"
#include "chrome/mobile/SafariToolbarMark.h"

#include <cairo.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace lumora::render {

namespace {

constexpr double kMargin = 24;
constexpr int kColumns = 6;
constexpr double kCellWidth = 140;
constexpr double kCellHeight = 84;
constexpr double kArtSide = 40;
constexpr double kTitleHeight = 30;
constexpr double kSectionGap = 14;

const Color kInk = Color::hex("1C1C1E");
const Color kLabel = Color::hex("6C6C70");
const Color kFrame = Color::hex("E5E5EA");

struct Cell {
    std::string label;
    // Draws the art into the 40 × 40 box given, in the ink already set.
    std::function<void(cairo_t*, const Rect&)> draw;
};

struct Section {
    std::string title;
    std::vector<Cell> cells;
};

std::vector<Section> sections()
{
    std::vector<Section> all;

    Section glyphs { "Glyph: the vocabulary, stroked 1.6 in a 24 \u00D7 24 box", {} };
    for (auto name : Glyph::names()) {
        glyphs.cells.push_back({ std::string(name), [name](cairo_t* cr, const Rect& box) {
            stroke(cr, Glyph { std::string(name) }.path(box), StrokeStyle::round(1.6 * box.width / 24));
        } });
    }
    all.push_back(std::move(glyphs));

    Section safari { "SafariGlyph: Safari toolbar marks at maximum 28, and its symbols", {} };
    std::vector<std::string_view> safariNames = SafariToolbarMark::ownNames();
    safariNames.push_back("reload");
    safariNames.push_back("lock");
    for (auto name : safariNames) {
        safari.cells.push_back({ std::string(name), [name](cairo_t* cr, const Rect& box) {
            SafariGlyph glyph { std::string(name), 28 };
            glyph.draw(cr, centred(glyph.frameSize(), box).origin());
        } });
    }
    all.push_back(std::move(safari));

    Section symbols { "System symbols (ChromeGlyph \"http-warning-triangle\" shows exclamationmark.triangle.fill)", {} };
    for (auto name : SystemSymbol::names()) {
        symbols.cells.push_back({ std::string(name), [name](cairo_t* cr, const Rect& box) {
            SystemSymbol { std::string(name) }.draw(cr, box.insetBy(4, 4));
        } });
    }
    all.push_back(std::move(symbols));

    Section android { "AndroidStatusMark: filled, 24 \u00D7 24 box", {} };
    for (auto name : AndroidStatusMark::names()) {
        android.cells.push_back({ std::string(name), [name](cairo_t* cr, const Rect& box) {
            fill(cr, AndroidStatusMark { std::string(name) }.path(box.insetBy(6, 6)));
        } });
    }
    all.push_back(std::move(android));

    Section native { "NativeStatusMark: pixel-run tables at half their size", {} };
    for (auto name : NativeStatusMark::names()) {
        native.cells.push_back({ std::string(name), [name](cairo_t* cr, const Rect& box) {
            const auto* g = NativeStatusMark::geometry(name);
            Rect frame = centred({ g->width / 2, g->height / 2 }, box);
            fill(cr, NativeStatusMark { std::string(name) }.path(frame));
        } });
    }
    all.push_back(std::move(native));

    Section navigation { "Navigation outlines (pixel classes, then our drawn glyphs, even-odd) and the Copilot glyph", {} };
    for (auto name : NativeNavigationPath::classes()) {
        navigation.cells.push_back({ std::string(name), [name](cairo_t* cr, const Rect& box) {
            Path outline = NativeNavigationPath { std::string(name) }.path(box.insetBy(8, 8));
            if (name == "chevron")
                stroke(cr, outline, StrokeStyle::round(1.6));
            else
                fill(cr, outline);
        } });
    }
    for (auto name : AndroidNavigationGlyph::names()) {
        navigation.cells.push_back({ std::string(name), [name](cairo_t* cr, const Rect& box) {
            fill(cr, AndroidNavigationGlyph { std::string(name) }.path(box.insetBy(8, 8)), CAIRO_FILL_RULE_EVEN_ODD);
        } });
    }
    navigation.cells.push_back({ "copilot", [](cairo_t* cr, const Rect& box) { EdgeDocumentationGlyph {}.draw(cr, box); } });
    all.push_back(std::move(navigation));
    return all;
}

double sectionHeight(const Section& section)
{
    int rows = int((section.cells.size() + kColumns - 1) / kColumns);
    return kTitleHeight + rows * kCellHeight + kSectionGap;
}

}

cairo_surface_t* drawGlyphSheet(double scale)
{
    auto all = sections();
    double width = 2 * kMargin + kColumns * kCellWidth;
    double height = 2 * kMargin;
    for (const Section& section : all)
        height += sectionHeight(section);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(width * scale)), int(std::ceil(height * scale)));
    cairo_t* cr = cairo_create(surface);
    lumora::scale(cr, scale, scale);
    fillRect(cr, { 0, 0, width, height }, Color::white());

    double y = kMargin;
    for (const Section& section : all) {
        kInk.setSource(cr);
        Text(section.title, Font::system(15, FontWeight::Semibold)).draw(cr, { kMargin, y + 4 });
        y += kTitleHeight;
        for (std::size_t i = 0; i < section.cells.size(); ++i) {
            const Cell& cell = section.cells[i];
            Rect frame { kMargin + double(i % kColumns) * kCellWidth, y + double(i / kColumns) * kCellHeight, kCellWidth, kCellHeight };
            Rect box { frame.midX() - kArtSide / 2, frame.y + 8, kArtSide, kArtSide };
            Path outline;
            outline.addRect(box.insetBy(-0.25, -0.25));
            stroke(cr, outline, StrokeStyle::butt(0.5), kFrame);
            kInk.setSource(cr);
            cell.draw(cr, box);
            kLabel.setSource(cr);
            // Every name is shown whole: a long one gets a smaller font rather than an ellipsis.
            double room = frame.width - 8;
            double size = 11;
            double wide = Text(cell.label, Font::system(size)).idealSize().width;
            if (wide > room)
                size *= room / wide;
            Text(cell.label, Font::system(size)).draw(cr, { frame.x + 4, box.maxY() + 8, room, 16 }, TextAlignment::Centre);
        }
        y += sectionHeight(section) - kTitleHeight;
    }
    cairo_destroy(cr);
    return surface;
}

}
