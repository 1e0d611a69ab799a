#pragma once

// DesktopNative: the chrome of a real desktop browser window, replayed from the pane's
// desktop-chrome descriptor — the browser's controls recorded at one window width (the reference
// size) with their rectangles, anchors, roles and the palette of the window — together with the
// recorded surfaces and glyph ink of the browser's family (DesktopNativeResources.h). One drawing
// of the whole window chrome, `resolved.screen().w` wide and the descriptor's "barHeight" high;
// each desktop bar shows the slice of it that lies over the bar (DesktopChrome).
//
// Back to front: the toolbar background, the tab strip background, every control (a glyph, or a
// filled shape with its outline and text: tabs, the address field, capsules), the recorded
// surfaces (Safari only), the window buttons (the traffic lights, or Windows caption buttons),
// and for Safari the history capsule's divider and the bar's bottom separator.
//
// Placement. A descriptor the resolver placed ("controlsResolved" true) is drawn as it stands.
// Otherwise every control and surface follows the change of window width by its anchor, the
// Safari address field is refitted between its neighbours, and on Windows the tab row moves as
// the resolver moves it, so an unplaced descriptor lands where the resolver would have put it.
//
// Appearance is dark when the pane's theme is "dark", or "system" while the colour scheme is
// dark. Recorded colours are light captures; dark appearance takes the descriptor's dark palette,
// the built-in dark palettes of Chrome, Edge and Firefox, or the dark adaptation of the recorded
// colour. A pure function of its fields: nothing is kept between drawings.

#include "chrome/desktop/DesktopControlShape.h"
#include "chrome/desktop/DesktopNativeResources.h"
#include "chrome/desktop/NativeDesktopGlyph.h"
#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "chrome/kit/Text.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_pattern cairo_pattern_t;

namespace lumora {

// The background of the toolbar or the tab strip: a solid colour, or a left-to-right gradient
// across the whole drawing through the colours recorded along the bar.
struct DesktopBarFill {
    struct Stop {
        double location = 0; // 0 at the leading edge, 1 at the trailing edge
        Color color;
        bool operator==(const Stop&) const = default;
    };
    Color solid;             // when there are no stops
    std::vector<Stop> stops; // in sample order

    // A new Cairo pattern: the solid colour, or a linear gradient from the left to the right edge
    // of `frame` at its vertical centre. The caller destroys it.
    cairo_pattern_t* pattern(const Rect& frame) const;
    // Fills `rect` with the fill, the gradient spanning `frame`.
    void fill(cairo_t* cr, const Rect& rect, const Rect& frame) const;

    bool operator==(const DesktopBarFill&) const = default;
};

// What one glyph control shows (DesktopNative::glyphChoice).
struct DesktopGlyphChoice {
    enum class Kind {
        TabSearch,  // the built-in "down" button on its rounded square, 28 × 28
        Recorded,   // the recorded ink (`recorded`)
        Copilot,    // Edge's assistant artwork, 24 × 24
        Symbol,     // a platform symbol (`name`) at a point size (`size`)
        Vocabulary, // a glyph of the chrome vocabulary (`name`) of `size` and `stroke`
    };
    Kind kind = Kind::Vocabulary;
    std::string name;
    double size = 0;
    double stroke = 0;
    double opacity = 1; // 0.35 for a back or forward control that cannot be used
    std::optional<NativeDesktopGlyph> recorded;
};

// How far in from a control's two ends the glyphs drawn inside it reach (DesktopNative::glyphRoom).
struct DesktopGlyphRoom {
    double leading = 0;
    double trailing = 0;
};

// A text laid over a shape control (DesktopNative::controlText).
struct DesktopControlText {
    Text text;   // with the host's colour run for the address
    Color ink;   // the colour of the rest of the text
    Rect frame;  // where the text is set, inside the control
    TextAlignment alignment = TextAlignment::Leading;
    bool oneLine = true; // cut with an ellipsis where it is wider than its frame
};

struct DesktopNative {
    // Controls with these identifiers are window buttons, never drawn as ordinary controls.
    static constexpr std::array<std::string_view, 6> windowControlIds = { "traffic-lights", "window-close", "window-minimise",
        "window-minimize", "window-maximise", "window-zoom" };
    // The fill of a window button: red for close, yellow for minimise (either spelling), green for
    // every other id.
    static std::string_view windowButtonColor(std::string_view id);
    // The vocabulary glyph a control without a recording shows.
    static std::string glyphName(std::string_view id, std::string_view family);

