// The address road, committed navigations, reload, history, toolbar fan-out, scroll replay and
// the navigation deadline of a board session.

#include "tests/workspace/WorkspaceFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

using Loads = std::vector<std::pair<std::optional<std::size_t>, std::string>>;

TEST(BoardSessionAddress, SubmittedAddressReachesSelectedAndLinkedPanes)
{
    Workspace workspace({ linkingBoard() });
    BoardSession& session = workspace.session();
    // A copy of the stored boards, to show that the rejected address below changes nothing.
    const std::vector<Board> original = workspace.stored();

    // Credentials: the field is rewritten without them; nothing is stored or loaded.
    session.setAddress("http://u:p@127.0.0.1:8/x");
    session.goToAddress();
    EXPECT_EQ(session.address(), "http://127.0.0.1:8/x");
    EXPECT_EQ(session.notice(), "Credentials are not saved in URLs. Open the address and use the website's sign-in prompt.");
    EXPECT_EQ(workspace.saves, 0);
    EXPECT_EQ(workspace.stored(), original);
    EXPECT_TRUE(workspace.log->calls().empty());
    // No pane runtime is created either, so the address is rejected before any pane is touched.
    EXPECT_TRUE(session.runtimes().empty());

    session.setAddress("127.0.0.1:8/y");
    session.goToAddress();
    const std::string y = "http://127.0.0.1:8/y";
    // The address goes only to the selected pane 0 and to linked pane 1; the board and both of
    // those panes store it.
    EXPECT_EQ(workspace.takeLoads(), (Loads { { 0, y }, { 1, y } }));
    EXPECT_EQ(session.address(), y);
    Board stored = workspace.stored()[0];
    EXPECT_EQ(stored.url, y);
    EXPECT_EQ(stored.panes[0].url, y);
    EXPECT_EQ(stored.panes[1].url, y);
    EXPECT_EQ(stored.panes[2].url, "https://a.test/") << "an unlinked pane keeps its address";
    // Submitting gives the selected pane the navigation lease and arms the deadline by which
    // followers must commit.
    EXPECT_EQ(session.linkBus().navigationLeader(), workspace.id(0)) << "the selected pane holds the lease";
    EXPECT_TRUE(session.navigationDeadlineArmed());

    // Panes that already show it are not loaded again.
    session.goToAddress();
    EXPECT_TRUE(workspace.takeLoads().empty());

    // A blank field changes nothing at all.
    int saves = workspace.saves;
    for (const char* blank : { "", "  ", "\n\t" }) {
        session.setAddress(blank);
        session.goToAddress();
    }
    EXPECT_EQ(workspace.saves, saves);
    EXPECT_TRUE(workspace.takeLoads().empty());
    EXPECT_EQ(workspace.stored()[0].url, y);
}

