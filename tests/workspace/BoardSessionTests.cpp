// Runtimes, board changes and the board and pane operations of a board session.

#include "tests/workspace/WorkspaceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumora;
using namespace lumora::test;

namespace {

// Alternates two device ids and gives each pane its own address by index, so no two neighbouring
// panes are alike.
Board boardOfPanes(std::size_t count)
{
    std::vector<Pane> panes;
    for (std::size_t i = 0; i < count; ++i)
        panes.push_back(paneOf(i % 2 ? "pixel-9" : "iphone-17", "https://a.test/" + std::to_string(i)));
    return boardOf(std::move(panes));
}

// Counts the logged runtime calls of one name for one pane, so a test can demand exactly one
// configure per pane.
std::size_t countCalls(const std::vector<fake::RuntimeCall>& calls, std::string_view name, const UUID& pane)
{
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(),
        [&](const fake::RuntimeCall& call) { return call.call == name && call.pane == pane; }));
}

// The shipped catalogue with the Duo's "open" and "half-open-tabletop" postures changed: no
// orientations of their own, and "basedOn" links that loop between them.
const Catalogue& loopingCatalogue()
{
    // Built once and returned as the same static reference on every call; only the device with id
    // iphone-duo is changed, and every other device passes through as it was.
    static const Catalogue catalogue = [] {
        JSON document = shippedDocument();
        JSON::Array devices = document["devices"].array();
        for (JSON& device : devices) {
            if (device["id"].string() != "iphone-duo")
                continue;
            JSON::Array postures = device["postures"].array();
            for (JSON& posture : postures) {
                std::string id = posture["id"].string();
                // Each of the two postures loses its own orientations and names the other as its
                // base, so resolving orientations through basedOn goes round in a circle.
                if (id == "open")
                    posture = posture.without("orientations").with("basedOn", "half-open-tabletop");
                else if (id == "half-open-tabletop")
                    posture = posture.without("orientations").with("basedOn", "open");
            }
            // The changed postures go back into the device here, and the changed devices go into
            // the document at the return below, before the catalogue is built from it.
            device = device.with("postures", JSON(postures));
        }
        return catalogueFrom(document.with("devices", JSON(devices)));
    }();
    return catalogue;
}

}

// Eleven panes make no runtime and log no runtime call when the workspace is built; twelve make a
// runtime for each pane that shows a live page.
TEST(BoardSessionRuntimes, BoardsOfTwelvePanesMakeEveryRuntimeUpFront)
{
    {
        Workspace eleven({ boardOfPanes(11) });
        EXPECT_TRUE(eleven.session().runtimes().empty());
        EXPECT_TRUE(eleven.log->calls().empty());
    }

    Board board = boardOfPanes(12);
    // A pane with a capture path shows a picture, so it gets no runtime and the count is eleven
    // rather than twelve.
    board.panes[0].capturePath = "/tmp/qc.png";
    Workspace workspace({ board });
    BoardSession& session = workspace.session();
    EXPECT_EQ(session.runtimes().size(), 11u) << "a picture pane has no live page";
    EXPECT_FALSE(session.existingRuntime(workspace.id(0)));
    auto calls = workspace.log->take();
    // Every other pane was configured and sized exactly once and joined the link bus.
    for (std::size_t i = 1; i < 12; ++i) {
        EXPECT_EQ(countCalls(calls, "configure", workspace.id(i)), 1u) << i;
        EXPECT_EQ(countCalls(calls, "setViewSize", workspace.id(i)), 1u) << i;
        EXPECT_TRUE(session.linkBus().member(workspace.id(i))) << "registered on the bus";
    }

    // A pane that no longer resolves is skipped when the board is opened again.
    session.updatePane(workspace.id(1), [](Pane& pane) { pane.browserVersion = "no-such-version"; });
    // Keeps the old runtimes as their test type so their stopped flag can still be read after the
    // session drops them.
    std::vector<std::shared_ptr<fake::FakeRuntime>> before;
    for (const auto& [id, runtime] : session.runtimes())
        before.push_back(std::dynamic_pointer_cast<fake::FakeRuntime>(runtime));
    // Clears the log so the counts below see only the calls made by the reopen.
    workspace.log->take();
    session.open(session.boardID());
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](const auto& runtime) { return runtime->stopped(); }));
    EXPECT_EQ(session.runtimes().size(), 10u);
    EXPECT_FALSE(session.existingRuntime(workspace.id(1)));
    calls = workspace.log->take();
    for (std::size_t i = 2; i < 12; ++i)
        EXPECT_EQ(countCalls(calls, "configure", workspace.id(i)), 1u) << i;
}

