// What the agent engine set-up sheet shows, as a table over a real Sidecar's engine list and
// install fields; its leading button's effect on the Sidecar; and how engine views count
// themselves as observers.

#include "app/agent/AgentEngineSetupState.h"
#include "app/sidecar/Sidecar.h"
#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using Block = AgentEngineSetupState::Block;

namespace {

// Builds the set-up sheet's state from a real Sidecar rather than from hand-made inputs. The
// fixture points the Sidecar at a runtime folder that does not exist and feeds it engine lists as
// JSON. Each table row then sets the refresh, access, installing and action fields before
// AgentEngineSetupState::make reads them through inputs(). A separate test drives make directly
// with Inputs to isolate each disabling condition. The last two tests check dismiss and the
// EngineObservation counter against the same Sidecar.
class AgentEngineSetup : public testing::Test {
protected:
    void SetUp() override
    {
        Sidecar::Options options;
        // Keeps the Sidecar's data inside this test's temporary folder.
        options.folder = temp.path() / "data";
        // No runtime: a listing fails at once, as an engine that cannot start does.
        options.runtimeRoot = temp.path() / "no-qc";
        sidecar = Sidecar::create(nullptr, options);
    }
    // The engine list from the entries' JSON text (nothing: no list yet).
    void list(const char* entries)
    {
        // Null clears the list with an empty JSON value; the rows with no entries expect Checking
        // or CouldNotCheck from it.
        if (!entries) {
            sidecar->engines().set(JSON());
            return;
        }
        // Entries are the text of an array; wrapping it as {"engines": ...} gives the shape the
        // list is set from, so bothMissing becomes {"engines":[...]}.
        auto decoded = JSON::decode(std::string(R"({"engines":)") + entries + "}");
        // A fatal failure here ends only this helper, so the calling row still runs against
        // whatever list was set before; the message names the bad text.
        ASSERT_TRUE(decoded) << entries;
        sidecar->engines().set(*decoded);
    }

    // Declared before sidecar, and members are destroyed in reverse order, so the Sidecar goes
    // before the folder it writes into.
    test::TemporaryFolder temp;
    std::shared_ptr<Sidecar> sidecar;
};

// Sizes are in bytes: 157286400 plus 80400000 is 237686400, which the table expects as "Approx.
// 238 MB", so totals are decimal megabytes rounded to the nearest.
constexpr const char* bothMissing = R"([{"id":"chromium","available":false,"download_size_bytes":157286400},
    {"id":"webkit","available":false,"download_size_bytes":80400000},{"id":"system-webkit","available":true}])";
constexpr const char* webkitMissing = R"([{"id":"chromium","available":true,"version":"139.0"},
    {"id":"webkit","available":false,"download_size_bytes":80400000}])";
constexpr const char* webkitUnsized = R"([{"id":"chromium","available":true},{"id":"webkit","available":false}])";
constexpr const char* bothInstalled = R"([{"id":"chromium","available":true},{"id":"webkit","available":true}])";
// Chromium is reported available yet damaged; the table expects it to count as missing, its
// 2000000 bytes giving "Approx. 2 MB".
constexpr const char* chromiumDamaged = R"([{"id":"chromium","available":true,"status":"damaged","download_size_bytes":2000000},
    {"id":"webkit","available":true}])";
// Lists only chromium: without a webkit entry the sheet shows CouldNotCheck, the same as having no
// list.
constexpr const char* webkitUnlisted = R"([{"id":"chromium","available":false,"download_size_bytes":157286400}])";

}

