#pragma once

// What the engine views (the Engines tab, the agent engine set-up sheet) share: being counted as
// an engine observer of the Sidecar for exactly as long as they are mapped (shown in a shown
// window), +1 when one maps and −1 when it unmaps, so that opening and closing views in any order
// never leaves a count behind; an engine's row as a row of a boxed list; and the pieces their
// pages are made of (a wrapping label, a settings tab's scrolling page).

#include "app/sidecar/EngineInstallRow.h"

#include <gtk/gtk.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace lumora {

class Sidecar;

void observeEnginesWhileShown(GtkWidget* view, std::weak_ptr<Sidecar> sidecar);

// A boxed list's row that only holds `child`, 12 in from the sides and `verticalMargin` from
// the top and bottom; not activatable.
GtkWidget* paddedListRow(GtkWidget* child, int verticalMargin);

// The EngineInstallRow of `id`, padded as a list row; its accessible name is the engine's.
GtkWidget* engineListRow(const std::shared_ptr<Sidecar>& sidecar, const std::string& id, EngineInstallRow::Options options);

// A leading-aligned label that wraps (at words, else anywhere), named when `name` is given.
GtkWidget* wrappingLabel(const char* name, std::string_view text, std::initializer_list<const char*> classes = {});

// A settings tab: a frame of `width` × `height` (the size the settings window fits itself to)
// named `name`, whose page scrolls inside it: a clamped column for groups, 24 apart.
struct SettingsPage {
    GtkWidget* frame = nullptr;
    GtkWidget* scroller = nullptr;
    GtkWidget* page = nullptr;
};
SettingsPage settingsPage(const char* name, int width, int height);

}
