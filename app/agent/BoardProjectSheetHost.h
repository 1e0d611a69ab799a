#pragma once

// BoardProjectSheetHost: presents the project editor for the board draft of the projects store.
// The application root answers "Save as project…" by handing the host a draft of the posting
// window's board; the draft goes into the store's `boardDraft` and the editor opens for it,
// transient for that window. While `boardDraft` holds a draft one editor shows it; a new draft
// replaces the editor, and clearing the draft closes it.
//
// Closing an editor (Cancel, a successful save) clears `boardDraft` only while it still holds
// that editor's own draft: a save that ends after its editor was cancelled, with the editor of
// another board open by then, leaves that other editor and its edits alone. Main thread only.

#include "app/sidecar/agents/AgentProjects.h"
#include "core/catalogue/Catalogue.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>

namespace lumora {

class BoardProjectSheetHost : public std::enable_shared_from_this<BoardProjectSheetHost> {
public:
    static std::shared_ptr<BoardProjectSheetHost> create(std::shared_ptr<AgentProjects> projects, Catalogue catalogue);
    ~BoardProjectSheetHost();
    BoardProjectSheetHost(const BoardProjectSheetHost&) = delete;
    BoardProjectSheetHost& operator=(const BoardProjectSheetHost&) = delete;

    // Puts `draft` into the store's `boardDraft`; its editor opens transient for `window` (may
    // be null).
    void present(ProjectDraft draft, GtkWindow* window);
    // The open editor, while there is one (tools and tests look at it).
    GtkWindow* editor() const { return m_editor; }

    struct Private { };
    BoardProjectSheetHost(Private, std::shared_ptr<AgentProjects> projects, Catalogue catalogue);

private:
    void draftChanged(const std::optional<ProjectDraft>& draft);
    void track(GtkWindow** slot, GtkWindow* window);
    void closeEditor();

    std::weak_ptr<AgentProjects> m_projects;
    Catalogue m_catalogue;
    GtkWindow* m_parent = nullptr; // weak
    GtkWindow* m_editor = nullptr; // weak
    std::optional<UUID> m_editorDraft;
    sigc::connection m_observer;
};

}