TEST_F(AgentEngineSetup, ShowsWhatTheSidecarHolds)
{
    struct Case {
        const char* what;
        const char* entries;
        bool refreshing;
        bool enabled;
        std::set<std::string> installing;
        std::set<std::string> actions;
        std::string title;
        Block block;
        std::optional<std::string> total;
        std::string leading;
        bool showsInstall;
        bool installEnabled;
    };
    const std::string setUp = "Set up Agent access";
    const std::string ready = "Agent access is ready";
    // Fetching matters only without a list (Checking against CouldNotCheck). An agent-engine
    // install in progress switches the leading button to "Continue in background" and disables
    // install, even with both engines available, while firefox is ignored. An action on the
    // missing webkit disables install; one on the installed chromium does not. With nothing
    // missing and nothing installing, the title becomes ready, the total goes and install is
    // hidden.
    const Case cases[] = {
        { "no list, fetching", nullptr, true, true, {}, {}, setUp, Block::Checking, std::nullopt, "Not now", true, false },
        { "no list, nothing fetching", nullptr, false, true, {}, {}, setUp, Block::CouldNotCheck, std::nullopt, "Not now", true, false },
        { "a list without webkit", webkitUnlisted, false, true, {}, {}, setUp, Block::CouldNotCheck, std::nullopt, "Not now", true, false },
        { "listed while fetching again", bothMissing, true, true, {}, {}, setUp, Block::Engines, "Approx. 238 MB download in total", "Not now",
            true, true },
        { "both missing", bothMissing, false, true, {}, {}, setUp, Block::Engines, "Approx. 238 MB download in total", "Not now", true, true },
        { "only webkit missing", webkitMissing, false, true, {}, {}, setUp, Block::Engines, "Approx. 80 MB download in total", "Not now", true,
            true },
        { "agent access off", webkitMissing, false, false, {}, {}, setUp, Block::Engines, "Approx. 80 MB download in total", "Not now", true,
            false },
        { "a missing engine without a size", webkitUnsized, false, true, {}, {}, setUp, Block::Engines, std::nullopt, "Not now", true, true },
        { "webkit installing", webkitMissing, false, true, { "webkit" }, {}, setUp, Block::Engines, "Approx. 80 MB download in total",
            "Continue in background", true, false },
        { "firefox installing is not an agent engine", webkitMissing, false, true, { "firefox" }, {}, setUp, Block::Engines,
            "Approx. 80 MB download in total", "Not now", true, true },
        { "webkit's cancel runs", webkitMissing, false, true, {}, { "webkit" }, setUp, Block::Engines, "Approx. 80 MB download in total",
            "Not now", true, false },
        { "an installed engine's removal runs", webkitMissing, false, true, {}, { "chromium" }, setUp, Block::Engines,
            "Approx. 80 MB download in total", "Not now", true, true },
        { "both installed", bothInstalled, false, true, {}, {}, ready, Block::Engines, std::nullopt, "Done", false, true },
        { "both installed, access off", bothInstalled, false, false, {}, {}, ready, Block::Engines, std::nullopt, "Done", false, false },
        { "installed but reported installing", bothInstalled, false, true, { "chromium" }, {}, setUp, Block::Engines, std::nullopt,
            "Continue in background", true, false },
        { "both installed while fetching again", bothInstalled, true, true, {}, {}, ready, Block::Engines, std::nullopt,
            "Done", false, true },
        { "a damaged engine is missing", chromiumDamaged, false, true, {}, {}, setUp, Block::Engines, "Approx. 2 MB download in total", "Not now",
            true, true },
    };
    // The one Sidecar carries over between rows, so every field is set again each time before make
    // reads it through inputs().
    for (const Case& c : cases) {
        list(c.entries);
        sidecar->refreshingEngines().set(c.refreshing);
        sidecar->enabled().set(c.enabled);
        sidecar->installing().set(c.installing);
        sidecar->engineActions().set(c.actions);
        AgentEngineSetupState state = AgentEngineSetupState::make(AgentEngineSetupState::inputs(*sidecar));
        EXPECT_EQ(state.title, c.title) << c.what;
        EXPECT_EQ(state.block, c.block) << c.what;
        // A total is checked only for the Engines block; Checking and CouldNotCheck rows must show
        // none, whatever their total field says.
        EXPECT_EQ(state.downloadTotal, c.block == Block::Engines ? c.total : std::nullopt) << c.what;
        // showsReady follows the title: true exactly on the rows titled ready.
        EXPECT_EQ(state.showsReady, c.title == ready) << c.what;
        EXPECT_EQ(state.leadingTitle, c.leading) << c.what;
        EXPECT_EQ(state.showsInstall, c.showsInstall) << c.what;
        EXPECT_EQ(state.installEnabled, c.installEnabled) << c.what;
    }
}

