#pragma once

// The workspace as the QC engine manager sees it: the Library and a BoardSession behind the
// interfaces the Sidecar declares. A session adapter holds its session weakly: once the board
// window is gone it answers with an empty board and ignores requests.

#include "app/sidecar/SidecarLibrary.h"
#include "app/workspace/BoardSession.h"
#include "app/workspace/Library.h"

#include <memory>

namespace lumora {

class SidecarSessionAdapter final : public SidecarSession {
public:
    explicit SidecarSessionAdapter(std::weak_ptr<BoardSession> session)
        : m_session(std::move(session))
    {
    }

    UUID boardID() const override;
    std::string address() const override;
    Board board() const override;
    std::optional<Pane> selectedPane() const override;
    void openLatestQCBoard(const std::string& capturePath, const std::string& engine, const std::string& fidelity) override;

    std::shared_ptr<BoardSession> session() const { return m_session.lock(); }

private:
    std::weak_ptr<BoardSession> m_session;
};

class SidecarLibraryAdapter final : public SidecarLibrary {
public:
    explicit SidecarLibraryAdapter(std::shared_ptr<Library> library)
        : m_library(std::move(library))
    {
    }

    const Catalogue& catalogue() const override { return m_library->catalogue(); }
    std::vector<Board> boards() const override { return m_library->boards(); }
    std::filesystem::path storeFolder() const override { return m_library->store().directory(); }
    std::shared_ptr<SidecarSession> activeSession() const override;

private:
    std::shared_ptr<Library> m_library;
};

}