// Opening another board in a session stops its runtimes, clears visibility, starts an empty link
// bus and makes that session the library's active one.
TEST(BoardSessionRuntimes, OpenShowsAnotherBoardWithAFreshBus)
{
    Board first = linkingBoard();
    Board second = boardOf({ paneOf("pixel-9", "https://b.test/") }, "https://b.test/", "Second");
    Workspace workspace({ first, second }, 2);
    BoardSession& session = workspace.session(0);
    // With two sessions, the last one made is active, so the open below must move the active
    // session to the first.
    EXPECT_EQ(workspace.library->activeSession().get(), &workspace.session(1)) << "the session made last";
    auto old = workspace.runtime(0);
    // Marks pane 0 visible so the open can be seen to clear the visible set.
    session.setPaneVisible(workspace.id(0), old, true);

    session.open(second.id);
    EXPECT_EQ(workspace.library->activeSession().get(), &session);
    EXPECT_TRUE(old->stopped());
    EXPECT_TRUE(session.runtimes().empty());
    EXPECT_TRUE(session.visiblePaneIDs().empty());
    EXPECT_TRUE(session.linkBus().members().empty());
    EXPECT_EQ(session.board().name, "Second");
    EXPECT_EQ(session.selectedID(), second.panes[0].id);
    EXPECT_EQ(session.address(), "https://b.test/");

    // An id that names no board shows the first one.
    session.open(UUID::random());
    // An unknown id falls back to the library's first board and selects its first pane.
    EXPECT_EQ(session.board().name, "Board");
    EXPECT_EQ(session.selectedID(), first.panes[0].id);
}

TEST(BoardSessionRuntimes, RuntimesMadeAsTheBoardChangesJoinTheFreshBus)
{
    // The board window's cards make their runtimes the moment they hear of the new board; those
    // runtimes must be members of the bus the board keeps, or linked scrolling never reaches them.
    Board first = linkingBoard();
    Board second = boardOf({ paneOf("iphone-17", "https://b.test/"), paneOf("pixel-9", "https://b.test/") }, "https://b.test/", "Second");
    Workspace workspace({ first, second });
    BoardSession& session = workspace.session();
    // Runs inside open once the board id has changed and asks for a runtime for every pane. The
    // check is that these runtimes belong to the bus that open leaves in place, not to one it
    // discards.
    auto connection = session.boardIDChanged().connect([&](const UUID&) {
        for (const Pane& pane : session.board().panes)
            session.runtime(pane);
    });
    session.open(second.id);
    // Disconnected right after the open, so only that one board change makes runtimes.
    connection.disconnect();
    ASSERT_EQ(session.runtimes().size(), 2u);
    for (const Pane& pane : second.panes)
        EXPECT_TRUE(session.linkBus().member(pane.id)) << pane.deviceId;
}

// Visibility changes only when the runtime passed in is the one the session holds for that pane. A
// stale runtime or a null one is ignored both when showing and when hiding.
TEST(BoardSessionRuntimes, StaleCardChangesNoVisibility)
{
    Workspace workspace({ linkingBoard() });
    BoardSession& session = workspace.session();
    auto live = workspace.runtime(0);
    // Has the same pane id as the live runtime but is made outside the session, with an empty
    // session pointer.
    auto stale = std::make_shared<fake::FakeRuntime>(workspace.id(0), std::weak_ptr<BoardSessionInterface>(), workspace.log, 0);
    session.setPaneVisible(workspace.id(0), stale, true);
    // Pane 1 has no runtime yet, so a null pointer cannot make it visible.
    session.setPaneVisible(workspace.id(1), nullptr, true);
    EXPECT_TRUE(session.visiblePaneIDs().empty());
    session.setPaneVisible(workspace.id(0), live, true);
    EXPECT_EQ(session.visiblePaneIDs(), std::set<UUID> { workspace.id(0) });
    session.setPaneVisible(workspace.id(0), stale, false);
    EXPECT_EQ(session.visiblePaneIDs(), std::set<UUID> { workspace.id(0) });
    session.setPaneVisible(workspace.id(0), live, false);
    EXPECT_TRUE(session.visiblePaneIDs().empty());
}