TEST(BoardSessionAddress, UnlinkedPaneSelectedOrBoardNotLinking)
{
    struct Case {
        bool linking;
        std::size_t selected;
        Loads loads;
    };
    const std::string z = "https://z.test/";
    // With linking on and unlinked pane 2 selected, the address goes to pane 2 and to linked panes
    // 0 and 1; with linking off, only the selected pane loads.
    const Case cases[] = {
        { true, 2, { { 0, z }, { 1, z }, { 2, z } } }, // the selected pane always receives it
        { false, 0, { { 0, z } } },
        { false, 2, { { 2, z } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "linking " << c.linking << ", selected " << c.selected);
        Board board = linkingBoard();
        board.linking = c.linking;
        Workspace workspace({ board });
        workspace.session().setSelectedID(workspace.id(c.selected));
        workspace.session().setAddress("z.test/");
        workspace.session().goToAddress();
        EXPECT_EQ(workspace.takeLoads(), c.loads);
        Board stored = workspace.stored()[0];
        // The board address follows every submission, whatever the panes do.
        EXPECT_EQ(stored.url, z);
        for (std::size_t i = 0; i < 3; ++i) {
            bool receives = std::any_of(c.loads.begin(), c.loads.end(), [&](const auto& load) { return load.first == i; });
            EXPECT_EQ(stored.panes[i].url, receives ? z : "https://a.test/") << "pane " << i;
        }
    }
}

TEST(BoardSessionNavigation, CommitUnderALeaseLeadsTheLinkedPanes)
{
    Workspace workspace({ linkingBoard() });
    BoardSession& session = workspace.session();
    // Touching each runtime creates it; the log is then emptied so that only the navigation's
    // calls remain.
    for (std::size_t i = 0; i < 3; ++i)
        workspace.runtime(i);
    workspace.log->take();

    const std::string next = "https://a.test/next";
    // Noting intent on pane 1 both selects it and gives it the lease, so its commit then leads.
    session.noteNavigationIntent(workspace.id(1));
    EXPECT_EQ(session.selectedID(), workspace.id(1));
    workspace.runtime(1)->commit(next);
    // Only pane 0 is loaded: pane 1 already committed the address, and pane 2 is not linked.
    EXPECT_EQ(workspace.takeLoads(), (Loads { { 0, next } }));
    EXPECT_EQ(session.address(), next);
    Board stored = workspace.stored()[0];
    EXPECT_EQ(stored.url, next);
    EXPECT_EQ(stored.panes[0].url, next);
    EXPECT_EQ(stored.panes[1].url, next);
    EXPECT_EQ(stored.panes[2].url, "https://a.test/");

    // Reload: the selected pane and the linked panes the bus lets follow.
    session.reloadLinked();
    std::vector<std::optional<std::size_t>> reloaded;
    for (const auto& call : workspace.log->take()) {
        if (call.call == "reload")
            reloaded.push_back(call.index);
    }
    // The selected pane reloads first, then its linked follower; unlinked pane 2 is left alone.
    EXPECT_EQ(reloaded, (std::vector<std::optional<std::size_t>> { 1, 0 }));
}

TEST(BoardSessionNavigation, CommitWithoutALeaseMovesOnlyItsPane)
{
    Workspace workspace({ linkingBoard() });
    BoardSession& session = workspace.session();
    for (std::size_t i = 0; i < 3; ++i)
        workspace.runtime(i);
    workspace.log->take();

    // No intent was noted, so the commit is the pane's own navigation: no follower, board address
    // or field moves.
    workspace.runtime(1)->commit("https://a.test/elsewhere");
    EXPECT_TRUE(workspace.takeLoads().empty());
    Board stored = workspace.stored()[0];
    EXPECT_EQ(stored.panes[1].url, "https://a.test/elsewhere");
    EXPECT_EQ(stored.panes[0].url, "https://a.test/");
    EXPECT_EQ(stored.url, "https://a.test/");
    EXPECT_EQ(session.address(), "lumora:welcome");

    // A file: commit changes nothing, not even the saved file.
    int saves = workspace.saves;
    session.noteNavigationIntent(workspace.id(0));
    workspace.runtime(0)->commit("file:///tmp/page.html");
    EXPECT_EQ(workspace.saves, saves);
    EXPECT_TRUE(workspace.takeLoads().empty());
    EXPECT_EQ(workspace.pane(0).url, "https://a.test/");
}

TEST(BoardSessionNavigation, HistoryMovesTheSelectedPaneUnderALease)
{
    Workspace workspace({ linkingBoard() });
    BoardSession& session = workspace.session();
    // With pane 0 selected by default, back and forward reach only that pane and leave it holding
    // the lease at the current time.
    session.goBack();
    session.goForward();
    EXPECT_EQ(workspace.callsOf(workspace.id(0)), (std::vector<std::string> { "goBack", "goForward" }));
    EXPECT_TRUE(session.linkBus().mayNavigate(workspace.id(0), workspace.clock->nowMilliseconds()));

    // With no selection, history and reload have no pane to act on and issue no calls.
    session.setSelectedID(std::nullopt);
    workspace.log->take();
    session.goBack();
    session.reloadLinked();
    EXPECT_TRUE(workspace.log->calls().empty());
}

// A follower that never commits is marked out of sync when the deadline timer ticks the bus;
// "Sync" brings it back to the board's address.
TEST(BoardSessionNavigation, DeadlineMarksOutOfSyncAndSyncRestores)
{
    Workspace workspace({ linkingBoard() });
    BoardSession& session = workspace.session();
    for (std::size_t i = 0; i < 3; ++i)
        workspace.runtime(i);
    const std::string next = "https://a.test/next";
    session.noteNavigationIntent(workspace.id(1));
    workspace.runtime(1)->commit(next);
    ASSERT_TRUE(session.navigationDeadlineArmed());

    // One millisecond short of LinkBus::pendingMilliseconds nothing is marked; reaching it marks
    // follower pane 0 but not leader pane 1, and the timer disarms.
    workspace.clock->advance(LinkBus::pendingMilliseconds - 1);
    EXPECT_FALSE(workspace.runtime(0)->notInSync());
    workspace.clock->advance(1);
    EXPECT_TRUE(workspace.runtime(0)->notInSync());
    EXPECT_FALSE(workspace.runtime(1)->notInSync());
    EXPECT_FALSE(session.navigationDeadlineArmed());

    // The follower's own commit is stored even though the pane is out of sync.
    workspace.runtime(0)->commit("https://a.test/other");
    EXPECT_EQ(workspace.pane(0).url, "https://a.test/other");
    workspace.log->take();
    // Sync loads the board's address, next, into pane 0, stores it, clears the mark and arms a
    // fresh deadline.
    session.sync(workspace.id(0));
    EXPECT_FALSE(workspace.runtime(0)->notInSync());
    EXPECT_EQ(workspace.takeLoads(), (Loads { { 0, next } }));
    EXPECT_EQ(workspace.pane(0).url, next);
    EXPECT_TRUE(session.navigationDeadlineArmed());
}

TEST(BoardSessionNavigation, ToolbarRequestsReachLinkedFollowersWithAMachine)
{
    struct Case {
        const char* name;
        ToolbarMachine::State state;
        std::size_t from;
        std::function<void(Workspace&)> prepare;
        std::vector<std::size_t> transitions;
    };
    auto nothing = [](Workspace&) { };
    // Only the first case expects a transition, on linked pane 0. State None, an unlinked origin,
    // linking switched off or an open keyboard on the origin each stop it.
    const Case cases[] = {
        { "collapse spreads to the linked pane with a machine", ToolbarMachine::State::Collapsed, 1, nothing, { 0 } },
        { "none is not passed on", ToolbarMachine::State::None, 1, nothing, {} },
        { "an unlinked pane does not lead", ToolbarMachine::State::Collapsed, 2, nothing, {} },
        { "a board without linking", ToolbarMachine::State::Collapsed, 1,
            [](Workspace& w) { w.session().toggleLinking(); }, {} },
        { "an open keyboard holds it", ToolbarMachine::State::Collapsed, 1,
            [](Workspace& w) { w.session().updatePane(w.id(1), [](Pane& p) { p.keyboardOpen = true; }); }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board = linkingBoard();
        board.panes.push_back(paneOf("iphone-17"));
        Workspace workspace({ board });
        c.prepare(workspace);
        // Panes 0 and 1 have configured runtimes (with machines); pane 3's runtime has none.
        for (std::size_t i : { 0, 1 }) {
            // Resolving the pane against the shipped catalogue gives configure what the runtime
            // needs for its machine.
            auto resolved = Resolver::resolve(workspace.pane(i), shippedCatalogue(), 0);
            ASSERT_TRUE(resolved);
            workspace.runtime(i)->configure(workspace.pane(i), *resolved);
        }
        workspace.log->take();
        // The origin, pane 1, is not sent a transition itself; only followers are.
        workspace.session().requestToolbar(c.state, workspace.id(c.from));
        std::vector<std::size_t> transitions;
        for (const auto& call : workspace.log->take()) {
            if (call.call == "beginToolbarTransition") {
                transitions.push_back(*call.index);
                // Each follower gets the collapsed state, with false as the first argument.
                EXPECT_EQ(call.arguments, JSON::array({ false, "collapsed" }));
            }
        }
        EXPECT_EQ(transitions, c.transitions);
    }
}

TEST(BoardSessionNavigation, ScrollReplayNeedsALinkedPaneAndALinkedLeader)
{
    Workspace workspace({ linkingBoard() });
    BoardSession& session = workspace.session();
    for (std::size_t i = 0; i < 3; ++i)
        workspace.runtime(i);
    // Replay needs a leader from noteInput, a linked leader, a linked target and linking on; each
    // check below removes one of these.
    EXPECT_FALSE(session.replayLinkedProgress(workspace.id(0))) << "no leader yet";
    session.noteInput(workspace.id(2));
    EXPECT_FALSE(session.replayLinkedProgress(workspace.id(0))) << "the leader is not linked";
    session.noteInput(workspace.id(1));
    EXPECT_FALSE(session.replayLinkedProgress(workspace.id(2))) << "the pane is not linked";
    workspace.log->take();
    // With pane 1 leading, replaying onto pane 0 scrolls pane 0 and then pane 1, each with a true
    // fourth argument.
    EXPECT_TRUE(session.replayLinkedProgress(workspace.id(0)));
    std::vector<std::size_t> scrolled;
    for (const auto& call : workspace.log->take()) {
        ASSERT_EQ(call.call, "applyScroll");
        EXPECT_EQ(call.arguments[3], JSON(true));
        scrolled.push_back(*call.index);
    }
    EXPECT_EQ(scrolled, (std::vector<std::size_t> { 0, 1 }));
    session.toggleLinking();
    EXPECT_FALSE(session.replayLinkedProgress(workspace.id(0))) << "linking off";
}

// Views learn of changes through the published properties' signals: once per change, after it.
TEST(BoardSessionAddress, PublishedPropertiesAnnounceChanges)
{
    Workspace workspace({ linkingBoard() });
    BoardSession& session = workspace.session();
    std::vector<std::string> heard;
    session.addressChanged().connect([&](const std::string& address) { heard.push_back("address " + address); });
    session.noticeChanged().connect([&](const std::optional<std::string>& notice) { heard.push_back(notice ? "notice" : "no notice"); });
    session.selectedIDChanged().connect([&](const std::optional<UUID>&) { heard.push_back("selected"); });
    session.changed().connect([&] { heard.push_back("changed"); });
    workspace.library->boardsChanged().connect([&] { heard.push_back("boards"); });

    session.setAddress("https://u@a.test/");
    // Setting the same address twice announces it once.
    session.setAddress("https://u@a.test/");
    // Going to an address with a user strips the user, announcing the new address and the notice;
    // nothing is stored, so neither boards nor changed is heard.
    session.goToAddress();
    session.setSelectedID(workspace.id(1));
    session.setAddress("a.test/b");
    session.goToAddress();
    EXPECT_EQ(heard, (std::vector<std::string> { "address https://u@a.test/", "address https://a.test/", "notice", "selected",
                         "address a.test/b", "address https://a.test/b", "boards", "changed" }));
}
