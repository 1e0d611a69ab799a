#pragma once

// The panel a pane's card lays over a page that could not be loaded: a warning triangle, "This
// page could not be loaded", the reason, and a "Retry" button, on a rounded card-coloured panel
// centred in the pane's screen with 18 points on either side. Captures draw it over the pane's
// picture, so that the picture shows what the card shows. It is drawn at the device's own size
// (a card at 100 % zoom), in the light or dark colours of the application.

#include "chrome/kit/Color.h"
#include "chrome/kit/Geometry.h"

#include <string>
#include <string_view>

typedef struct _cairo cairo_t;

namespace lumora::LoadFailurePanel {

inline constexpr std::string_view title = "This page could not be loaded";
inline constexpr std::string_view retry = "Retry";

// The text colour of the panel (its title and reason) over its background.
Color ink(bool dark);
Color background(bool dark);

// Where the panel stands in `area` (screen points) for that reason.
Rect frame(const Rect& area, const std::string& reason);
// Draws the panel in `area`.
void draw(cairo_t* cr, const Rect& area, const std::string& reason, bool dark);

}
