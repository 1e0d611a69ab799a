#pragma once

// What a pane's runtime asks of the board session that owns it: the board, its link bus, the
// other panes' runtimes and the session's operations for input, navigation and toolbar changes.
// Free of the toolkit and the web engine, so that the session (and test doubles of it) are built
// without either. A runtime holds its session weakly.

#include "app/panes/PaneRuntimeInterface.h"
#include "core/base/UUID.h"
#include "core/boards/Board.h"
#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"
#include "core/linking/LinkBus.h"
#include "core/linking/ToolbarMachine.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

class BoardSessionInterface;

// How a session makes the runtime of a pane: PaneRuntime::make in the application, a stand-in in
// tests of the session.
using PaneRuntimeFactory = std::function<std::shared_ptr<PaneRuntimeInterface>(const UUID& pane, std::weak_ptr<BoardSessionInterface> session)>;

class BoardSessionInterface {
public:
    virtual ~BoardSessionInterface() = default;

    // The library's shared catalogue, fixed for the session's life.
    virtual const Catalogue& catalogue() const = 0;
    // The session's current board.
    virtual const Board& board() const = 0;
    virtual const std::optional<UUID>& selectedID() const = 0;
    virtual void setSelectedID(std::optional<UUID> id) = 0;
    // The board's link bus, changed in place by the runtimes' calls.
    virtual LinkBus& linkBus() = 0;
    // The board window's notice line.
    virtual void setNotice(std::optional<std::string> notice) = 0;

    // The pane's runtime, created and registered on the link bus when the session has none.
    virtual std::shared_ptr<PaneRuntimeInterface> runtime(const Pane& pane) = 0;
    // The runtimes the session holds, by pane id.
    virtual const std::map<UUID, std::shared_ptr<PaneRuntimeInterface>>& runtimes() const = 0;
    // A capture was saved: the window shows the file, its notes and "Saved <file> to <folder>".
    virtual void confirmCapture(const std::filesystem::path& file, std::vector<std::string> notes) = 0;

    virtual void noteInput(const UUID& pane) = 0;
    virtual void noteNavigationIntent(const UUID& pane) = 0;
    virtual void scheduleNavigationDeadline() = 0;
    virtual void publishSyncState() = 0;
    virtual void didCommitNavigation(const UUID& pane, const std::string& url) = 0;
    virtual void requestToolbar(ToolbarMachine::State state, const UUID& pane) = 0;
    // Applies a change to the pane (the selected one when `pane` is nothing), re-resolves and
    // reconfigures it and saves the boards.
    virtual void updatePane(std::optional<UUID> pane, const std::function<void(Pane&)>& change) = 0;
    // Re-applies the link bus's progress to the linked panes after a pane's viewport changed;
    // true when it did.
    virtual bool replayLinkedProgress(const UUID& pane) = 0;
};

}