TEST(AgentEngineSetupState, InstallNeedsEveryConditionFalse)
{
    // Each of the four disabling conditions alone disables the button; none enables it, even
    // with nothing missing.
    const AgentEngineSetupState::Inputs open { .listed = true, .enabled = true };
    // The designated initialisers leave installing and missingUnavailable at their defaults, which
    // must be false for this baseline to pass.
    EXPECT_TRUE(AgentEngineSetupState::make(open).installEnabled);
    // Each call copies the open inputs and flips one field, so every check isolates a single
    // condition.
    auto with = [&](auto change) {
        AgentEngineSetupState::Inputs in = open;
        change(in);
        return AgentEngineSetupState::make(in).installEnabled;
    };
    EXPECT_FALSE(with([](auto& in) { in.listed = false; }));
    EXPECT_FALSE(with([](auto& in) { in.installing = true; }));
    EXPECT_FALSE(with([](auto& in) { in.enabled = false; }));
    EXPECT_FALSE(with([](auto& in) { in.missingUnavailable = true; }));
}

TEST_F(AgentEngineSetup, LeadingButtonHidesTheSetUpAndWithdrawsTheOffer)
{
    // Webkit is mid-install and the sheet is up with the after-refresh offer set; dismiss must
    // hide the sheet and clear the offer without touching installing.
    list(webkitMissing);
    sidecar->installing().set({ "webkit" });
    sidecar->presentEngineSetup().set(true);
    sidecar->setOfferAgentEngineSetupAfterRefresh(true);
    AgentEngineSetupState::dismiss(*sidecar);
    EXPECT_FALSE(sidecar->presentEngineSetup().get());
    EXPECT_FALSE(sidecar->offerAgentEngineSetupAfterRefresh());
    EXPECT_EQ(sidecar->installing().get(), std::set<std::string> { "webkit" }) << "a running install goes on";

    // Already hidden: the offer is still withdrawn, although the value did not change.
    sidecar->setOfferAgentEngineSetupAfterRefresh(true);
    AgentEngineSetupState::dismiss(*sidecar);
    EXPECT_FALSE(sidecar->presentEngineSetup().get());
    EXPECT_FALSE(sidecar->offerAgentEngineSetupAfterRefresh());
}

TEST_F(AgentEngineSetup, ViewsCountThemselvesAndListWhenThereIsNoList)
{
    // A new Sidecar starts with access off; that status must stay put when a view appears over an
    // existing list, since no listing runs.
    ASSERT_EQ(sidecar->status().get(), Sidecar::accessOffStatus);
    // With a list there is nothing to fetch.
    list(bothInstalled);
    // appeared both counts the view and, only when there is no list, starts a listing.
    EngineObservation::appeared(*sidecar);
    EXPECT_EQ(sidecar->engineObservers(), 1);
    EXPECT_EQ(sidecar->status().get(), Sidecar::accessOffStatus);

    // Without one a listing starts; with no runtime it fails, and says so.
    list(nullptr);
    EngineObservation::appeared(*sidecar);
    EXPECT_EQ(sidecar->engineObservers(), 2);
    // The listing fails before appeared returns, because runtimeRoot names a missing folder, so
    // the status is already couldNotStart and stderrTail begins with the missing-runtime prefix.
    EXPECT_EQ(sidecar->status().get(), Sidecar::couldNotStartStatus);
    EXPECT_TRUE(sidecar->stderrTail().get().starts_with(Sidecar::missingRuntimePrefix)) << sidecar->stderrTail().get();

    // Three disappearances against two appearances: the count stops at 0, and the next appearance
    // brings it back to 1.
    for (int i = 0; i < 3; ++i)
        EngineObservation::disappeared(*sidecar);
    EXPECT_EQ(sidecar->engineObservers(), 0) << "never below 0";
    EngineObservation::appeared(*sidecar);
    EXPECT_EQ(sidecar->engineObservers(), 1);
}