// Every change saves, tells observers once and refreshes every live pane: through its device
// host when it has one, otherwise by telling the page its linking.
TEST(BoardSessionChanges, EveryChangeSavesAndRefreshesLivePanes)
{
    Workspace workspace({ linkingBoard() });
    BoardSession& session = workspace.session();
    auto hosted = workspace.runtime(0);
    auto resolved = Resolver::resolve(workspace.pane(0), shippedCatalogue(), 0);
    ASSERT_TRUE(resolved);
    // Gives pane 0 a device host so its refresh goes through the host; pane 1 keeps only its
    // runtime, and pane 2 has none.
    auto host = std::make_shared<fake::FakeDeviceHost>(hosted, workspace.pane(0), *resolved, true);
    hosted->setHost(host);
    workspace.runtime(1);
    int changes = 0;
    session.changed().connect([&] { ++changes; });

    // Runs once for a pane on the board and once for an id that is not. Both runs must save,
    // notify once and refresh the same live panes.
    for (std::optional<UUID> target : { std::optional<UUID>(workspace.id(2)), std::optional<UUID>(UUID::random()) }) {
        workspace.log->take();
        int saves = workspace.saves;
        changes = 0;
        session.updatePane(target, [](Pane& pane) { pane.theme = "dark"; });
        EXPECT_EQ(workspace.saves, saves + 1) << "also for a pane that is not on the board";
        EXPECT_EQ(changes, 1);
        // The hosted pane is configured through its host, then directly, then laid out at once, in
        // that order.
        EXPECT_EQ(workspace.callsOf(workspace.id(0)), (std::vector<std::string> { "host.configure", "configure", "host.layoutNow" }));
        EXPECT_EQ(workspace.callsOf(workspace.id(1)), std::vector<std::string> { "applyLinking" });
        EXPECT_TRUE(workspace.callsOf(workspace.id(2)).empty()) << "a pane without a runtime is left to its card";
    }
    EXPECT_EQ(workspace.stored()[0].panes[2].theme, "dark");

    // No selected pane and no id: nothing at all.
    session.setSelectedID(std::nullopt);
    int saves = workspace.saves;
    // With no id and no selected pane, the update is skipped and nothing is saved.
    session.updatePane(std::nullopt, [](Pane& pane) { pane.theme = "light"; });
    EXPECT_EQ(workspace.saves, saves);
}

// A runtime whose pane left the board by any road other than removePane (another window, a
// board edit) is stopped, unregistered and dropped at once.
TEST(BoardSessionChanges, RuntimesOfPanesLeavingTheBoardAreStopped)
{
    // Two sessions on one twelve-pane board, so the second already holds a runtime for every pane.
    Workspace workspace({ boardOfPanes(12) }, 2);
    BoardSession& first = workspace.session(0);
    BoardSession& second = workspace.session(1);
    ASSERT_EQ(second.runtimes().size(), 12u);

    UUID removed = workspace.id(3);
    auto other = std::dynamic_pointer_cast<fake::FakeRuntime>(second.existingRuntime(removed));
    auto own = std::dynamic_pointer_cast<fake::FakeRuntime>(first.existingRuntime(removed));
    // removePane acts on the selected pane, so the pane is selected first.
    first.setSelectedID(removed);
    first.removePane();
    EXPECT_TRUE(own->stopped());
    // Removing the pane in the first window also stops the second window's runtime for it and
    // drops that runtime.
    EXPECT_TRUE(other->stopped());
    EXPECT_FALSE(second.existingRuntime(removed));
    EXPECT_FALSE(second.linkBus().member(removed));
    EXPECT_EQ(second.runtimes().size(), 11u);

    // A board edit in the second window that drops a pane.
    UUID dropped = workspace.id(0);
    auto dropping = std::dynamic_pointer_cast<fake::FakeRuntime>(first.existingRuntime(dropped));
    // Drops a pane by editing the board directly instead of calling removePane, yet the first
    // window still stops and drops its runtime.
    second.updateBoard([&](Board& board) { std::erase_if(board.panes, [&](const Pane& p) { return p.id == dropped; }); });
    EXPECT_TRUE(dropping->stopped());
    EXPECT_FALSE(first.existingRuntime(dropped));
    EXPECT_FALSE(first.linkBus().member(dropped));
    EXPECT_FALSE(second.existingRuntime(dropped));
    EXPECT_EQ(first.runtimes().size(), 10u);
}

