#pragma once

// KeyboardView: the software keyboard of a pane whose keyboard is open, drawn over the page
// inside the pane's screen — the iOS keyboard, the Android keyboard (GboardKeyboard) or, when a
// hardware keyboard is attached, the shortcut bar that stands in for the keys.
//
// It is a pure function of the pane, its resolved geometry, the catalogue's keyboard tables and
// an optional blurred page image (the backdrop). Its geometry answers where the keyboard sits on
// the screen, which of its parts a column cutout or a system area (the Android navigation area,
// a letterbox) covers, and how wide its key area may be. Every operation recomputes from the
// inputs; nothing is cached per pane.
//
// The chrome composition draws it as its second layer, when `isShown` holds; it then draws over
// the whole screen from the current origin, in screen points.
//
// Missing or mistyped JSON reads as empty text, 0, false or an empty list, and leads to the
// fallbacks written beside each operation. Nothing fails.

#include "chrome/keyboards/KeyboardTables.h"
#include "chrome/kit/DrawContext.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <cairo.h>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora {

// Insets of the keyboard in its reading direction (left to right: leading is the left side).
struct KeyboardInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    bool operator==(const KeyboardInsets&) const = default;
};

// The blurred page shown through the iOS keyboard: a bitmap of any pixel size and the size in
// points it stands for (the screen's). It is stretched over the part of the screen it covers:
// `frame` (screen points), or the whole screen.
struct KeyboardBackdrop {
    std::shared_ptr<cairo_surface_t> surface;
    Size size;
    std::optional<Rect> frame {};
};

// Draws the backdrop over a screen of `screen` points whose top-left corner is the current
// origin, inside the current clip. A screen, frame or image of no size draws nothing.
void drawKeyboardBackdrop(cairo_t*, const KeyboardBackdrop&, Size screen);

enum class KeyboardContent {
    IOS,      // the iOS keyboard
    Android,  // GboardKeyboard on the Android panel colour
    Hardware, // the hardware keyboard shortcut bar
};

// "ios", "android", "hardware".
std::string_view keyboardContentName(KeyboardContent);

// The metrics of the iOS keyboard's rows and bars, in points.
struct IOSKeyboardMetrics {
    bool compact = false; // a landscape phone keyboard about 224 high: the compact landscape set
    double keyGap = 0;
    double rowGap = 0;
    double sidePadding = 0;
    double verticalPadding = 0;
    double maxKeyHeight = 0;
    double accessoryBarHeight = 0;
    double predictionBarHeight = 0;
    double bottomAreaHeight = 0;
    double keyWidth = 0;
    double keyHeight = 0;
    double shiftKeyWidth = 0; // shift and delete
    double wideKeyWidth = 0;  // "123" and return
    double spaceKeyWidth = 0;

    struct Inputs {
        bool measured = false;          // the keyboard has a rectangle (measured or from the tables)
        bool compact = false;
        double accessoryRequest = 0;    // the resolved keyboard's "accessoryBar"
        double homeIndicatorHeight = 0; // of the first "home-indicator" bar
        double keyAreaWidth = 0;        // W
        double height = 0;              // H, the keyboard frame's
    };
    static IOSKeyboardMetrics compute(const Inputs&);
};

class KeyboardView {
public:
    // `tables` must outlive the view; by default the shared catalogue's.
    KeyboardView(Pane pane, ResolvedPane resolved, std::optional<KeyboardBackdrop> backdrop = std::nullopt,
        const KeyboardTables& tables = KeyboardTables::shared());

    // Whether the composition draws a keyboard: the pane's keyboard is open and the resolved
    // keyboard "height" is a number above 0.
    static bool isShown(const Pane&, const ResolvedPane&);

    const Pane& pane() const { return m_pane; }
    const ResolvedPane& resolved() const { return m_resolved; }
    const std::optional<KeyboardBackdrop>& backdrop() const { return m_backdrop; }
    const KeyboardTables& tables() const { return *m_tables; }

    // MARK: Geometry

    // Resolved "platform" "android", or a browser id containing "android" or "samsung".
    bool usesAndroidKeyboard() const;
    // The first artwork shape, over every bar in order, whose glyphs hold "system-keyboard";
    // null when there is none.
    JSON keyboardShape() const;
    // A landscape phone pane without a four-number shape rect, not on the Android keyboard: its
    // keyboard rectangle comes from the catalogue's landscape table.
    bool infersLandscapeKeyboard() const;
    // The shape's rect when it has four elements, else the landscape table's rect when the
    // keyboard is inferred, else nothing.
    std::optional<KeyboardRect> keyboardRect() const;
    // A keyboard rectangle exists and the pane is a phone in landscape (Android panes too).
    bool isLandscapePhoneKeyboard() const;
    // Where the keyboard sits: the shape's rect unchanged (not clipped to the screen); a table
    // rect moved down to the bottom edge; without a rect, the bottom strip of the resolved
    // keyboard "height" (0 when not a number) across the screen.
    Rect keyboardFrame() const;
    // The part of the keyboard a side column cutout covers, on its side.
    KeyboardInsets columnInsets() const;
    // The sides of the keyboard its iOS key rows and bars keep clear of: the column insets; on a
    // landscape phone the safe area's sides, where iOS leaves the cutout and the rounded corners
    // alone; and the room a cutout reaching into the keyboard takes, with 8 to spare, on both
    // sides. The Android keyboard has its column insets only. Top and bottom are 0.
    KeyboardInsets keyInsets() const;
    // The width the key rows may take: the frame less the key insets, capped for portrait
    // phone keyboards wider than the narrowest measured one allows (never for iPads or
    // landscape phones).
    double keyAreaWidth() const;
    // The system areas inside the keyboard (navigation paint, letterboxes, else bottom
    // navigation bars) that the Android keys keep clear of. Top is always 0.
    KeyboardInsets systemAreaInsets() const;
    // The frame the content is drawn in: a landscape phone keyboard about 224 high spans the
    // whole screen width, every other keyboard its own frame.
    Rect keyboardDrawFrame() const;
    // Which of the three drawings shows.
    KeyboardContent content() const;
    // The Android keyboard's panel colour, 1F1F1F dark and F2F3F5 otherwise; nothing when the
    // Android keyboard does not show.
    std::optional<Color> androidPanelColor() const;
    // The iOS keyboard's metrics for this keyboard.
    IOSKeyboardMetrics iosMetrics() const;

    // MARK: Drawing

    // Draws the content in `keyboardDrawFrame`, over the screen whose top-left corner is the
    // current origin.
    void draw(const DrawContext&) const;

private:
    enum class RectSource { None, Shape, Table };
    std::pair<std::optional<KeyboardRect>, RectSource> rectWithSource() const;
    std::vector<JSON> artworkShapes() const;
    bool isLandscapePhone() const;

    void drawIOS(const DrawContext&, const Rect& drawFrame) const;
    void drawAndroid(const DrawContext&, const Rect& drawFrame) const;

    Pane m_pane;
    ResolvedPane m_resolved;
    std::optional<KeyboardBackdrop> m_backdrop;
    const KeyboardTables* m_tables;
};

}
