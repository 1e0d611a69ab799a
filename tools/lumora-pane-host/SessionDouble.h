#pragma once

// A board session for the tool: the board's panes, its link bus and one runtime per pane, with
// the session operations a runtime calls, each printed as a "session" line. It follows the board
// session's rules for input, navigation intents and deadlines, committed navigations, toolbar
// fan-out, linked progress replay and pane updates; it saves nothing and has no address field.

#include "app/panes/BoardSessionInterface.h"
#include "app/panes/MainLoopTask.h"
#include "tools/lumora-pane-host/Printer.h"

#include <functional>
#include <map>
#include <memory>

namespace lumora::panehost {

class SessionDouble final : public BoardSessionInterface, public std::enable_shared_from_this<SessionDouble> {
public:
    SessionDouble(Catalogue catalogue, Board board, PaneRuntimeFactory factory, Printer& printer);

    const Catalogue& catalogue() const override { return m_catalogue; }
    const Board& board() const override { return m_board; }
    const std::optional<UUID>& selectedID() const override { return m_selectedID; }
    void setSelectedID(std::optional<UUID> id) override;
    LinkBus& linkBus() override { return m_linkBus; }
    void setNotice(std::optional<std::string> notice) override;
    std::shared_ptr<PaneRuntimeInterface> runtime(const Pane& pane) override;
    const std::map<UUID, std::shared_ptr<PaneRuntimeInterface>>& runtimes() const override { return m_runtimes; }
    void confirmCapture(const std::filesystem::path& file, std::vector<std::string> notes) override;
    void noteInput(const UUID& pane) override;
    void noteNavigationIntent(const UUID& pane) override;
    void scheduleNavigationDeadline() override;
    void publishSyncState() override;
    void didCommitNavigation(const UUID& pane, const std::string& url) override;
    void requestToolbar(ToolbarMachine::State state, const UUID& pane) override;
    void updatePane(std::optional<UUID> pane, const std::function<void(Pane&)>& change) override;
    bool replayLinkedProgress(const UUID& pane) override;

    // Applies a change to the board and refreshes every live pane of it.
    void updateBoard(const std::function<void(Board&)>& change);
    std::shared_ptr<PaneRuntimeInterface> existingRuntime(const UUID& pane) const;
    // Every notice set so far, in order.
    const std::vector<std::optional<std::string>>& notices() const { return m_notices; }

private:
    void log(std::string_view call, std::optional<UUID> pane, JSON arguments = JSON(JSON::Array {}));
    const Pane* paneWith(const UUID& id) const;

    Catalogue m_catalogue;
    Board m_board;
    PaneRuntimeFactory m_factory;
    Printer& m_printer;
    std::optional<UUID> m_selectedID;
    LinkBus m_linkBus;
    std::map<UUID, std::shared_ptr<PaneRuntimeInterface>> m_runtimes;
    MainLoopTask m_navigationDeadline;
    std::vector<std::optional<std::string>> m_notices;
};

}
