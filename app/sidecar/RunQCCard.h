#pragma once

// RunQCCard: the result card of one QC target in the Run QC sheet: chip and title, the fidelity
// caption, "Captured · not checked", the engine's limitations (collapsed), the target's error,
// one group per check with its items, and the screenshot as a thumbnail (at most 260 high, kept
// in proportion) that opens the full image. Only a picture a run wrote is shown or opened: the
// card asks `isRunPicture`. Each image is loaded once, when the card is made.

#include "core/base/JSON.h"
#include "core/catalogue/Catalogue.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace lumora::RunQCCard {

struct Hooks {
    std::function<bool(const std::string& path)> isRunPicture;
    // Opens a file:// address with its default application (URIOpener::open by default).
    std::function<void(const std::string& uri)> open;
};

GtkWidget* create(const JSON& target, const Catalogue& catalogue, Hooks hooks);

}
