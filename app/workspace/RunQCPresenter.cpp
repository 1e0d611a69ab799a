/*
 * Shows the sidecar's Run QC sheet for the board session that asked for it. A runQC notification
 * calls prepare, which closes any shown sheet, picks the board window of that session as owner and
 * hands the session to the sidecar. After that, the sidecar's presentRunQC flag opens the sheet or
 * destroys it. m_owner and m_sheet are GObject weak pointers that reset to null when their windows
 * are destroyed, so a null m_sheet reliably means no sheet is shown.
 */
#include "app/workspace/RunQCPresenter.h"

#include "app/sidecar/RunQCSheet.h"
#include "app/workspace/BoardWindow.h"
#include "app/workspace/LumoraApp.h"
#include "app/workspace/NotificationBus.h"
#include "app/workspace/SidecarBridge.h"

namespace lumora {

RunQCPresenter::RunQCPresenter(LumoraApp& app)
    : m_app(app)
{
    m_connections.push_back(NotificationBus::shared().observe(NotificationBus::runQC,
        [this](const std::shared_ptr<BoardSession>& session) { prepare(session); }));
    if (const auto& sidecar = m_app.sidecar()) {
        m_connections.push_back(sidecar->presentRunQC().changed().connect([this](bool shown) {
            if (shown)
                present();
            else if (m_sheet)
                gtk_window_destroy(m_sheet);
        }));
    }
}

RunQCPresenter::~RunQCPresenter()
{
    for (auto& connection : m_connections)
        connection.disconnect();
    // Removes both weak registrations, since otherwise GLib would later null slots inside a freed
    // presenter.
    setWeak(m_owner, nullptr);
    setWeak(m_sheet, nullptr);
}

// Moves the weak registration from the old window to the new one.
void RunQCPresenter::setWeak(GtkWindow*& slot, GtkWindow* window)
{
    if (slot)
        g_object_remove_weak_pointer(G_OBJECT(slot), reinterpret_cast<gpointer*>(&slot));
    slot = window;
    if (slot)
        g_object_add_weak_pointer(G_OBJECT(slot), reinterpret_cast<gpointer*>(&slot));
}

void RunQCPresenter::prepare(const std::shared_ptr<BoardSession>& session)
{
    const auto& sidecar = m_app.sidecar();
    if (!sidecar)
        return;
    // A sheet shown on any window goes first (its closing ends the request it answered).
    if (m_sheet)
        gtk_window_destroy(m_sheet);
    GtkWindow* owner = nullptr;
    // Keeps the last matching window; with a null session or no match the sheet has no owner.
    for (BoardWindow* window : m_app.boardWindows()) {
        if (session && window->session() == session)
            owner = window->window();
    }
    setWeak(m_owner, owner);
    sidecar->prepareRunQC(session ? std::make_shared<SidecarSessionAdapter>(session) : nullptr);
    // Already asked for and not shown (nothing announced the request): show it now.
    if (sidecar->presentRunQC().get() && !m_sheet)
        present();
}

void RunQCPresenter::present()
{
    const auto& sidecar = m_app.sidecar();
    if (!sidecar || m_sheet)
        return;
    setWeak(m_sheet, RunQCSheet::present(sidecar, m_owner));
}

}
