#pragma once

// BoardSession: the live state of one board window. Every board window makes its own session on
// the application's one Library and keeps it for the window's life. All windows share the
// library's boards; each session has its own shown board, selected pane, address field text,
// zoom, notice line, capture confirmation, pane runtimes and link bus.
//
// Every edit of a board or pane, from any view, goes through `updateBoard` or `updatePane`: the
// change is applied in place to the library's board, the boards are saved, observers hear the
// session's `changed` signal and every live pane of the board is re-resolved and reconfigured.
// New, duplicated and QC-screenshot boards are appended to the library, saved and opened.
//
// Runtimes: one per pane, made by the injected factory the first time anything asks
// `runtime(pane)` for it (boards of 12 or more panes make all of them up front) and registered
// on the link bus at the same moment. The session holds the only strong references; a runtime
// holds its session weakly. A runtime is stopped, unregistered and dropped when `open` shows
// another board, when `removePane` removes its pane, and when any change (made here, in another
// window on the same board, or through `updateBoard`) leaves its pane off the shown board.
//
// Time comes from the injected Clock and timers from the injected Scheduler. The navigation
// deadline and the capture confirmation hold the session weakly and carry a generation, so that
// a timer that was replaced, or outlived its session, does nothing.
//
// Published properties announce each change on their signal after it took effect. Main thread
// only.

#include "app/common/Published.h"
#include "app/inspector/InspectorSession.h"
#include "app/panes/BoardSessionInterface.h"
#include "app/panes/DeviceHostInterface.h"
#include "app/panes/PaneRuntimeInterface.h"
#include "app/workspace/Address.h"
#include "app/common/Clock.h"
#include "app/workspace/Library.h"
#include "core/boards/Board.h"
#include "core/linking/LinkBus.h"
#include "core/readouts/PaneEditing.h"

#include <sigc++/sigc++.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// The orientations a catalogue device allows in a posture, following "basedOn" links; none for a
// missing posture or a chain that loops.
inline std::vector<std::string> postureOrientations(const JSON& device, std::string_view postureID)
{
    return PaneEditing::postureOrientations(device, postureID);
}

class BoardSession final : public BoardSessionInterface, public InspectorSession, public std::enable_shared_from_this<BoardSession> {
public:
    using RuntimeFactory = std::function<std::shared_ptr<PaneRuntimeInterface>(const UUID&, std::weak_ptr<BoardSessionInterface>)>;
    using BoardChange = std::function<void(Board&)>;
    using PaneChange = std::function<void(Pane&)>;

    static constexpr double initialZoom = 0.65;
    // Boards of this many panes or more make every runtime up front.
    static constexpr std::size_t prewarmPaneCount = 12;
    static constexpr double captureConfirmationMilliseconds = 6000;
    static constexpr std::string_view credentialsNotice
        = "Credentials are not saved in URLs. Open the address and use the website's sign-in prompt.";
    static constexpr std::string_view newBoardName = "Untitled board";
    static constexpr std::string_view duplicateSuffix = " copy";
    static constexpr std::string_view qcBoardPrefix = "Latest QC · ";

    // A session showing the library's first board, with its first pane selected; it becomes the
    // library's active session and makes the runtimes of a board of 12 or more panes.
    static std::shared_ptr<BoardSession> create(std::shared_ptr<Library> library, RuntimeFactory factory,
        std::shared_ptr<Clock> clock, std::shared_ptr<Scheduler> scheduler);
    ~BoardSession() override;
    BoardSession(const BoardSession&) = delete;
    BoardSession& operator=(const BoardSession&) = delete;

    // MARK: State

    Library& library() const { return *m_library; }
    const std::shared_ptr<Library>& sharedLibrary() const { return m_library; }
    const Catalogue& catalogue() const override { return m_library->catalogue(); }

    // The library's board with `boardID`, else its first board.
    const Board& board() const override;
    // The first pane of `board` with `selectedID`, if any.
    const Pane* selectedPane() const;

