/*
 * Forwards each Sidecar query to the BoardSession locked from the weak pointer. When the session
 * is gone it answers with defaults: a default UUID, an empty address, Board({}, {}) and no pane,
 * and openLatestQCBoard does nothing.
 */
#include "app/workspace/SidecarBridge.h"

namespace lumora {

UUID SidecarSessionAdapter::boardID() const
{
    auto session = m_session.lock();
    return session ? session->boardID() : UUID();
}

std::string SidecarSessionAdapter::address() const
{
    auto session = m_session.lock();
    return session ? session->address() : std::string();
}

Board SidecarSessionAdapter::board() const
{
    auto session = m_session.lock();
    return session ? session->board() : Board({}, {});
}

std::optional<Pane> SidecarSessionAdapter::selectedPane() const
{
    auto session = m_session.lock();
    const Pane* pane = session ? session->selectedPane() : nullptr;
    return pane ? std::optional<Pane>(*pane) : std::nullopt;
}

void SidecarSessionAdapter::openLatestQCBoard(const std::string& capturePath, const std::string& engine, const std::string& fidelity)
{
    if (auto session = m_session.lock())
        session->openLatestQCBoard(capturePath, engine, fidelity);
}

std::shared_ptr<SidecarSession> SidecarLibraryAdapter::activeSession() const
{
    auto session = m_library->activeSession();
    // Each call wraps the library's active session in a new adapter; no active session gives null.
    return session ? std::make_shared<SidecarSessionAdapter>(session) : nullptr;
}

}
