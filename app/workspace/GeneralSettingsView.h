#pragma once

// The General tab: the "App appearance" choice (applied at once), the automatic update switch
// (insensitive while updates are off), the versions text and the "Support" link. 560 wide,
// padded 24 with 36 at the top.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace lumora {

class Catalogue;
class UpdaterController;

// The stored `appAppearance` ("system", "light" or "dark"): read, and written and applied.
struct AppearanceBinding {
    std::function<std::string()> get;
    std::function<void(const std::string&)> set;
};

namespace GeneralSettingsView {

// A new view; it follows the updater until it is destroyed.
GtkWidget* create(const Catalogue& catalogue, UpdaterController& updater, AppearanceBinding appearance);

}

}