    Pane pane;
    ResolvedPane resolved;
    JSON descriptor; // the desktop-chrome descriptor, always resolved.desktopChrome
    std::string title;
    bool canGoBack = false;
    bool canGoForward = false;
    ColorScheme colorScheme = ColorScheme::Light; // the scheme where the chrome is shown
    const DesktopNativeResources* resources = nullptr; // null: the process-wide resources

    // MARK: The descriptor and the resources

    // "chrome", "firefox" or "edge" for the three desktop browsers of those names; "safari" for
    // every other browser.
    std::string_view family() const;
    // The resolved platform is "windows", or the device is "surface-pro" or a "windows-" one.
    bool isWindows() const;
    // A Linux window: GNOME window buttons at the strip's trailing end, no traffic lights.
    bool isLinux() const;
    // The theme is "dark", or "system" while the colour scheme is dark.
    bool darkAppearance() const;
    // A [r, g, b] triple (bytes; a non-number counts as 0) dark-adapted in dark appearance;
    // `fallback` for anything else.
    Color color(const JSON& value, const Color& fallback) const;
    // The colour of a palette key ("tabs", "toolbar", "address", "capsule", "ink"): the
    // descriptor's dark palette in dark appearance, else the family's built-in dark colour
    // (not Safari), else the recorded colour dark-adapted; clear when the palette lacks it.
    Color paletteColor(std::string_view key) const;
    // The family's recorded surfaces (an empty list when there are none).
    const JSON::Array& surfaces() const;
    // The recorded ink of a control of the family; null when there is none.
    const JSON& recordedInk(std::string_view id) const;

    // MARK: Layout

    // Where a control or surface is drawn, in the drawing's coordinates; (0, 0, 0, 0) for one
    // without a "rect" of four elements.
    Rect placedRect(const JSON& element) const;
    // On Linux, a tab-strip control moved clear of the GNOME window buttons (those in the strip's
    // trailing half) or into the room the traffic lights leave (those in its leading half);
    // elsewhere `placed` unchanged.
    Rect linuxPlaced(const JSON& element, Rect placed) const;
    // "hidden" true, or Firefox 157's "share" button.
    bool isHidden(const JSON& control) const;
    // The background of "toolbar" or "tabs": the recorded samples along the bar as a gradient,
    // or the palette colour in dark appearance and where there are no samples.
    DesktopBarFill barFill(std::string_view key) const;

    // MARK: Texts

    // The pane's address as the field shows it: whole ("full"), its host ("host"), or without
    // its scheme (any other format).
    std::string addressText() const;
    // The address with its colours: the address ink, the host's first occurrence in the host ink
    // (in light appearance; dark appearance inks it all alike).
    Text addressAttributedText() const;
    // The text over a shape control placed at `rect`, by the first flag that holds: the address,
    // the tab's title, Chrome's profile label, the VPN label; nothing otherwise.
    std::optional<DesktopControlText> controlText(bool isAddress, bool isTab, bool isChromeProfile, bool isVPN,
        const Rect& rect) const;
    // The room the glyph controls drawn inside `rect` take at its two ends: from the rect's
    // leading edge to past the last glyph in its leading half, and from the first glyph in its
    // trailing half to its trailing edge, each with the gap a text keeps from a glyph.
    DesktopGlyphRoom glyphRoom(const Rect& rect) const;

    // MARK: Glyphs

    // What the glyph control `id` with its recorded ink `ink` (possibly null) shows at `rect`.
    DesktopGlyphChoice glyphChoice(std::string_view id, const JSON& ink, const Rect& rect) const;

    // MARK: Shape controls

    // The outline a shape control is filled in: Chrome's flared tab; otherwise corners of 4 in
    // Firefox 144, 9 for the tabs of the other families, else a capsule.
    DesktopControlShape controlShape(const JSON& control, const Rect& placed) const;
    // Its fill: clear for the VPN button; otherwise the palette's "tabs" for Chrome's profile
    // button, "toolbar" for a tab, "address" for the address field, "capsule" for the rest.
    Color controlFill(const JSON& control) const;

    // MARK: Drawing

    // The drawing's height: the descriptor's "barHeight" (0 when missing or not a number).
    double height() const;
    // Draws the whole window chrome with its top-left corner at `origin`.
    void draw(const DrawContext&, Point origin) const;

private:
    void drawControl(const DrawContext&, const JSON& control) const;
    void drawGlyphControl(const DrawContext&, const JSON& control, const Rect& placed) const;
    void drawShapeControl(const DrawContext&, const JSON& control, const Rect& placed) const;
    void drawOutline(const DrawContext&, bool isAddress, bool isTab, const Rect& placed) const;
    void drawSurface(const DrawContext&, const JSON& surface) const;
    void drawWindowButtons(const DrawContext&, double width) const;
    void drawSafariLines(const DrawContext&, double width) const;
};

}