    const UUID& boardID() const { return m_boardID.get(); }
    sigc::signal<void(const UUID&)>& boardIDChanged() { return m_boardID.changed(); }
    const std::optional<UUID>& selectedID() const override { return m_selectedID.get(); }
    void setSelectedID(std::optional<UUID> id) override { m_selectedID.set(std::move(id)); }
    sigc::signal<void(const std::optional<UUID>&)>& selectedIDChanged() { return m_selectedID.changed(); }
    // The text of the window's address field.
    const std::string& address() const { return m_address.get(); }
    void setAddress(std::string address) { m_address.set(std::move(address)); }
    sigc::signal<void(const std::string&)>& addressChanged() { return m_address.changed(); }
    bool showInspector() const { return m_showInspector.get(); }
    void setShowInspector(bool show) { m_showInspector.set(show); }
    sigc::signal<void(const bool&)>& showInspectorChanged() { return m_showInspector.changed(); }
    // Scale of the pane cards; the views read it relative to `initialZoom`.
    double zoom() const { return m_zoom.get(); }
    void setZoom(double zoom) { m_zoom.set(zoom); }
    sigc::signal<void(const double&)>& zoomChanged() { return m_zoom.changed(); }
    // The window's one status text.
    const std::optional<std::string>& notice() const { return m_notice.get(); }
    void setNotice(std::optional<std::string> notice) override { m_notice.set(std::move(notice)); }
    sigc::signal<void(const std::optional<std::string>&)>& noticeChanged() { return m_notice.changed(); }
    // The capture saved last and its notes, shown for six seconds.
    const std::optional<std::filesystem::path>& captureURL() const { return m_captureURL.get(); }
    sigc::signal<void(const std::optional<std::filesystem::path>&)>& captureURLChanged() { return m_captureURL.changed(); }
    const std::vector<std::string>& captureNotes() const { return m_captureNotes.get(); }
    sigc::signal<void(const std::vector<std::string>&)>& captureNotesChanged() { return m_captureNotes.changed(); }
    // The toolkit window that shows this session's board window, while one does (the QA
    // evidence run finds the board's window through it). Opaque here, since the session knows no
    // toolkit: the board window sets it when it is shown and clears it when it goes.
    void* window() const { return m_window; }
    void setWindow(void* window) { m_window = window; }
    // Sent once by every `updateBoard`, and after every change of the library's boards made
    // elsewhere (another window, a board appended): views of the session redraw.
    sigc::signal<void()>& changed() override { return m_changed; }

    LinkBus& linkBus() override { return m_linkBus; }
    const LinkBus& linkBus() const { return m_linkBus; }
    const std::map<UUID, std::shared_ptr<PaneRuntimeInterface>>& runtimes() const override { return m_runtimes; }
    // The runtime the session holds for a pane, without making one.
    std::shared_ptr<PaneRuntimeInterface> existingRuntime(const UUID& pane) const;
    const std::set<UUID>& visiblePaneIDs() const { return m_visiblePaneIDs; }
    // The pane being dragged on the canvas.
    const std::optional<UUID>& dragID() const { return m_dragID; }
    void setDragID(std::optional<UUID> id) { m_dragID = std::move(id); }
    // Whether the navigation deadline and the capture confirmation timers are armed.
    bool navigationDeadlineArmed() const { return m_navigationDeadlineArmed; }
    bool captureConfirmationArmed() const { return m_captureConfirmationArmed; }
    const Clock& clock() const { return *m_clock; }

    // MARK: Boards, runtimes and changes

    // Shows another board: stops and drops every runtime, selects the board's first pane, copies
    // its address into the address field and starts a fresh link bus. An id that names no board
    // shows the library's first board.
    void open(const UUID& boardID);
    std::shared_ptr<PaneRuntimeInterface> runtime(const Pane& pane) override;
    // On a board of 12 or more panes, makes, sizes and configures the runtime of every pane that
    // has none, shows a live page and resolves.
    void prewarmRuntimes();
    // A pane card came on screen or left it; a stale card (whose runtime is not the session's
    // runtime for the pane) changes nothing. The engine throttles views that are not mapped by
    // itself, so only the set of visible panes is kept.
    void setPaneVisible(const UUID& pane, const std::shared_ptr<PaneRuntimeInterface>& runtime, bool visible);
    void updateBoard(const BoardChange& change);
    void updatePane(std::optional<UUID> pane, const std::function<void(Pane&)>& change) override;

