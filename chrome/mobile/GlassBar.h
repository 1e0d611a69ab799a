#pragma once

// GlassBar: a floating Safari bar drawn as glass, laid out from the bar's catalogue record —
// the minimised address pill, the compact row (a back button, the address pill and a tabs or
// more button, each its own glass), the bottom toolbar in one capsule, or the address pill
// alone. The glass sits at the bar's visible position: above "floating" "insetBottom" for a
// bottom bar, below "floating" "insetTop" for others.
//
// Keys read from the bar's record: "floating" ("insetSide", "radius", "leadingDiameter",
// "trailingDiameter", "leading", "trailing", "gap"), "inset" "side", "visualHeight" and "role".
// A missing key takes the default written beside its use; a present key of the wrong kind reads
// as 0 or as empty text (a non-numeric "radius" gives square corners).

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "core/boards/Pane.h"
#include "core/resolver/Geometry.h"
#include "core/resolver/ResolvedPane.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// A browser version read as a whole decimal integer (an optional sign, then digits only), or
// nothing: "27" and "+27" read, "27.0", " 27" and "" do not.
std::optional<long long> wholeVersionNumber(std::string_view version);

struct GlassBar {
    Pane pane;
    ResolvedPane resolved;
    ChromeBar bar;
    std::string host;
    Color tint; // the page colour every glass shape of the bar is tinted from
    bool composited = false;
    bool canGoBack = false;
    bool canGoForward = false;

    enum class Layout { MinimisedPill, CompactRow, Toolbar, AddressPill };

    // What the bar's record and the pane make of it.
    struct Derived {
        Layout layout = Layout::AddressPill;
        double insetSide = 0;
        double radius = 0;
        double pillHeight = 0;
        double leadingDiameter = 0;
        double trailingDiameter = 0;
        std::string leading;
        std::string trailing;
        double gap = 8;
    };
    Derived derived() const;

    // Draws the bar into `box` (the bar's width × its height, at the bar's y, in screen points),
    // its glass kept between the safe area's left and right insets.
    void draw(const DrawContext&, const Rect& box) const;

private:
    void drawAddressPill(const DrawContext&, const Rect& pill, double radius) const;
};

}
