/*
 * Opens a project editor for the board draft held by AgentProjects. `present` records the parent
 * window and sets the draft, and the store's change signal drives `draftChanged`, which opens or
 * closes the editor. When the editor closes, it clears its own draft from the store. Both windows
 * are held through GObject weak pointers, so a window destroyed elsewhere leaves null rather than
 * a dangling pointer.
 */
#include "app/agent/BoardProjectSheetHost.h"

#include "app/agent/ProjectEditSheet.h"

namespace lumora {

std::shared_ptr<BoardProjectSheetHost> BoardProjectSheetHost::create(std::shared_ptr<AgentProjects> projects, Catalogue catalogue)
{
    // The `Private` tag restricts construction to `create`, so every host is owned by a
    // shared_ptr, which `weak_from_this` in `draftChanged` relies on.
    auto host = std::make_shared<BoardProjectSheetHost>(Private {}, projects, std::move(catalogue));
    std::weak_ptr<BoardProjectSheetHost> weak = host;
    if (projects) {
        // Captures a weak pointer so that the store's signal never keeps the host alive. Without a
        // store, nothing is observed.
        host->m_observer = projects->boardDraft().changed().connect([weak](const std::optional<ProjectDraft>& draft) {
            if (auto host = weak.lock())
                host->draftChanged(draft);
        });
    }
    return host;
}

BoardProjectSheetHost::BoardProjectSheetHost(Private, std::shared_ptr<AgentProjects> projects, Catalogue catalogue)
    : m_projects(projects)
    , m_catalogue(std::move(catalogue))
{
}

BoardProjectSheetHost::~BoardProjectSheetHost()
{
    // Disconnects first so that no draft change reaches the host while it is torn down.
    m_observer.disconnect();
    track(&m_parent, nullptr);
    closeEditor();
}

void BoardProjectSheetHost::track(GtkWindow** slot, GtkWindow* window)
{
    // The old registration is removed before the slot is reused, so GTK never clears a slot that
    // now tracks another window.
    if (*slot)
        g_object_remove_weak_pointer(G_OBJECT(*slot), reinterpret_cast<gpointer*>(slot));
    *slot = window;
    if (window)
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(slot));
}

void BoardProjectSheetHost::present(ProjectDraft draft, GtkWindow* window)
{
    auto projects = m_projects.lock();
    if (!projects)
        return;
    // The parent is recorded before the draft is set, so the editor opened for this draft gets it.
    track(&m_parent, window);
    projects->boardDraft().set(std::move(draft));
}

void BoardProjectSheetHost::closeEditor()
{
    GtkWindow* editor = m_editor;
    // Untracked and `m_editorDraft` reset before the destroy. The editor's close callback,
    // checking for a matching id, then finds nothing left to clear on the host.
    track(&m_editor, nullptr);
    m_editorDraft.reset();
    if (editor)
        gtk_window_destroy(editor);
}

void BoardProjectSheetHost::draftChanged(const std::optional<ProjectDraft>& draft)
{
    // The same draft id with its editor already open changes nothing, so setting an updated copy
    // of the draft does not reopen the editor.
    if (draft && m_editorDraft == draft->id)
        return;
    closeEditor();
    auto projects = m_projects.lock();
    if (!draft || !projects)
        return;
    std::weak_ptr<BoardProjectSheetHost> weak = weak_from_this();
    std::weak_ptr<AgentProjects> store = projects;
    UUID id = draft->id;
    // The callback holds only weak pointers, so an open editor keeps neither the host nor the
    // store alive.
    GtkWindow* editor = ProjectEditSheet::present(projects, m_catalogue, *draft, m_parent, [weak, store, id] {
        if (auto host = weak.lock(); host && host->m_editorDraft == id) {
            host->track(&host->m_editor, nullptr);
            host->m_editorDraft.reset();
        }
        // Only this editor's own draft: a later one belongs to another editor.
        if (auto projects = store.lock(); projects && projects->boardDraft().get() && projects->boardDraft().get()->id == id)
            projects->boardDraft().set(std::nullopt);
    });
    track(&m_editor, editor);
    m_editorDraft = id;
}

}