    // MARK: Address, navigation and linking

    // Loads the address field's text in the selected pane and, on a linking board, in every
    // linked pane. Blank text does nothing; an address with credentials is rewritten without
    // them, with a notice, and neither stored nor loaded.
    void goToAddress();
    // Writes the address into the board, the selected pane and, on a linking board, every linked
    // pane.
    void storeAddress(const std::string& address);
    void noteNavigationIntent(const UUID& pane) override;
    void noteInput(const UUID& pane) override;
    void scheduleNavigationDeadline() override;
    void publishSyncState() override;
    // The pane card's "Sync": brings the pane back to the linked board's address.
    void sync(const UUID& pane);
    void requestToolbar(ToolbarMachine::State state, const UUID& pane) override;
    bool replayLinkedProgress(const UUID& pane) override;
    void didCommitNavigation(const UUID& pane, const std::string& url) override;
    // Reloads the selected pane and the linked panes the link bus lets follow.
    void reloadLinked();
    void goBack();
    void goForward();
    enum class HistoryAction : std::uint8_t { Back, Forward };
    void performHistory(HistoryAction action);

    // MARK: Board and pane operations

    void renameBoard(const std::string& name);
    void toggleLinking();
    void addPane(std::optional<std::string> deviceID, std::optional<std::string> browserID);
    void newBoard();
    void duplicateBoard();
    void duplicatePane();
    // Adds a linked twin of the selected pane in the opposite theme, right after it.
    void toggleDualTheme();
    void removePane();
    // Board edits for `updateBoard`: move a pane before another (to the end when the target is
    // not on the board), or by an offset, stopping at either end.
    static void movePane(Board& board, const UUID& pane, const UUID& before);
    static void movePane(Board& board, const UUID& pane, int offset);
    void rotate();
    void nextFoldPosture();
    void openLatestQCBoard(const std::string& capturePath, const std::string& engine, const std::string& fidelity);
    // Shows a saved capture's file and notes, and the notice "Saved <file> to <folder>", for six
    // seconds after the latest confirmation.
    void confirmCapture(const std::filesystem::path& file, std::vector<std::string> notes) override;

private:
    struct Private { };

public:
    BoardSession(Private, std::shared_ptr<Library> library, RuntimeFactory factory, std::shared_ptr<Clock> clock,
        std::shared_ptr<Scheduler> scheduler);

private:
    double now() const { return m_clock->nowMilliseconds(); }
    const Pane* paneOnBoard(const UUID& id) const;
    std::optional<std::size_t> boardIndex() const;
    void appendAndOpen(Board board);
    // Stops, unregisters and drops the runtimes of panes that are no longer on the shown board.
    void dropOrphanedRuntimes();
    void stopRuntime(const UUID& pane);

    std::shared_ptr<Library> m_library;
    RuntimeFactory m_factory;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<Scheduler> m_scheduler;

    Published<UUID> m_boardID;
    Published<std::optional<UUID>> m_selectedID;
    Published<std::string> m_address;
    Published<bool> m_showInspector { true };
    Published<double> m_zoom { initialZoom };
    Published<std::optional<std::string>> m_notice;
    Published<std::optional<std::filesystem::path>> m_captureURL;
    Published<std::vector<std::string>> m_captureNotes;
    sigc::signal<void()> m_changed;
    // While `updateBoard` applies its change: the library's announcement of it is not passed on.
    bool m_updatingBoard = false;

    // Each confirmation and each re-arming of the deadline takes a new generation; a timer
    // whose generation is no longer current does nothing.
    std::uint64_t m_captureConfirmationGeneration = 0;
    bool m_captureConfirmationArmed = false;
    std::uint64_t m_navigationDeadlineGeneration = 0;
    bool m_navigationDeadlineArmed = false;

    std::map<UUID, std::shared_ptr<PaneRuntimeInterface>> m_runtimes;
    LinkBus m_linkBus;
    std::optional<UUID> m_dragID;
    std::set<UUID> m_visiblePaneIDs;
    void* m_window = nullptr;
    sigc::connection m_boardsConnection;
};

}
