#pragma once

// BoardCanvas: the detail area of a board window. It shows the panes of the window's current
// board as pane cards in rows that wrap, inside a view that scrolls both ways; a board without
// panes shows an empty state with "Add a device" and the first three boards of the library.
//
// From the size offered to it (W × H) and the session's zoom it takes the number of columns,
// every card's width and the height a device must fit in (BoardCanvasLayout). The first rows,
// up to and including the row that brings the pane count above eleven, are laid out at once by
// the wrapping layout; every later row is built when it first scrolls into view (until then its
// space is reserved from its devices' frames) and kept from then on. A card asks the session
// for its pane's runtime when it is built, so runtimes of later rows come into being then.
//
// Cards live in a map by pane id, all children of one content widget: a card is never rebuilt
// or moved to another parent (a web view taken out of its window reloads its page). Whenever the
// session or the library changes, the map is reconciled with the current board: cards of panes
// that left go, cards of new panes come, every card gets its pane again. Showing another board
// scrolls back to the top-left corner; a pane added in this window and selected scrolls its card
// into view.
//
// While a board capture takes its panes one after another, the canvas holds its picture still
// (`holdPicture`): the drawing it showed when the hold began is shown again in every frame, and
// the cards' new drawing is not put on screen until the hold ends, so a frame of the window finds
// nothing new to draw on the canvas, however many pages change. The cards are still drawn, off
// screen, so that each web view keeps handing its page's frames back (a page waits for that
// before drawing its next frame, which a capture scrolling the page waits for). Scrolling the
// canvas or a new size takes the drawing again. Main thread only.

#include "app/workspace/BoardCanvasLayout.h"
#include "app/workspace/BoardSession.h"
#include "app/panes/MainLoopTask.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace lumora {

class PaneView;

class BoardCanvas final : public Gtk::Widget {
public:
    static constexpr std::string_view unavailableText = "This pane references unavailable catalogue data.";

    explicit BoardCanvas(std::shared_ptr<BoardSession> session);
    ~BoardCanvas() override;
    BoardCanvas(const BoardCanvas&) = delete;
    BoardCanvas& operator=(const BoardCanvas&) = delete;

    // MARK: What tools and tests read

    // The size offered last; 0 × 0 before the first allocation.
    Size offeredSize() const { return m_offered; }
    const BoardCanvasLayout::Plan& plan() const { return m_plan; }
    // The current board's pane ids, in board order, as the plan has them.
    const std::vector<UUID>& paneIDs() const { return m_paneIDs; }
    // What the plan knows of each of those panes, in the same order.
    const std::vector<BoardCanvasLayout::PaneShape>& shapes() const { return m_shapes; }
    // The cards built so far, by pane id.
    PaneView* card(const UUID& pane) const;
    std::vector<PaneView*> cards() const;
    Gtk::ScrolledWindow& scroller() { return *m_scroller; }

    // Brings the cards in line with the session now.
    void reconcile();
    // Builds the cards of every row now, as if each had scrolled into view (a board capture
    // needs every pane's web view in the window).
    void buildEveryRow();
    // Holds the canvas's picture still until the last token given out is dropped. A token that
    // outlives the canvas does nothing.
    std::shared_ptr<void> holdPicture();
    bool pictureHeld() const { return m_holds > 0; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void on_map() override;

private:
    friend class BoardCanvasContent;

    // One pane's cell: its card, or the text that stands for a pane that does not resolve.
    struct Cell {
        PaneView* card = nullptr;
        Gtk::Label* unavailable = nullptr;

        Gtk::Widget* widget() const;
    };

    // Lets go of the children, the signals and the empty state, once.
    void release();
    // `build`: cells may be made (never during an allocation).
    void reconcileCells(bool build);
    void refreshEmptyState();
    void scheduleReconcile();
    // Marks the later rows that intersect the visible area as built.
    void revealVisibleRows();
    // Brings the card of `m_scrollTarget` into view once it has its place.
    void scheduleScrollToTarget();
    void scrollToTarget();

    void releaseHold();

    std::shared_ptr<BoardSession> m_session;
    // Tokens of `holdPicture` reach the canvas through this, which goes with the canvas.
    std::shared_ptr<BoardCanvas*> m_self;
    int m_holds = 0;
    Gtk::ScrolledWindow* m_scroller = nullptr;
    class BoardCanvasContent* m_content = nullptr;
    Gtk::Widget* m_emptyState = nullptr;
    GtkWidget* m_emptyActions = nullptr;

    Size m_offered;
    bool m_allocated = false;
    bool m_released = false;
    BoardCanvasLayout::Plan m_plan;
    std::vector<UUID> m_paneIDs;
    std::vector<BoardCanvasLayout::PaneShape> m_shapes;
    // Per pane in board order: the device height a card not yet built reserves.
    std::vector<double> m_reservedDeviceHeights;
    std::map<UUID, Cell> m_cells;
    // The panes whose later row has been in view.
    std::set<UUID> m_revealed;
    UUID m_shownBoard;
    MainLoopTask m_pendingReconcile;
    // The shown board's panes at the last reconcile, the panes that came with the latest change
    // that added any, and the one to bring into view.
    std::set<UUID> m_knownPanes;
    std::set<UUID> m_lastAdded;
    std::optional<UUID> m_scrollTarget;
    MainLoopTask m_pendingScroll;
    std::vector<sigc::connection> m_connections;
};

}
