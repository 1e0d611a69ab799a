#pragma once

// ProjectsSection: the "Projects" group of the agent access settings: the QC-engine projects on
// this computer, each a row of its title and summary with an Actions menu (Edit…, Duplicate,
// Delete…), the files the engine skipped, and the store's last error with Dismiss. Projects are
// made by agents; the section makes none and its empty state says so.
//
// Everything is the store's: the section shows its published values and calls its operations.
// Its own state is the draft being edited and the project waiting for the delete confirmation.
// While it is on screen the store watches the projects folder; off screen the watch stops and the
// list keeps its last contents. Every Actions menu is insensitive while the store is busy.

#include "app/sidecar/agents/AgentProjects.h"
#include "core/catalogue/Catalogue.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace lumora::ProjectsSection {

struct Hooks {
    // Shows the delete confirmation (gtk_window_present by default); the application hands its
    // own alert presenter, which tools watch.
    std::function<void(GtkWidget* dialog)> presentAlert;
};

// The group, an AdwPreferencesGroup named "projects-section".
GtkWidget* create(std::shared_ptr<AgentProjects> projects, const Catalogue& catalogue, Hooks hooks = {});

}