// Opening the iphone-duo device from closed sets the orientation each row expects and a tab count
// of 1 when none was set, and keeps a count that was already set. Moves among open postures, back
// to closed, or on the other foldable leave the tab count empty.
TEST(BoardSessionChanges, DuoOpeningRule)
{
    struct Case {
        const char* name;
        const Catalogue* catalogue;
        const char* device;
        const char* fromPosture;
        const char* fromOrientation;
        std::optional<std::int64_t> tabCount;
        const char* toPosture;
        const char* orientation;
        std::optional<std::int64_t> tabs;
    };
    const Catalogue* shipped = &shippedCatalogue();
    const Case cases[] = {
        { "closed to open", shipped, "iphone-duo", "closed", "portrait", std::nullopt, "open", "landscape", 1 },
        { "a tab count stays", shipped, "iphone-duo", "closed", "portrait", 3, "open", "landscape", 3 },
        { "closed to a posture based on open", shipped, "iphone-duo", "closed", "landscape", std::nullopt, "half-open-tabletop", "portrait", 1 },
        { "no orientations listed", &loopingCatalogue(), "iphone-duo", "closed", "portrait", std::nullopt, "open", "landscape", 1 },
        { "within open postures", shipped, "iphone-duo", "open", "portrait", std::nullopt, "half-open-tabletop", "portrait", std::nullopt },
        { "back to closed", shipped, "iphone-duo", "open", "portrait", std::nullopt, "closed", "portrait", std::nullopt },
        { "another foldable", shipped, "galaxy-z-fold7", "folded", "portrait", std::nullopt, "unfolded", "portrait", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh workspace built on its own catalogue, so no row can affect
        // another.
        Workspace workspace({ boardOf({ paneOf("iphone-17") }) }, 1, {}, *c.catalogue);
        BoardSession& session = workspace.session();
        const UUID id = workspace.id(0);
        // The first update replaces the whole selected pane but keeps its id, so the second update
        // still reaches the same pane.
        session.updatePane(std::nullopt, [&](Pane& pane) {
            pane = paneOf(c.device);
            pane.id = id;
            pane.postureId = c.fromPosture;
            pane.orientation = c.fromOrientation;
            pane.tabCount = c.tabCount;
        });
        // Only the posture is set here; the orientation and tab count checked below come from the
        // session's own rule.
        session.updatePane(std::nullopt, [&](Pane& pane) { pane.postureId = c.toPosture; });
        EXPECT_EQ(workspace.pane(0).orientation, c.orientation);
        EXPECT_EQ(workspace.pane(0).tabCount, c.tabs);
        EXPECT_EQ(workspace.stored()[0].panes[0], workspace.pane(0)) << "saved with the change";
    }
}

// A move by an offset stops at either end of the board, and a pane not on the board changes
// nothing. A move before a target puts the pane just ahead of it. A missing target, or the pane
// itself as target, sends it to the end.
TEST(BoardSessionOperations, MovesAtTheEndsAndBeforeAMissingTarget)
{
    Board board = boardOfPanes(3);
    const UUID a = board.panes[0].id, b = board.panes[1].id, c = board.panes[2].id, missing = UUID::random();
    struct Case {
        const char* name;
        std::function<void(Board&)> move;
        std::vector<UUID> order;
    };
    const Case cases[] = {
        { "first by -1", [&](Board& x) { BoardSession::movePane(x, a, -1); }, { a, b, c } },
        { "last by +1", [&](Board& x) { BoardSession::movePane(x, c, 1); }, { a, b, c } },
        { "first by +1", [&](Board& x) { BoardSession::movePane(x, a, 1); }, { b, a, c } },
        { "last by -1", [&](Board& x) { BoardSession::movePane(x, c, -1); }, { a, c, b } },
        { "far beyond the start", [&](Board& x) { BoardSession::movePane(x, c, -1000); }, { c, b, a } },
        { "a pane not on the board", [&](Board& x) { BoardSession::movePane(x, missing, 1); }, { a, b, c } },
        { "before another", [&](Board& x) { BoardSession::movePane(x, c, a); }, { c, a, b } },
        { "before the next", [&](Board& x) { BoardSession::movePane(x, a, c); }, { b, a, c } },
        { "before a missing target", [&](Board& x) { BoardSession::movePane(x, a, missing); }, { b, c, a } },
        { "before itself", [&](Board& x) { BoardSession::movePane(x, b, b); }, { a, c, b } },
        { "missing before another", [&](Board& x) { BoardSession::movePane(x, missing, a); }, { a, b, c } },
    };
    for (const Case& each : cases) {
        // Each row moves a fresh copy of the same three-pane board.
        Board moved = board;
        each.move(moved);
        std::vector<UUID> order;
        for (const Pane& pane : moved.panes)
            order.push_back(pane.id);
        EXPECT_EQ(order, each.order) << each.name;
    }

    // Through the session: saved like any change.
    Workspace workspace({ board });
    workspace.session().updateBoard([&](Board& x) { BoardSession::movePane(x, a, 1); });
    EXPECT_EQ(workspace.stored()[0].panes[1].id, a);
}

// For any theme the twin is light when the original is dark and dark otherwise. Both panes and the
// board become linked, and the twin is inserted right after the original and selected.
TEST(BoardSessionOperations, DualThemeAddsALinkedTwinAfterThePane)
{
    for (const char* theme : { "dark", "light", "system" }) {
        SCOPED_TRACE(theme);
        Board board = boardOfPanes(3);
        board.linking = false;
        board.panes[1].theme = theme;
        board.panes[1].linked = false;
        Workspace workspace({ board });
        BoardSession& session = workspace.session();
        session.setSelectedID(workspace.id(1));
        session.toggleDualTheme();
        const Board shown = session.board();
        ASSERT_EQ(shown.panes.size(), 4u);
        const Pane original = shown.panes[1];
        const Pane twin = shown.panes[2];
        EXPECT_EQ(original.id, board.panes[1].id);
        EXPECT_EQ(twin.theme, std::string(theme) == "dark" ? "light" : "dark");
        EXPECT_TRUE(original.linked);
        EXPECT_TRUE(twin.linked);
        EXPECT_TRUE(shown.linking);
        EXPECT_NE(twin.id, original.id);
        EXPECT_EQ(twin.deviceId, original.deviceId);
        EXPECT_EQ(twin.url, original.url);
        EXPECT_EQ(session.selectedID(), twin.id);
        EXPECT_EQ(workspace.stored()[0], shown);
        // Each call adds another twin, of the twin now selected.
        session.toggleDualTheme();
        EXPECT_EQ(session.board().panes.size(), 5u);
        // The second twin is made from the first, so its theme is the opposite of the first
        // twin's: dark when the original was dark, light otherwise.
        EXPECT_EQ(session.board().panes[3].theme, original.theme == "dark" ? "dark" : "light");
    }
}

// Adds, duplicates and removes panes, checking the selection after each step.
TEST(BoardSessionOperations, AddDuplicateAndRemovePanes)
{
    Workspace workspace({ boardOf({ paneOf("iphone-17") }, "https://board.test/") });
    BoardSession& session = workspace.session();

    session.addPane(std::string("pixel-9"), std::nullopt);
    ASSERT_EQ(workspace.board().panes.size(), 2u);
    EXPECT_EQ(workspace.pane(1).deviceId, "pixel-9");
    EXPECT_EQ(workspace.pane(1).url, "https://board.test/") << "a new pane shows the board's address";
    EXPECT_EQ(session.selectedID(), workspace.id(1));
    // An empty device id still adds a pane, on the catalogue's fallback device.
    session.addPane(std::string(""), std::nullopt);
    EXPECT_EQ(workspace.board().panes.size(), 3u) << "the catalogue falls back for an empty device id";

    session.duplicatePane();
    ASSERT_EQ(workspace.board().panes.size(), 4u);
    EXPECT_NE(workspace.id(3), workspace.id(2));
    // The duplicate equals the original in every field except its id.
    Pane copy = workspace.pane(3);
    copy.id = workspace.id(2);
    EXPECT_EQ(copy, workspace.pane(2));
    EXPECT_EQ(session.selectedID(), workspace.id(3));

    // Remove every pane, the selected one each time: the first left becomes selected, then none.
    std::size_t left = 4;
    // Each removal takes the selected pane, stops its runtime and takes it off the bus. It then
    // selects the first pane left, or nothing once the board is empty.
    while (left > 0) {
        UUID id = *session.selectedID();
        // Asking the session for the runtime makes one if needed, so there is always a runtime to
        // watch being stopped.
        auto removed = std::dynamic_pointer_cast<fake::FakeRuntime>(session.runtime(*session.selectedPane()));
        session.removePane();
        --left;
        EXPECT_TRUE(removed->stopped());
        EXPECT_FALSE(session.existingRuntime(id));
        EXPECT_FALSE(session.linkBus().member(id));
        EXPECT_EQ(workspace.board().panes.size(), left);
        EXPECT_EQ(session.selectedID(), left ? std::optional<UUID>(workspace.id(0)) : std::nullopt);
    }
    EXPECT_TRUE(workspace.stored()[0].panes.empty());
    session.removePane(); // nothing selected: nothing happens
    session.duplicatePane();
    session.toggleDualTheme();
    EXPECT_TRUE(workspace.board().panes.empty());
}

// Duplicating copies the board under a new id and a name with " copy" added, with new pane ids but
// otherwise equal panes. New boards and QC boards are also appended, saved and shown.
TEST(BoardSessionOperations, NewDuplicateAndQCBoardsAreAppendedSavedAndShown)
{
    Board board = linkingBoard();
    board.linking = false;
    Workspace workspace({ board });
    BoardSession& session = workspace.session();

    session.duplicateBoard();
    ASSERT_EQ(workspace.library->boards().size(), 2u);
    const Board& copy = workspace.library->boards()[1];
    EXPECT_EQ(session.boardID(), copy.id);
    EXPECT_EQ(copy.name, "Board copy");
    EXPECT_NE(copy.id, board.id);
    EXPECT_FALSE(copy.linking);
    EXPECT_EQ(copy.url, board.url);
    EXPECT_EQ(session.address(), board.url);
    ASSERT_EQ(copy.panes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(copy.panes[i].id, board.panes[i].id);
        Pane same = copy.panes[i];
        same.id = board.panes[i].id;
        EXPECT_EQ(same, board.panes[i]);
    }
    // Two boards are stored now: the original and its copy.
    EXPECT_EQ(workspace.stored().size(), 2u);

    session.newBoard();
    EXPECT_EQ(session.board().name, "Untitled board");
    EXPECT_TRUE(session.board().panes.empty());
    EXPECT_EQ(session.selectedID(), std::nullopt);
    // A new board has no panes and no selection, and opens on the welcome page address.
    EXPECT_EQ(session.address(), "lumora:welcome");

    session.openLatestQCBoard("/tmp/shot.png", "chromium", "engine");
    const Board& qc = session.board();
    EXPECT_EQ(qc.name, "Latest QC · chromium");
    ASSERT_EQ(qc.panes.size(), 1u);
    EXPECT_EQ(qc.panes[0].capturePath, "/tmp/shot.png");
    EXPECT_EQ(qc.panes[0].captureEngine, "chromium");
    EXPECT_EQ(qc.panes[0].captureFidelity, "engine");
    // The new board and the QC board bring the stored count to four.
    EXPECT_EQ(workspace.stored().size(), 4u);
}

// Each row runs twice on a fresh workspace, once rotating and once stepping to the next fold
// posture.
TEST(BoardSessionOperations, RotateFollowsThePostureAndFoldPosturesWrap)
{
    struct Case {
        const char* name;
        const Catalogue* catalogue;
        const char* device;
        const char* posture;
        const char* orientation;
        // What rotate and nextFoldPosture leave.
        const char* rotated;
        const char* nextPosture;
        const char* nextOrientation;
    };
    const Catalogue* shipped = &shippedCatalogue();
    const Case cases[] = {
        { "a phone turns", shipped, "iphone-17", "default", "portrait", "landscape", "default", "portrait" },
        { "portrait only", shipped, "galaxy-z-flip7", "folded", "portrait", "portrait", "unfolded", "portrait" },
        { "the last posture wraps", shipped, "iphone-duo", "half-open-tabletop", "portrait", "portrait", "closed", "portrait" },
        { "an orientation the next posture lacks", shipped, "galaxy-z-flip7", "unfolded", "landscape", "portrait", "folded", "portrait" },
        { "a looping posture blocks rotation", &loopingCatalogue(), "iphone-duo", "open", "portrait", "portrait", "half-open-tabletop", "portrait" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool rotate : { true, false }) {
            Workspace workspace({ boardOf({ paneOf("iphone-17") }) }, 1, {}, *c.catalogue);
            BoardSession& session = workspace.session();
            const UUID id = workspace.id(0);
            session.updatePane(std::nullopt, [&](Pane& pane) {
                pane = paneOf(c.device);
                pane.id = id;
                pane.postureId = c.posture;
                pane.orientation = c.orientation;
            });
            int saves = workspace.saves;
            if (rotate) {
                session.rotate();
                EXPECT_EQ(workspace.pane(0).orientation, c.rotated);
                // A save happens only when rotate actually changes the orientation.
                EXPECT_EQ(workspace.saves, saves + (std::string(c.rotated) != c.orientation ? 1 : 0));
            } else {
                session.nextFoldPosture();
                EXPECT_EQ(workspace.pane(0).postureId, c.nextPosture);
                EXPECT_EQ(workspace.pane(0).orientation, c.nextOrientation);
            }
        }
    }
}

// Each of the two changes saves once, so the count is two.
TEST(BoardSessionOperations, RenameAndLinkingAreSaved)
{
    Workspace workspace({ linkingBoard() });
    workspace.session().renameBoard("Renamed");
    workspace.session().toggleLinking();
    EXPECT_EQ(workspace.stored()[0].name, "Renamed");
    EXPECT_FALSE(workspace.stored()[0].linking);
    EXPECT_EQ(workspace.saves, 2);
}

// A capture confirmation sets the notice and lasts six seconds from the latest confirmation, which
// replaces the earlier one along with its notes.
TEST(BoardSessionOperations, CaptureConfirmationsKeepTheLatestForSixSeconds)
{
    Workspace workspace({ linkingBoard() });
    BoardSession& session = workspace.session();
    session.confirmCapture("/home/u/Pictures/Lumora/one.png", { "first" });
    EXPECT_EQ(session.notice(), "Saved one.png to /home/u/Pictures/Lumora");
    workspace.clock->advance(4000);
    session.confirmCapture("/home/u/Pictures/Lumora/two.png", { "second", "notes" });
    // The clock now stands at 4000 + 5999 = 9999 ms: past the first confirmation's six seconds,
    // but one millisecond short of the second's.
    workspace.clock->advance(5999);
    EXPECT_EQ(session.captureURL(), std::filesystem::path("/home/u/Pictures/Lumora/two.png"));
    EXPECT_EQ(session.captureNotes(), (std::vector<std::string> { "second", "notes" }));
    EXPECT_EQ(session.notice(), "Saved two.png to /home/u/Pictures/Lumora");
    EXPECT_TRUE(session.captureConfirmationArmed());
    // Exactly 6000 ms after the second confirmation, the path, the notes and the notice are all
    // cleared.
    workspace.clock->advance(1);
    EXPECT_EQ(session.captureURL(), std::nullopt);
    EXPECT_TRUE(session.captureNotes().empty());
    EXPECT_EQ(session.notice(), std::nullopt);
    EXPECT_FALSE(session.captureConfirmationArmed());

    // A timer that outlives its session does nothing.
    session.confirmCapture("/tmp/three.png", {});
    // With the sessions gone, the pending timer still runs once on the next advance and must do
    // nothing.
    workspace.sessions.clear();
    EXPECT_EQ(workspace.clock->advance(6000), 1);
}
