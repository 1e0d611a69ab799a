// The iOS keyboard of KeyboardView: an optional form accessory bar, an optional predictive bar,
// four rows of keys and the emoji and dictation symbols, on a panel over the blurred page. iPhone
// and iPad draw alike; they differ only through the keyboard's geometry.

#include "chrome/keyboards/KeyboardView.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/ChromeGlyph.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Path.h"
#include "chrome/kit/SystemSymbol.h"
#include "chrome/kit/Text.h"

#include <cmath>
#include <numbers>

namespace lumora {

namespace {

constexpr double kKeyRadius = 9;
constexpr double kLetterSize = 22;
constexpr double kNumbersSize = 20;
constexpr double kSymbolSize = 24;
constexpr double kEmojiRowSize = 28;
constexpr double kEmojiRowInset = 28;
constexpr double kEmojiRowLift = 6;
// The least room between the emoji and dictation symbols and the keyboard's bottom edge.
constexpr double kEmojiBottomMargin = 2;
constexpr double kBarTextSize = 17;
constexpr double kAccessoryInset = 16;
// SwiftUI's default spacing between the items of a horizontal stack.
constexpr double kDefaultSpacing = 8;
constexpr double kSecondaryOpacity = 0.5;
constexpr double kDividerOpacity = 0.18;
constexpr double kPanelTopRadius = 30;

double positive(double value)
{
    return std::max(0.0, value);
}

struct Palette {
    Color ink;
    Color key;
    Color panel;
    Color accessory;
};

Palette paletteFor(bool dark)
{
    if (dark)
        return { Color::white(), Color::hex("6B6B6B"), Color::hex("2B2B2D"), Color::hex("0A84FF") };
    return { Color::black(), Color::hex("FFFFFF"), Color::hex("E2E3E8"), Color::hex("007AFF") };
}

// A key: its face, then its label — a letter, "123", a blank, or a symbol.
void drawKey(const DrawContext& ctx, const Rect& frame, std::string_view name, const Palette& palette)
{
    cairo_t* cr = ctx.cr;
    Rect key { frame.x, frame.y, positive(frame.width), positive(frame.height) };
    Path face;
    face.addRoundedRect(key, kKeyRadius, CornerStyle::Continuous);
    fill(cr, face, palette.key);
    ctx.record(ItemKind::Shape, "key", key, palette.key, name);

    const char* symbol = name == "shift" ? "shift.fill" : name == "delete" ? "delete.left" : name == "return" ? "return" : nullptr;
    palette.ink.setSource(cr);
    if (symbol) {
        Rect placed = centred(SystemSymbol { symbol }.size(kSymbolSize), key);
        SystemSymbol { symbol }.draw(cr, placed);
        ctx.record(ItemKind::Symbol, symbol, placed, palette.ink);
        return;
    }
    if (name == "space")
        return;
    Text label(std::string(name), Font::system(name == "123" ? kNumbersSize : kLetterSize));
    label.draw(cr, key, TextAlignment::Centre);
    ctx.recordText(label.text(), centred(label.idealSize(), key), palette.ink);
}

// Keys of one width side by side from `x`, `gap` apart.
void drawLetters(const DrawContext& ctx, std::string_view letters, double x, double y, const IOSKeyboardMetrics& m, const Palette& palette)
{
    for (char letter : letters) {
        drawKey(ctx, { x, y, m.keyWidth, m.keyHeight }, std::string_view(&letter, 1), palette);
        x += positive(m.keyWidth) + m.keyGap;
    }
}

double lettersWidth(std::size_t count, const IOSKeyboardMetrics& m)
{
    return double(count) * positive(m.keyWidth) + double(count - 1) * m.keyGap;
}

// The emoji and dictation symbols at the two ends of `band`, centred on its height.
void drawEmojiDictation(const DrawContext& ctx, const Rect& band, const Color& ink)
{
    Size smiling = SystemSymbol { "face.smiling" }.size(kEmojiRowSize);
    Size mic = SystemSymbol { "mic" }.size(kEmojiRowSize);
    Rect left = aligned(smiling, band, Alignment::Leading, Alignment::Centre);
    Rect right = aligned(mic, band, Alignment::Trailing, Alignment::Centre);
    ink.setSource(ctx.cr);
    SystemSymbol { "face.smiling" }.draw(ctx.cr, left);
    SystemSymbol { "mic" }.draw(ctx.cr, right);
    ctx.record(ItemKind::Symbol, "face.smiling", left, ink);
    ctx.record(ItemKind::Symbol, "mic", right, ink);
}

// The "back" chevron turned about its centre: +90° points it up, −90° down.
void drawTurnedChevron(const DrawContext& ctx, Point origin, double degrees, const Color& ink)
{
    ChromeGlyph glyph { "back", 20, 1.6 };
    Rect frame = Rect::of(origin, glyph.frameSize());
    {
        CairoGuard guard(ctx.cr);
        if (!translate(ctx.cr, frame.midX(), frame.midY()))
            return;
        cairo_rotate(ctx.cr, degrees * std::numbers::pi / 180);
        if (!translate(ctx.cr, -frame.width / 2, -frame.height / 2))
            return;
        ink.setSource(ctx.cr);
        glyph.draw(ctx.cr, {});
    }
    ctx.record(ItemKind::Glyph, degrees > 0 ? "back-up" : "back-down", frame, ink);
}

}

IOSKeyboardMetrics IOSKeyboardMetrics::compute(const Inputs& in)
{
    IOSKeyboardMetrics m;
    m.compact = in.compact;
    if (in.compact) {
        m.keyGap = 6;
        m.rowGap = 8;
        m.sidePadding = 4;
        m.verticalPadding = 0;
        m.maxKeyHeight = 32;
    } else {
        m.keyGap = 6.2;
        m.rowGap = 11;
        m.sidePadding = 6;
        m.verticalPadding = 2;
        m.maxKeyHeight = 43;
    }
    double W = in.keyAreaWidth, H = in.height;
    m.accessoryBarHeight = in.measured ? 0 : in.accessoryRequest;
    m.predictionBarHeight = in.measured ? 50 : 0;
    m.bottomAreaHeight = in.measured ? 0 : in.homeIndicatorHeight;
    m.keyWidth = positive((W - 2 * m.sidePadding - 9 * m.keyGap) / 10);
    double shared = positive((H - m.accessoryBarHeight - m.predictionBarHeight - 2 * m.verticalPadding - m.bottomAreaHeight) * 0.25 - m.rowGap);
    m.keyHeight = std::min({ 1.29 * m.keyWidth, m.maxKeyHeight, shared });
    if (in.measured)
        m.bottomAreaHeight = positive(H - m.predictionBarHeight - 2 * m.verticalPadding - 4 * m.keyHeight - 3 * m.rowGap);
    if (in.compact) {
        m.shiftKeyWidth = 4 * m.keyWidth / 3;
        m.wideKeyWidth = 2 * m.keyWidth + m.keyGap;
        m.spaceKeyWidth = 6 * m.keyWidth + 5 * m.keyGap;
    } else {
        m.shiftKeyWidth = std::min(0.116 * W, 46.5);
        m.wideKeyWidth = 0.255 * positive(W - 24);
        m.spaceKeyWidth = 0.49 * positive(W - 24);
    }
    return m;
}

void KeyboardView::drawIOS(const DrawContext& ctx, const Rect& drawFrame) const
{
    cairo_t* cr = ctx.cr;
    Palette palette = paletteFor(m_pane.theme == "dark");
    IOSKeyboardMetrics m = iosMetrics();
    Rect keyboard = keyboardFrame();
    KeyboardInsets sides = keyInsets();
    double L = sides.leading, R = sides.trailing;
    double W = keyAreaWidth();
    Dimensions screen = m_resolved.screen();
    Rect frame { drawFrame.x, drawFrame.y, positive(drawFrame.width), positive(keyboard.height) };

    CairoGuard guard(cr);
    // The panel's bottom corners are the screen's own where it sits on the screen's bottom edge
    // (square on a home-button iPhone, 18 on an iPad), so no page shows beside them.
    CornerRadii screenCorners = m_resolved.screenCorners();
    bool onBottomEdge = frame.maxY() >= screen.h - 0.5;
    CornerRadii corners { kPanelTopRadius, kPanelTopRadius, onBottomEdge ? screenCorners.bottomRight : 0,
        onBottomEdge ? screenCorners.bottomLeft : 0 };
    Path outline;
    outline.addRoundedRect(frame, corners, CornerStyle::Continuous);
    if (!clip(cr, outline))
        return;

    // The panel: the blurred page under it, then the panel colour, opaque without a backdrop.
    if (m_backdrop)
        drawKeyboardBackdrop(cr, *m_backdrop, { screen.w, screen.h });
    Color panel = palette.panel.opacity(m_backdrop ? 0.94 : 1);
    fillRect(cr, frame, panel);
    ctx.record(ItemKind::Shape, "keyboard-panel", frame, panel);

    double y = frame.y;
    if (m.accessoryBarHeight > 0) {
        Rect bar { frame.x + L + kAccessoryInset, y, positive(frame.width - L - R - 2 * kAccessoryInset), m.accessoryBarHeight };
        double glyphY = bar.midY() - 10;
        drawTurnedChevron(ctx, { bar.x, glyphY }, 90, palette.accessory);
        drawTurnedChevron(ctx, { bar.x + 20 + kDefaultSpacing + 16 + kDefaultSpacing, glyphY }, -90, palette.accessory);
        Text done("Done", Font::system(kBarTextSize, FontWeight::Semibold));
        Rect doneFrame = aligned(done.idealSize(), bar, Alignment::Trailing, Alignment::Centre);
        palette.accessory.setSource(cr);
        done.draw(cr, doneFrame.origin());
        ctx.recordText(done.text(), doneFrame, palette.accessory);
        y += m.accessoryBarHeight;
    }

    if (m.predictionBarHeight > 0) {
        // As wide as the keyboard frame (narrower than a compact landscape draw frame), centred.
        Rect bar { frame.x + (frame.width - keyboard.width) / 2 + L, y, positive(keyboard.width - L - R), m.predictionBarHeight };
        Color secondary = palette.ink.opacity(kSecondaryOpacity);
        Color divider = secondary.opacity(kDividerOpacity);
        double wordWidth = positive((bar.width - 2) / 3);
        const char* words[] = { "I", "The", "I\u2019m" };
        double x = bar.x;
        for (int i = 0; i < 3; ++i) {
            Rect cell { x, bar.y, wordWidth, bar.height };
            Text word(words[i], Font::system(kBarTextSize));
            secondary.setSource(cr);
            word.draw(cr, cell, TextAlignment::Centre);
            ctx.recordText(word.text(), centred(word.idealSize(), cell), secondary);
            x += wordWidth;
            if (i < 2) {
                Rect line = centred({ 1, 24 }, { x, bar.y, 1, bar.height });
                fillRect(cr, line, divider);
                ctx.record(ItemKind::Shape, "divider", line, divider);
                x += 1;
            }
        }
        y += m.predictionBarHeight;
    }

    // The key block: rows centred in the part of the frame a column cutout or the safe area
    // leaves free.
    double rowX = frame.x + L + (frame.width - L - R - W) / 2;
    double rowY = y + m.verticalPadding;
    double step = m.keyHeight + m.rowGap;

    drawLetters(ctx, "QWERTYUIOP", rowX + (W - lettersWidth(10, m)) / 2, rowY, m, palette);
    drawLetters(ctx, "ASDFGHJKL", rowX + (W - lettersWidth(9, m)) / 2, rowY + step, m, palette);

    // Shift and delete at the ends of the key area, the letters centred between them.
    double shift = positive(m.shiftKeyWidth);
    double inner = W - 2 * m.sidePadding;
    double letters = lettersWidth(7, m);
    double spacer = std::max(m.keyGap, (inner - 2 * shift - letters) / 2);
    double rowWidth = 2 * shift + 2 * spacer + letters;
    double x = rowX + m.sidePadding + (inner - rowWidth) / 2;
    drawKey(ctx, { x, rowY + 2 * step, shift, m.keyHeight }, "shift", palette);
    drawLetters(ctx, "ZXCVBNM", x + shift + spacer, rowY + 2 * step, m, palette);
    drawKey(ctx, { x + rowWidth - shift, rowY + 2 * step, shift, m.keyHeight }, "delete", palette);

    double wide = positive(m.wideKeyWidth), space = positive(m.spaceKeyWidth);
    double bottomWidth = 2 * wide + space + 2 * m.keyGap;
    x = rowX + (W - bottomWidth) / 2;
    drawKey(ctx, { x, rowY + 3 * step, wide, m.keyHeight }, "123", palette);
    drawKey(ctx, { x + wide + m.keyGap, rowY + 3 * step, space, m.keyHeight }, "space", palette);
    drawKey(ctx, { x + wide + space + 2 * m.keyGap, rowY + 3 * step, wide, m.keyHeight }, "return", palette);

    // A landscape phone keeps its keys inside the safe area: the emoji and dictation symbols then
    // stand at the two ends of the fourth row, outside the key area, as in the compact keyboard.
    if (m.compact || (isLandscapePhone() && std::min(L, R) >= kEmojiRowInset)) {
        // 28 in from the screen's edges.
        drawEmojiDictation(ctx, { frame.x + kEmojiRowInset, rowY + 3 * step, positive(frame.width - 2 * kEmojiRowInset), m.keyHeight },
            palette.ink);
    } else if (m.bottomAreaHeight > 0) {
        Rect band { frame.x + L + kEmojiRowInset, frame.maxY() - m.bottomAreaHeight - kEmojiRowLift,
            positive(frame.width - L - R - 2 * kEmojiRowInset), m.bottomAreaHeight };
        // A strip lower than the symbols (an iPad's 20) would push them past the keyboard's
        // bottom edge: they move up until they fit.
        double half = std::max(SystemSymbol { "face.smiling" }.size(kEmojiRowSize).height, SystemSymbol { "mic" }.size(kEmojiRowSize).height) / 2;
        band.y -= std::max(0.0, band.midY() + half + kEmojiBottomMargin - frame.maxY());
        drawEmojiDictation(ctx, band, palette.ink);
    }
}

}
