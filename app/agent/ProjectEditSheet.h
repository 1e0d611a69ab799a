#pragma once

// ProjectEditSheet: the modal editor of one project draft: its name, its addresses one per line,
// its light and dark themes and its notes, with the read-only preset and target lines. It edits
// its own copy of the draft; Save hands that copy to the projects store, which saves it through
// the QC engine. A failed save keeps the editor open with the store's sentence under the form
// and every field as the user left it; a successful one closes it.
//
// The editor ends exactly once, by Cancel, Escape, the window's close button, the window going
// with its parent, or a successful save: its window is destroyed and then `done` runs. Cancel
// during a save closes it at once; the save goes on in the store, and its completion, arriving
// after the editor closed, does nothing.

#include "app/sidecar/agents/AgentProjects.h"
#include "core/catalogue/Catalogue.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace lumora::ProjectEditSheet {

inline constexpr int width = 480;

// Presents the editor of `draft`, modal and transient for `parent` (may be null).
GtkWindow* present(std::shared_ptr<AgentProjects> projects, const Catalogue& catalogue, ProjectDraft draft, GtkWindow* parent,
    std::function<void()> done);

}
