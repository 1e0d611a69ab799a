// The application's board windows in lumora-workspace-host: the window, the test-host and
// catalogue-failure starts, the pane cards' texts on live pages, the canvas arithmetic as laid
// out, lazily built rows, cards kept across board changes, reordering by a real drag, the
// workspace colours, the board notice, and the controls around the canvas: sidebar, board header,
// status line, toolbar, address bar, shortcuts and notifications; rows and the inspector that
// follow changes made elsewhere, added panes brought into view, and legible panels in both
// appearances.

#include "core/boards/BoardStore.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"
#include "tests/workspace/WorkspaceFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

// One run of the host: what it printed, read back.
struct HostRun {
    ProcessResult process;
    std::vector<JSON> lines;

    std::vector<JSON> events(std::string_view name) const { return eventLines(lines, name); }
    JSON first(std::string_view name) const
    {
        auto found = events(name);
        return found.empty() ? JSON() : found.front();
    }
    // The widgets of window 0 in the `n`th dump.
    std::vector<JSON> widgets(std::size_t n = 0) const
    {
        std::vector<JSON> result;
        std::size_t seen = 0;
        for (const JSON& line : events("widgets")) {
            if (!line["window"].isNumber() || line["window"].number() != 0)
                continue;
            if (seen++ == n)
                return line["widgets"].array();
        }
        return result;
    }
    static std::optional<JSON> named(const std::vector<JSON>& widgets, std::string_view name)
    {
        for (const JSON& widget : widgets) {
            if (widget["name"].string() == name)
                return widget;
        }
        return std::nullopt;
    }
    static bool hasText(const std::vector<JSON>& widgets, std::string_view text)
    {
        for (const JSON& widget : widgets) {
            if (widget["text"].string() == text)
                return true;
        }
        return false;
    }
    std::string diagnostics() const { return process.out + "\n" + process.err.substr(0, 4000); }
};

class BoardWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = privateFolder("lumora-board-window-home");
        ASSERT_FALSE(m_home.empty());
        m_store = fs::path(m_home) / "qa-boards";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }

    void saveBoards(const std::vector<Board>& boards)
    {
        ASSERT_TRUE(BoardStore(m_store).save(boards));
    }

    std::vector<std::string> environment(bool qaStore = true) const
    {
        std::vector<std::string> words = { "HOME=" + m_home, "XDG_CONFIG_HOME=" + m_home + "/config",
            "XDG_DATA_HOME=" + m_home + "/data", "XDG_CACHE_HOME=" + m_home + "/cache", "GDK_BACKEND=x11" };
        if (qaStore)
            words.push_back("LUMORA_QA_STORE=" + m_store.string());
        return words;
    }

    // The host with `steps`, the environment above plus `extra` (NAME=value, or -NAME to unset).
    HostRun host(const std::string& steps, std::vector<std::string> extra = {}, std::vector<std::string> hostArguments = {},
        bool qaStore = true)
    {
        fs::path stepsFile = fs::path(m_home) / "steps.json";
        std::ofstream(stepsFile) << steps;
        std::vector<std::string> words;
        std::vector<std::string> assignments = environment(qaStore);
        for (const std::string& word : extra) {
            if (word.starts_with("-"))
                words.insert(words.end(), { "-u", word.substr(1) });
            else
                assignments.push_back(word);
        }
        words.insert(words.end(), assignments.begin(), assignments.end());
        words.push_back(binaryPath("lumora-workspace-host"));
        words.insert(words.end(), { "--steps", stepsFile.string() });
        words.insert(words.end(), hostArguments.begin(), hostArguments.end());
        HostRun run;
        run.process = runProcess("/usr/bin/env", words);
        run.lines = jsonLines(run.process.out);
        return run;
    }

    std::string m_home;
    fs::path m_store;
};

Board iPhones(const std::string& url, std::size_t count, std::string name = "Board")
{
    std::vector<Pane> panes;
    for (std::size_t i = 0; i < count; ++i)
        panes.push_back(paneOf("iphone-17", url));
    return boardOf(std::move(panes), url, std::move(name));
}

// The widgets whose name begins so.
std::vector<JSON> namedLike(const std::vector<JSON>& widgets, std::string_view prefix)
{
    std::vector<JSON> found;
    for (const JSON& widget : widgets) {
        if (widget["name"].string().starts_with(prefix))
            found.push_back(widget);
    }
    return found;
}

}

TEST_F(BoardWindowTest, StartsWithTheStarterBoardAndWritesNothing)
{
    // A plain run, not a test run: the user's (here the temporary home's) board folder.
    auto run = host(R"([{"do":"wait","cards":3},{"do":"dump"},{"do":"quit"}])", { "-LUMORA_TEST_RUN" }, {}, false);
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    JSON window = run.first("window");
    EXPECT_EQ(window["title"].string(), "Lumora");
    EXPECT_EQ(window["width"].number(), 1440);
    EXPECT_EQ(window["height"].number(), 920);
    EXPECT_FALSE(window["testHost"].boolean());
    auto widgets = run.widgets();
    EXPECT_EQ(namedLike(widgets, "pane-card-").size(), 3u) << "the three devices of the first starter board";
    for (const char* device : { "iPhone 17", "iPhone SE (3rd generation)" })
        EXPECT_TRUE(HostRun::hasText(widgets, device)) << device;
    EXPECT_EQ(run.first("start")["boardFolder"].string(), m_home + "/data/Lumora/boards");
    EXPECT_FALSE(fs::exists(fs::path(m_home) / "data" / "Lumora" / "boards" / "boards.json")) << "starting saves nothing";
    EXPECT_TRUE(run.events("save").empty());
}

TEST_F(BoardWindowTest, TestHostShowsOnlyItsPlaceholderInAPrivateFolder)
{
    auto run = host(R"([{"do":"wait","text":"Lumora integration test host"},{"do":"dump"},{"do":"quit"}])", { "LUMORA_TEST_HOST=1" }, {}, false);
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto widgets = run.widgets();
    EXPECT_TRUE(HostRun::hasText(widgets, "Lumora integration test host"));
    EXPECT_TRUE(namedLike(widgets, "pane-card-").empty());
    EXPECT_FALSE(HostRun::named(widgets, "workspace"));

    JSON start = run.first("start");
    fs::path folder = fs::path(start["boardFolder"].string()).parent_path();
    const std::string prefix = "lumora-test-host-" + std::to_string(int(start["pid"].number())) + "-";
    EXPECT_TRUE(folder.filename().string().starts_with(prefix)) << folder;
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    fs::remove_all(folder);

    // Any other value is a normal run.
    auto normal = host(R"([{"do":"wait","widget":"workspace"},{"do":"dump"},{"do":"quit"}])", { "LUMORA_TEST_HOST=true" });
    ASSERT_EQ(normal.process.exitCode, 0) << normal.diagnostics();
    EXPECT_FALSE(HostRun::hasText(normal.widgets(), "Lumora integration test host"));
    EXPECT_TRUE(HostRun::named(normal.widgets(), "workspace"));
}

TEST_F(BoardWindowTest, ATestRunKeepsItsDataInItsOwnFolder)
{
    // No QA store and an empty XDG_DATA_HOME (unset): the user's folder would be
    // HOME/.local/share/Lumora.
    auto run = host(R"([{"after":1500,"do":"dump"},{"after":0,"do":"quit"}])", { "XDG_DATA_HOME=" }, {}, false);
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_FALSE(fs::exists(fs::path(m_home) / ".local" / "share")) << "website data, content rules and QC files stay in the run's folder";
    fs::path data = fs::path(run.first("start")["boardFolder"].string()).parent_path();
    EXPECT_TRUE(data.filename().string().starts_with("lumora-run-")) << data;
    for (const char* made : { "settings.json", "providers.json", "content-rules", "website-data" })
        EXPECT_TRUE(fs::exists(data / made)) << made;
    std::error_code ignored;
    fs::remove_all(data, ignored);
}

TEST_F(BoardWindowTest, MissingCatalogueIsShownThenEndsWithStatusOne)
{
    fs::path empty = fs::path(m_home) / "empty";
    fs::create_directories(empty);
    auto run = host(R"([{"after":200,"do":"respond"}])", {}, { "--resources", empty.string() });
    EXPECT_EQ(run.process.exitCode, 1) << run.diagnostics();
    JSON dialog = run.first("dialog");
    EXPECT_EQ(dialog["heading"].string(), "Catalogue resource missing or invalid");
    EXPECT_FALSE(dialog["body"].string().empty());
    EXPECT_TRUE(run.events("window").empty()) << "no board window";
    EXPECT_EQ(run.first("exit")["status"].number(), 1);
}

// The build's identity decides whether it may update; a build for the attended update test
// starts only inside its test root.
TEST_F(BoardWindowTest, UpdaterFollowsTheBuildIdentityAndTheAttendedTestGuard)
{
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        std::vector<std::string> arguments;
        bool enabled;
    };
    const Case cases[] = {
        { "test host id", {}, {}, false },
        { "release id", {}, { "--bundle-id", "com.quorvel.lumora.linux" }, true },
        { "release id, no focus", { "LUMORA_QA_NO_FOCUS=1" }, { "--bundle-id", "com.quorvel.lumora.linux" }, false },
        { "release id, test host", { "LUMORA_TEST_HOST=1" }, { "--bundle-id", "com.quorvel.lumora.linux" }, false },
    };
    for (const Case& c : cases) {
        auto run = host(R"([{"after":100,"do":"quit"}])", c.environment, c.arguments);
        EXPECT_EQ(run.process.exitCode, 0) << c.name << run.diagnostics();
        JSON updater = run.first("final")["updater"];
        EXPECT_EQ(updater["isEnabled"], JSON(c.enabled)) << c.name;
        EXPECT_EQ(updater["canCheckForUpdates"], JSON(c.enabled)) << c.name;
    }

    auto outside = host(R"([{"after":100,"do":"quit"}])", {}, { "--bundle-id", "com.quorvel.lumora.linux.qa", "--attended-test-root", m_home + "/root" });
    EXPECT_EQ(outside.process.exitCode, 64) << outside.diagnostics();
    EXPECT_TRUE(outside.events("window").empty());
}

TEST_F(BoardWindowTest, CardsShowTheirPagesCaptionsAndFailures)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/device-width.html";
    Pane pixel = paneOf("pixel-9", page);
    std::vector<Pane> panes = { paneOf("iphone-17", page), pixel, paneOf("iphone-17", "http://127.0.0.1:9/closed"),
        paneOf("iphone-17", server.baseURL() + "/status/404/missing") };
    Board board = boardOf(panes, page);
    board.linking = false;
    saveBoards({ board });

    // Every page in its state first, however long a loaded machine takes. The 404 page has no
    // viewport meta: its layout width is the device's until its meta report comes, then the
    // no-meta width, so only the first iPhone's page size is waited for.
    auto run = host(R"([
        {"do":"wait","text":"Page 402 × 716 · expanded · 0%","timeout":60000},
        {"do":"wait","text":"Page 360 × 728 · expanded · 0%","timeout":60000},
        {"do":"wait","text":"This page could not be loaded","timeout":60000},
        {"do":"wait","widget":"pane-http-status","text":"404","timeout":60000},
        {"do":"dump"},{"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();
    auto widgets = run.widgets();
    auto cardTexts = [&](const UUID& id) {
        // The texts inside one card, by the card's allocation.
        auto card = HostRun::named(widgets, "pane-card-" + id.string());
        std::set<std::string> texts;
        if (!card)
            return texts;
        const JSON& box = (*card)["allocation"];
        for (const JSON& widget : widgets) {
            const JSON& at = widget["allocation"];
            if (at["x"].number() >= box["x"].number() && at["y"].number() >= box["y"].number()
                && at["x"].number() + at["w"].number() <= box["x"].number() + box["w"].number() + 0.5
                && at["y"].number() + at["h"].number() <= box["y"].number() + box["h"].number() + 0.5)
                texts.insert(widget["text"].string());
        }
        return texts;
    };
    auto iphone = cardTexts(panes[0].id);
    for (const char* text : { "Safari 27 · Light", "Real engine · WebKit", "402 × 874", "Page 402 × 716 · expanded · 0%" })
        EXPECT_TRUE(iphone.contains(text)) << text << "\n" << run.diagnostics();
    auto android = cardTexts(panes[1].id);
    for (const char* text : { "Chrome 160 · Light", "Layout match · drawn by WebKit", "360 × 808", "Page 360 × 728 · expanded · 0%" })
        EXPECT_TRUE(android.contains(text)) << text;
    auto closed = cardTexts(panes[2].id);
    EXPECT_TRUE(closed.contains("This page could not be loaded"));
    EXPECT_TRUE(closed.contains("Retry"));
    auto missing = cardTexts(panes[3].id);
    EXPECT_TRUE(missing.contains("404"));
}

TEST_F(BoardWindowTest, CanvasLaysOutColumnsWidthsAndRows)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    Board board = iPhones(server.baseURL() + "/device-width.html", 5);
    saveBoards({ board });
    // Each dump waits for the sizes it reads (a loaded machine lays a change out late).
    std::string steps = R"([
        {"do":"session","op":"showInspector","args":{"show":false}},
        {"after":300,"do":"resize","w":1000,"h":800},
        {"do":"wait","widget":"pane-preview-FIRST","w":257,"h":558},
        {"do":"wait","widget":"pane-preview-LAST","w":257,"h":558},
        {"do":"dump"},
        {"do":"session","op":"zoom","args":{"value":1.3}},
        {"do":"wait","widget":"pane-card-FIRST","w":592},
        {"do":"wait","widget":"pane-card-LAST","w":592},
        {"do":"dump"},
        {"do":"quit"}])";
    for (std::size_t at; (at = steps.find("FIRST")) != std::string::npos;)
        steps.replace(at, 5, board.panes.front().id.string());
    for (std::size_t at; (at = steps.find("LAST")) != std::string::npos;)
        steps.replace(at, 4, board.panes.back().id.string());
    auto run = host(steps);
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();
    auto canvases = run.events("canvas");
    ASSERT_EQ(canvases.size(), 2u) << run.diagnostics();
    JSON canvas = canvases[0];
    EXPECT_EQ(canvas["W"].number(), 1000);
    EXPECT_EQ(canvas["H"].number(), 800);
    EXPECT_EQ(canvas["columns"].number(), 3);
    EXPECT_DOUBLE_EQ(canvas["cardWidth"].number(), 296);
    EXPECT_DOUBLE_EQ(canvas["maxHeight"].number(), 650);
    EXPECT_EQ(canvas["rows"].encode(), "[3,2]");
    auto widgets = run.widgets(0);
    for (const Pane& pane : board.panes) {
        auto preview = HostRun::named(widgets, "pane-preview-" + pane.id.string());
        ASSERT_TRUE(preview) << pane.id.string();
        EXPECT_NEAR((*preview)["allocation"]["w"].number(), 257, 1);
        EXPECT_NEAR((*preview)["allocation"]["h"].number(), 558, 1);
        auto card = HostRun::named(widgets, "pane-card-" + pane.id.string());
        ASSERT_TRUE(card);
        EXPECT_NEAR((*card)["allocation"]["w"].number(), 296, 1);
    }

    // Zoom widens the cards, never the number of columns.
    EXPECT_EQ(canvases[1]["columns"].number(), 3) << run.diagnostics();
    for (const Pane& pane : board.panes) {
        auto card = HostRun::named(run.widgets(1), "pane-card-" + pane.id.string());
        ASSERT_TRUE(card);
        EXPECT_NEAR((*card)["allocation"]["w"].number(), 592, 1);
    }
}

TEST_F(BoardWindowTest, LaterRowsAreBuiltWhenScrolledIntoView)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    Board large = iPhones(server.baseURL() + "/device-width.html", 13, "Large");
    Board small = iPhones(server.baseURL() + "/device-width.html", 1, "Small");
    saveBoards({ large, small });
    // The inspector stays: a window that grew for a moment while it slid away could show every
    // row at once, and built cards are kept.
    // A loaded machine lays a change out late: each dump waits for the cards it looks at.
    std::string steps = R"([
        {"after":500,"do":"resize","w":1300,"h":800},
        {"do":"wait","widget":"pane-card-TWELFTH"},
        {"after":1000,"do":"dump"},
        {"after":0,"do":"scroll","x":0,"y":100000},
        {"do":"wait","widget":"pane-card-LAST","within":"board-canvas-scroller"},
        {"after":300,"do":"dump"},
        {"after":0,"do":"session","op":"open","args":{"board":1}},
        {"after":300,"do":"session","op":"open","args":{"board":0}},
        {"do":"wait","widget":"pane-card-FIRST","within":"board-canvas-scroller"},
        {"after":300,"do":"dump"},
        {"after":0,"do":"quit"}])";
    steps.replace(steps.find("TWELFTH"), 7, large.panes[11].id.string());
    steps.replace(steps.find("LAST"), 4, large.panes[12].id.string());
    steps.replace(steps.find("FIRST"), 5, large.panes[0].id.string());
    auto run = host(steps);
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto canvases = run.events("canvas");
    ASSERT_EQ(canvases.size(), 3u) << run.diagnostics();
    EXPECT_EQ(canvases[0]["rows"].encode(), "[4,4,4,1]");
    EXPECT_EQ(canvases[0]["eagerRows"].number(), 3);
    const std::string last = "pane-preview-" + large.panes[12].id.string();
    const std::string twelfth = "pane-preview-" + large.panes[11].id.string();
    EXPECT_TRUE(HostRun::named(run.widgets(0), twelfth));
    EXPECT_FALSE(HostRun::named(run.widgets(0), last)) << "the fourth row waits until it is scrolled to\n" << run.diagnostics();
    EXPECT_TRUE(HostRun::named(run.widgets(1), last));

    // Another board starts at the top-left corner: the first card is at the canvas's padding.
    auto widgets = run.widgets(2);
    auto canvas = HostRun::named(widgets, "board-canvas");
    auto first = HostRun::named(widgets, "pane-card-" + large.panes[0].id.string());
    ASSERT_TRUE(canvas && first);
    EXPECT_NEAR((*first)["allocation"]["y"].number() - (*canvas)["allocation"]["y"].number(), 28, 1);
    EXPECT_NEAR((*first)["allocation"]["x"].number() - (*canvas)["allocation"]["x"].number(), 28, 1);
}

TEST_F(BoardWindowTest, WorkspaceColoursFollowTheAppearance)
{
    Board board = iPhones("about:blank", 2);
    saveBoards({ board });
    for (auto [appearance, expected] : { std::pair { "dark", 0x1A1C24 }, std::pair { "light", 0xECEBE4 } }) {
        fs::create_directories(fs::path(m_home) / "config" / "lumora");
        std::ofstream(fs::path(m_home) / "config" / "lumora" / "preferences.ini")
            << "[Preferences]\nappAppearance=" << appearance << "\n";
        fs::path shot = fs::path(m_home) / (std::string(appearance) + ".png");
        // The shot once both cards are laid out (the second one's foot lies below the canvas's),
        // and a moment for them to be drawn.
        auto run = host(R"([{"do":"wait","cards":2},{"do":"wait","widget":"pane-card-)" + board.panes[1].id.string()
            + R"(","w":417},{"after":500,"do":"dump"},{"do":"shot","file":")" + shot.string()
            + R"("},{"do":"quit"}])");
        ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
        EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();
        auto widgets = run.widgets();
        auto card = HostRun::named(widgets, "pane-card-" + board.panes[0].id.string());
        auto window = HostRun::named(widgets, "board-window");
        ASSERT_TRUE(card && window);
        // Between the first two cards, in window coordinates (the dump's are relative to the
        // window's widget, which the shadow of its frame offsets).
        int x = int((*card)["allocation"]["x"].number() + (*card)["allocation"]["w"].number() + 14 - (*window)["allocation"]["x"].number());
        int y = int((*card)["allocation"]["y"].number() + 40 - (*window)["allocation"]["y"].number());
        auto pixel = runProcess("/usr/bin/convert",
            { shot.string(), "-format", "%[hex:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:" });
        ASSERT_EQ(pixel.exitCode, 0) << pixel.err;
        unsigned long value = std::stoul(pixel.out.substr(0, 6), nullptr, 16);
        for (int shift : { 16, 8, 0 })
            EXPECT_NEAR(int((value >> shift) & 0xFF), (expected >> shift) & 0xFF, 2) << appearance << " " << pixel.out;
    }
}

TEST_F(BoardWindowTest, UnreadableBoardsShowANoticeEveryWindowDismisses)
{
    fs::create_directories(m_store);
    std::ofstream(m_store / "boards.json") << "{ not json";
    auto run = host(R"([
        {"do":"wait","widget":"board-notice-text"},
        {"do":"newWindow"},
        {"do":"wait","window":1,"widget":"board-notice-text"},
        {"do":"wait","window":1,"widget":"board-notice-dismiss","within":"board-window"},
        {"do":"dump"},
        {"do":"click","window":1,"widget":"board-notice-dismiss"},
        {"do":"wait","window":0,"widget":"board-notice-text","shown":false},
        {"do":"wait","window":1,"widget":"board-notice-text","shown":false},
        {"do":"dump"},
        {"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto dumps = run.events("widgets");
    ASSERT_EQ(dumps.size(), 4u) << run.diagnostics();
    // The notice says where the unreadable file went.
    const std::string notice = "This board could not be read. The unreadable file was moved to " + m_store.string() + "/boards.";
    for (std::size_t i : { 0u, 1u }) {
        const auto& widgets = dumps[i]["widgets"].array();
        auto text = HostRun::named(widgets, "board-notice-text");
        ASSERT_TRUE(text) << i;
        EXPECT_TRUE((*text)["text"].string().starts_with(notice)) << (*text)["text"].string();
        EXPECT_TRUE(HostRun::hasText(widgets, "Unreadable board")) << i;
    }
    for (std::size_t i : { 2u, 3u })
        EXPECT_FALSE(HostRun::named(dumps[i]["widgets"].array(), "board-notice-text")) << i;
}

TEST_F(BoardWindowTest, CardsSurviveBoardChangesAndReorderByDragging)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string path = "/device-width.html";
    Board board = iPhones(server.baseURL() + path, 4);
    saveBoards({ board });
    const std::string card4 = "pane-card-" + board.panes[3].id.string();
    const std::string card1 = "pane-card-" + board.panes[0].id.string();
    const std::string card2 = "pane-card-" + board.panes[1].id.string();
    // Each dump waits for every page to have reached its first probe (a loaded machine can
    // take many seconds to start a web process). The drag starts once the cards it uses are in
    // view again: the removal scrolls the canvas back from the added card.
    auto run = host(R"([
        {"after":500,"do":"session","op":"showInspector","args":{"show":false}},
        {"do":"wait","text":"Page 402 × 716 · expanded · 0%","count":4,"timeout":60000},
        {"after":0,"do":"dump"},
        {"after":0,"do":"session","op":"addPane","args":{"device":"iphone-17"}},
        {"do":"wait","text":"Page 402 × 716 · expanded · 0%","count":5,"timeout":60000},
        {"after":0,"do":"dump"},
        {"after":0,"do":"session","op":"removePane"},
        {"do":"wait","panes":4,"cards":4},
        {"do":"wait","widget":")" + card1 + R"(","within":"board-canvas-scroller"},
        {"do":"wait","widget":")" + card4 + R"(","within":"board-canvas-scroller"},
        {"do":"dump"},
        {"do":"drag","from":")" + card4 + R"(","fromX":60,"fromY":20,"to":")" + card1 + R"("},
        {"do":"wait","firstPane":")" + board.panes[3].id.string() + R"(","dragging":false},
        {"do":"session","op":"state"},
        {"do":"drag","from":")" + card2 + R"(","fromX":60,"fromY":20,"to":"board-header-bar"},
        {"do":"wait","dragging":false},
        {"after":1000,"do":"session","op":"state"},
        {"do":"quit"}])", { "LUMORA_NAVIGATION_DIAGNOSTICS=1" });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto sessions = run.events("session");
    ASSERT_EQ(sessions.size(), 5u) << run.diagnostics();

    // Adding and removing a pane leaves every other card the same widget.
    auto objects = [&](std::size_t dump) {
        std::map<std::string, std::string> found;
        for (const JSON& widget : namedLike(run.widgets(dump), "pane-card-"))
            found[widget["name"].string()] = widget["object"].string();
        return found;
    };
    auto before = objects(0);
    auto added = objects(1);
    auto removed = objects(2);
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(added.size(), 5u);
    EXPECT_EQ(removed, before);
    for (const auto& [name, object] : before)
        EXPECT_EQ(added[name], object) << name;
    // One page request per pane: no card's page was loaded again. (A first load that stalled on
    // a loaded machine is started once more, and says so.)
    std::size_t requests = 0;
    for (const JSON& request : server.requests())
        requests += request["path"].string() == path;
    std::size_t retries = 0;
    for (std::size_t at = 0; (at = run.process.err.find(" stall-retry ", at)) != std::string::npos; ++at)
        ++retries;
    EXPECT_EQ(requests, 5u + retries) << run.diagnostics();

    // The fourth card dropped on the first: it is first, and saved so.
    JSON moved = sessions[3];
    ASSERT_EQ(moved["panes"].array().size(), 4u);
    EXPECT_EQ(moved["panes"][0]["id"].string(), board.panes[3].id.string()) << run.diagnostics();
    EXPECT_FALSE(moved["dragID"].exists());
    EXPECT_FALSE(run.events("save").empty());
    auto saved = BoardStore(m_store).load();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->at(0).panes.at(0).id, board.panes[3].id);

    // A drag that ends outside every card forgets the dragged pane.
    EXPECT_FALSE(sessions[4]["dragID"].exists()) << run.diagnostics();
    EXPECT_EQ(sessions[4]["panes"][0]["id"].string(), board.panes[3].id.string());
}

// MARK: Sidebar, header, status line, toolbar and shortcuts

namespace {

// The tooltip, icon and text of named widgets in one dump, by name (the first of each name).
std::string field(const std::vector<JSON>& widgets, std::string_view name, const char* key)
{
    auto widget = HostRun::named(widgets, name);
    return widget ? (*widget)[key].string() : "<missing " + std::string(name) + ">";
}

std::vector<std::string> namesWithPrefix(const std::vector<JSON>& widgets, std::string_view prefix)
{
    std::vector<std::string> names;
    for (const JSON& widget : namedLike(widgets, prefix))
        names.push_back(widget["name"].string().substr(prefix.size()));
    return names;
}

}

TEST_F(BoardWindowTest, SidebarHeaderAndStatusLineDriveTheBoard)
{
    // Starter boards: nothing saved yet.
    auto run = host(R"([
        {"do":"wait","widget":"zoom-label","text":"65% zoom"},
        {"do":"dump"},
        {"do":"click","widget":"sidebar-search"},
        {"do":"wait","widget":"sidebar-search","focus":true},
        {"do":"type","text":"PIX"},
        {"do":"wait","widget":"device-iphone-17","shown":false},
        {"do":"dump"},
        {"do":"press","widget":"board-3"},
        {"do":"wait","widget":"board-name","text":"Safari layouts"},
        {"do":"wait","widget":"board-save-as-project","sensitive":false},
        {"do":"press","widget":"browser-safari-ipados"},
        {"do":"wait","widget":"board-save-as-project","sensitive":true},
        {"do":"press","widget":"browser-desktop-chrome"},
        {"do":"press","widget":"browser-samsung-internet"},
        {"do":"wait","panes":3},
        {"do":"wait","widget":"board-subtitle","text":"3 panes · Linked by scroll progress"},
        {"do":"press","widget":"zoom-out"},{"do":"wait","widget":"zoom-label","text":"55% zoom"},
        {"do":"press","widget":"zoom-out"},{"do":"wait","widget":"zoom-label","text":"45% zoom"},
        {"do":"press","widget":"zoom-out"},{"do":"wait","widget":"zoom-label","text":"35% zoom"},
        {"do":"press","widget":"zoom-out"},{"do":"wait","widget":"zoom-label","text":"25% zoom"},
        {"do":"press","widget":"zoom-out"},
        {"do":"key","key":"l","modifiers":["Control_L","Shift_L"]},
        {"do":"wait","widget":"status-linking","text":"Panes move independently"},
        {"do":"dump"},
        {"do":"click","widget":"rename-board"},
        {"do":"wait","widget":"board-name-field","focus":true},
        {"do":"type","text":"Demo\n"},
        {"do":"wait","widget":"board-name","text":"Demo"},
        {"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();

    // The starter boards, in order, with their counts and symbols, and the footer.
    auto first = run.widgets(0);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const std::string& name = first[i]["name"].string();
        if (!name.starts_with("board-") || name.find_first_not_of("0123456789", 6) != std::string::npos)
            continue;
        // The button, its symbol, its name and its count follow one another.
        ASSERT_LT(i + 3, first.size());
        rows.push_back(first[i + 2]["text"].string() + " " + first[i + 3]["text"].string() + " "
            + first[i + 1]["icon"].string());
    }
    EXPECT_EQ(rows, (std::vector<std::string> { "iPhones 3 lumora-square-grid-2x2-symbolic",
                        "Safari vs Chrome vs Firefox 3 lumora-square-grid-2x2-symbolic",
                        "Light + Dark 2 lumora-circle-lefthalf-filled-symbolic", "Safari layouts 0 lumora-square-grid-2x2-symbolic" }));
    EXPECT_TRUE(HostRun::hasText(first, "New board"));
    EXPECT_EQ(field(first, "catalogue-version", "text"), "Catalogue 1.0.0");
    EXPECT_EQ(field(first, "board-subtitle", "text"), "3 panes · Linked by scroll progress");
    EXPECT_EQ(field(first, "status-text", "text"), "WebKit · native on Linux");
    EXPECT_EQ(field(first, "status-linking", "text"), "Scroll, navigation and reload are linked");

    // Tooltips name the menu commands' shortcuts as the menus label them.
    for (auto [name, tooltip] : std::initializer_list<std::pair<const char*, const char*>> { { "back", "Back (Ctrl+[)" },
             { "forward", "Forward (Ctrl+])" }, { "reload", "Reload linked panes (Ctrl+R)" },
             { "toggle-linking", "Toggle linking (Shift+Ctrl+L)" }, { "dual-theme", "Dual theme (Ctrl+D)" },
             { "add-pane", "Add pane (Ctrl+N)" }, { "run-qc", "Run QC (Shift+Ctrl+R)" },
             { "board-save-as-project", "Save as project…" }, { "toggle-inspector", "Inspector (Ctrl+Alt+I)" } })
        EXPECT_EQ(field(first, name, "tooltip"), tooltip) << name;
    EXPECT_EQ(field(first, "location", "type"), "GtkEntry");

    // "PIX" leaves the Pixels and every browser.
    auto filtered = run.widgets(1);
    EXPECT_EQ(namesWithPrefix(filtered, "device-"),
        (std::vector<std::string> { "pixel-9", "pixel-9-pro", "pixel-10", "pixel-10-pro", "pixel-tablet" }));
    EXPECT_EQ(namesWithPrefix(filtered, "browser-").size(), 13u);

    // Browser entries made panes that resolve, on the devices their platforms call for.
    auto after = run.widgets(2);
    EXPECT_FALSE(HostRun::hasText(after, "This pane references unavailable catalogue data.")) << run.diagnostics();
    EXPECT_EQ(field(after, "zoom-label", "text"), "25% zoom");
    EXPECT_EQ(field(after, "board-subtitle", "text"), "3 panes · Independent navigation");
    EXPECT_EQ(field(after, "status-linking-symbol", "icon"), "lumora-link-badge-plus-symbolic");
    EXPECT_EQ(field(after, "toggle-linking", "icon"), "lumora-link-badge-plus-symbolic");

    auto boards = BoardStore(m_store).load();
    ASSERT_TRUE(boards);
    ASSERT_EQ(boards->size(), 4u);
    const Board& board = (*boards)[3];
    EXPECT_EQ(board.name, "Demo");
    std::vector<std::string> made;
    for (const Pane& pane : board.panes)
        made.push_back(pane.deviceId + " " + pane.browserId);
    EXPECT_EQ(made, (std::vector<std::string> { "ipad-pro-11 safari-ipados", "mb-air-13 desktop-chrome", "pixel-10 samsung-internet" }));
    // Three panes, the linking and one rename: the draft was saved once.
    EXPECT_EQ(run.events("save").size(), 5u) << run.diagnostics();
}

TEST_F(BoardWindowTest, ShortcutsAddressBarAndNotificationsAcrossTwoWindows)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/device-width.html";
    Board board = iPhones(page, 3, "Shortcuts");
    saveBoards({ board });
    const std::string address = "127.0.0.1:" + std::to_string(server.port()) + "/a";
    const std::string loaded = server.baseURL() + "/a";

    std::string steps = R"([
        {"do":"wait","widget":"zoom-label","text":"65% zoom"},
        {"do":"newWindow"},
        {"do":"wait","window":1,"widget":"zoom-label","text":"65% zoom"},
        {"do":"press","window":0,"widget":"run-qc"},
        {"do":"wait","window":"run-qc-sheet","widget":"run-qc-done"},
        {"do":"press","widget":"run-qc-done"},
        {"do":"wait","widget":"run-qc-sheet","shown":false},
        {"do":"click","window":1,"widget":"zoom-label"},
        {"do":"key","key":"l","modifiers":["Control_L"]},
        {"do":"wait","window":0,"widget":"location","focus":true},
        {"do":"wait","window":1,"widget":"location","focus":true},
        {"do":"type","text":"ADDRESS\n"},
        {"do":"wait","window":1,"widget":"pane-http-status","text":"404","timeout":60000},
        {"do":"wait","window":1,"widget":"location","text":"LOADED"},
        {"do":"key","key":"BackSpace","modifiers":["Control_L"]},
        {"do":"wait","window":1,"widget":"location","text":"BASE/"},
        {"do":"wait","window":1,"panes":3},
        {"do":"session","window":1,"op":"zoom","args":{"value":1.95}},
        {"do":"key","key":"plus","modifiers":["Control_L"]},
        {"do":"wait","window":1,"widget":"zoom-label","text":"200% zoom"},
        {"do":"key","key":"0","modifiers":["Control_L"]},
        {"do":"wait","window":1,"widget":"zoom-label","text":"65% zoom"},
        {"do":"click","window":1,"widget":"pane-card-FIRST","x":60,"y":16},
        {"do":"wait","window":1,"widget":"location","focus":false},
        {"do":"wait","window":1,"selected":0},
        {"do":"key","key":"Page_Down","modifiers":["Control_L","Shift_L"]},
        {"do":"wait","window":1,"selected":1},
        {"do":"key","key":"BackSpace","modifiers":["Control_L"]},
        {"do":"wait","window":1,"panes":2},
        {"do":"click","window":1,"widget":"zoom-label"},
        {"do":"key","key":"r","modifiers":["Control_L","Shift_L"]},
        {"do":"wait","window":"run-qc-sheet","widget":"run-qc-done"},
        {"do":"press","widget":"run-qc-done"},
        {"do":"wait","widget":"run-qc-sheet","shown":false},
        {"do":"action","name":"app.about"},
        {"do":"wait","widget":"zoom-label","window":1},
        {"after":500,"do":"key","key":"q","modifiers":["Control_L"]}])";
    auto replace = [&](const std::string& from, const std::string& to) {
        steps.replace(steps.find(from), from.size(), to);
    };
    replace("ADDRESS", address);
    replace("LOADED", loaded);
    replace("BASE", server.baseURL());
    replace("FIRST", board.panes[0].id.string());
    auto run = host(steps);
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();

    // The toolbar's Run QC carries its own window's session, the shortcut the focused window's;
    // each opened the sheet on that window.
    std::vector<std::string> posted;
    for (const JSON& line : run.events("notification"))
        posted.push_back(line["name"].string() + " " + line["window"].encode());
    // (A pressed button clicks a moment later, so the order is not the steps'.)
    std::sort(posted.begin(), posted.end());
    EXPECT_EQ(posted, (std::vector<std::string> { "Lumora.focusLocation null", "Lumora.runQC 0", "Lumora.runQC 1" }));
    std::vector<std::string> owners;
    for (const JSON& line : run.events("toplevel")) {
        if (line["name"].string() == "run-qc-sheet")
            owners.push_back(line["transientFor"].encode());
    }
    EXPECT_EQ(owners, (std::vector<std::string> { "0", "1" }));

    // Every linked pane loaded the address.
    std::size_t requests = 0;
    for (const JSON& request : server.requests())
        requests += request["path"].string() == "/a";
    EXPECT_GE(requests, 3u);

    // About names the application and its version; quit closed it first and ended normally.
    JSON about = run.first("dialog");
    EXPECT_EQ(about["heading"].string(), "Lumora");
    EXPECT_TRUE(about["version"].string().starts_with(std::string(LUMORA_VERSION) + " (")) << about.encode();
    EXPECT_EQ(run.events("dialogClosed").size(), 1u);
    EXPECT_EQ(run.first("exit")["status"].number(), 0);
}

// The sidebar's rows outlive every change they cause: a click in the Browsers section adds a pane
// and leaves the list where it was scrolled to, with the clicked row still focused, so that Space
// adds another; the rows are the same objects before and after.
TEST_F(BoardWindowTest, SidebarRowsStayScrolledAndFocusedThroughTheChangesTheyMake)
{
    auto run = host(R"([
        {"do":"wait","widget":"zoom-label","text":"65% zoom"},
        {"do":"scroll","widget":"sidebar-scroller","y":100000},
        {"do":"wait","widget":"browser-samsung-internet","within":"sidebar-scroller"},
        {"after":300,"do":"dump"},
        {"do":"click","widget":"browser-samsung-internet"},
        {"do":"wait","panes":4},
        {"do":"wait","widget":"browser-samsung-internet","focus":true},
        {"after":300,"do":"dump"},
        {"do":"key","key":"space"},
        {"do":"wait","panes":5},
        {"after":300,"do":"dump"},
        {"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();

    auto before = run.widgets(0);
    double offset = HostRun::named(before, "sidebar-scroller").value_or(JSON())["scroll"]["y"].number();
    EXPECT_GT(offset, 0) << "the Browsers section is below the first screen";
    const std::string object = field(before, "browser-samsung-internet", "object");
    const std::string firstBoard = field(before, "board-0", "object");
    for (std::size_t dump : { 1u, 2u }) {
        auto widgets = run.widgets(dump);
        EXPECT_EQ(HostRun::named(widgets, "sidebar-scroller").value_or(JSON())["scroll"]["y"].number(), offset) << dump;
        EXPECT_EQ(field(widgets, "browser-samsung-internet", "object"), object) << dump;
        EXPECT_EQ(field(widgets, "board-0", "object"), firstBoard) << dump;
    }
    // The board's row counts the panes as they come.
    EXPECT_EQ(field(run.widgets(2), "board-count", "text"), "5");
}

// A pane removed in one window leaves the other window's inspector at once: it shows "Select a
// pane" instead of controls that would edit a pane no longer on the board.
TEST_F(BoardWindowTest, InspectorLeavesAPaneRemovedInAnotherWindow)
{
    auto run = host(R"([
        {"do":"wait","widget":"zoom-label","text":"65% zoom"},
        {"do":"newWindow"},
        {"do":"wait","window":1,"widget":"zoom-label","text":"65% zoom"},
        {"do":"wait","window":0,"widget":"inspector-placeholder","shown":false},
        {"do":"session","window":1,"op":"removePane"},
        {"do":"wait","window":0,"widget":"inspector-placeholder","text":"Select a pane"},
        {"do":"wait","window":0,"widget":"board-subtitle","text":"2 panes · Linked by scroll progress"},
        {"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();
}

// Bars that collapsed as the page scrolled expand on "Toggle Browser Bars" (Ctrl+Shift+B): the
// command follows the live state, and only the live state: the pane's toolbar mode stays "auto"
// in the board file, so that scrolling on collapses the bars again (the pane's side of that is
// a pane test's). (Two runs of wheel notches: notches that come while the pane samples its
// underlay can be lost.)
TEST_F(BoardWindowTest, ToggleBrowserBarsExpandsBarsThatCollapsedOnScroll)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    Board board = iPhones(server.baseURL() + "/long.html", 1, "Bars");
    saveBoards({ board });
    std::string steps = R"([
        {"do":"wait","text":"Page 402 × 716 · expanded · 0%","timeout":60000},
        {"do":"wait","widget":"pane-toolbar-toggle","icon":"lumora-rectangle-compress-vertical-symbolic"},
        {"do":"wheel","widget":"pane-preview-PANE","steps":10},
        {"after":1000,"do":"wheel","widget":"pane-preview-PANE","steps":10},
        {"do":"wait","widget":"pane-toolbar-toggle","icon":"lumora-rectangle-expand-vertical-symbolic"},
        {"do":"key","key":"b","modifiers":["Control_L","Shift_L"]},
        {"do":"wait","widget":"pane-toolbar-toggle","icon":"lumora-rectangle-compress-vertical-symbolic"},
        {"do":"key","key":"b","modifiers":["Control_L","Shift_L"]},
        {"do":"wait","widget":"pane-toolbar-toggle","icon":"lumora-rectangle-expand-vertical-symbolic"},
        {"do":"key","key":"b","modifiers":["Control_L","Shift_L"]},
        {"do":"wait","widget":"pane-toolbar-toggle","icon":"lumora-rectangle-compress-vertical-symbolic"},
        {"do":"quit"}])";
    for (std::size_t at; (at = steps.find("PANE")) != std::string::npos;)
        steps.replace(at, 4, board.panes[0].id.string());
    auto run = host(steps);
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();
    auto stored = BoardStore(m_store).load();
    ASSERT_TRUE(stored && stored->size() == 1 && (*stored)[0].panes.size() == 1) << run.diagnostics();
    EXPECT_EQ((*stored)[0].panes[0].toolbar, "auto");
}

// A pane added to a board whose cards fill the first screen lands below it: the canvas scrolls
// its card into view, and it is the selected pane.
TEST_F(BoardWindowTest, APaneAddedBelowTheFirstScreenIsScrolledIntoViewAndSelected)
{
    Board full = iPhones("lumora:welcome", 6, "Full");
    saveBoards({ full });
    std::string steps = R"([
        {"do":"wait","widget":"pane-card-LAST"},
        {"do":"wait","widget":"pane-card-FIRST","within":"board-canvas-scroller"},
        {"after":300,"do":"dump"},
        {"do":"press","widget":"device-pixel-9"},
        {"do":"wait","panes":7,"selected":6},
        {"do":"wait","widget":"selected-card","within":"board-canvas-scroller"},
        {"after":300,"do":"session","op":"state"},
        {"do":"dump"},
        {"do":"quit"}])";
    steps.replace(steps.find("LAST"), 4, full.panes.back().id.string());
    steps.replace(steps.find("FIRST"), 5, full.panes.front().id.string());
    auto run = host(steps);
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();

    auto scroller = [](const std::vector<JSON>& widgets) { return HostRun::named(widgets, "board-canvas-scroller").value_or(JSON()); };
    auto before = run.widgets(0);
    EXPECT_EQ(scroller(before)["scroll"]["y"].number(), 0);
    // The first screen is full: the lowest card already reaches past its bottom.
    const JSON view = scroller(before)["allocation"];
    const double viewBottom = view["y"].number() + view["h"].number();
    double lowest = 0;
    for (const JSON& card : namedLike(before, "pane-card-"))
        lowest = std::max(lowest, card["allocation"]["y"].number() + card["allocation"]["h"].number());
    EXPECT_GT(lowest, viewBottom);

    auto after = run.widgets(1);
    const std::string added = run.first("session")["selected"].string();
    auto card = HostRun::named(after, "pane-card-" + added);
    ASSERT_TRUE(card) << added;
    const JSON& bounds = (*card)["allocation"];
    EXPECT_GT(scroller(after)["scroll"]["y"].number(), 0);
    EXPECT_GE(bounds["y"].number(), view["y"].number() - 1) << bounds.encode() << view.encode();
    EXPECT_LE(bounds["y"].number() + std::min(bounds["h"].number(), view["h"].number()), viewBottom + 1)
        << bounds.encode() << view.encode();
}

// The rename field takes the width of a long title instead of clipping it.
TEST_F(BoardWindowTest, RenameFieldIsAsWideAsTheTitleItEdits)
{
    saveBoards({ iPhones("lumora:welcome", 1, "A board with a rather long name for its header") });
    auto run = host(R"([
        {"do":"wait","widget":"zoom-label","text":"65% zoom"},
        {"do":"dump"},
        {"do":"click","widget":"rename-board"},
        {"do":"wait","widget":"board-name-field","focus":true},
        {"after":1000,"do":"dump"},
        {"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();
    auto title = HostRun::named(run.widgets(0), "board-name");
    auto field = HostRun::named(run.widgets(1), "board-name-field");
    ASSERT_TRUE(title && field);
    EXPECT_GE((*field)["allocation"]["w"].number(), (*title)["allocation"]["w"].number());
}

namespace {

// The relative luminance of an sRGB colour (0xRRGGBB), and the contrast ratio of two colours.
double luminance(unsigned long colour)
{
    auto channel = [](unsigned long value) {
        double c = double(value & 0xFF) / 255;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour >> 16) + 0.7152 * channel(colour >> 8) + 0.0722 * channel(colour);
}

double contrast(unsigned long a, unsigned long b)
{
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pixels of a rectangle of a PNG, row by row, as 0xRRGGBB.
std::vector<unsigned long> pixels(const fs::path& png, int x, int y, int w, int h)
{
    std::vector<unsigned long> out;
    auto text = runProcess("/usr/bin/convert", { png.string(), "-crop",
        std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y), "+repage", "-depth", "8", "txt:-" });
    std::istringstream lines(text.out);
    for (std::string line; std::getline(lines, line);) {
        auto hash = line.find('#');
        if (line.starts_with("#") || hash == std::string::npos || hash + 7 > line.size())
            continue;
        out.push_back(std::stoul(line.substr(hash + 1, 6), nullptr, 16));
    }
    return out;
}

}

// The page error panel and the capture confirmation lie over a page and the workspace in either
// appearance: their text keeps a contrast of at least 4.5:1 against what is behind it, measured
// between the panel's own colour beside the text and the text's strongest pixel.
TEST_F(BoardWindowTest, ErrorPanelAndCaptureConfirmationAreLegibleInBothAppearances)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    // A page as bright as can be under the panel, a closed port for the error.
    Board board = boardOf({ paneOf("iphone-17", "http://127.0.0.1:9/closed"), paneOf("iphone-17", server.baseURL() + "/long.html") },
        server.baseURL() + "/long.html");
    board.linking = false;
    saveBoards({ board });
    for (const char* appearance : { "light", "dark" }) {
        fs::create_directories(fs::path(m_home) / "config" / "lumora");
        std::ofstream(fs::path(m_home) / "config" / "lumora" / "preferences.ini") << "[Preferences]\nappAppearance=" << appearance << "\n";
        fs::path shot = fs::path(m_home) / (std::string("legible-") + appearance + ".png");
        std::string steps = R"([
            {"do":"wait","widget":"pane-error-panel","timeout":60000},
            {"do":"session","op":"confirmCapture","args":{"file":"/tmp/Lumora capture.png","notes":["Taken at 12:00"]}},
            {"do":"wait","text":"Saved Lumora capture.png"},
            {"after":500,"do":"dump"},
            {"do":"shot","file":"SHOT"},
            {"do":"quit"}])";
        steps.replace(steps.find("SHOT"), 4, shot.string());
        auto run = host(steps);
        ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
        ASSERT_TRUE(run.events("step").empty()) << run.diagnostics();
        if (const char* keep = std::getenv("LUMORA_KEEP_SHOTS"))
            fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);

        auto widgets = run.widgets();
        auto window = HostRun::named(widgets, "board-window");
        ASSERT_TRUE(window);
        for (const char* text : { "This page could not be loaded", "Saved Lumora capture.png" }) {
            std::optional<JSON> label;
            for (const JSON& widget : widgets) {
                if (widget["text"].string() == text)
                    label = widget;
            }
            ASSERT_TRUE(label) << text;
            const JSON& at = (*label)["allocation"];
            int x = int(at["x"].number() - (*window)["allocation"]["x"].number());
            int y = int(at["y"].number() - (*window)["allocation"]["y"].number());
            auto area = pixels(shot, x, y, int(at["w"].number()), int(at["h"].number()));
            ASSERT_FALSE(area.empty()) << text;
            // The label's corner is the panel behind it; its strongest pixel is the text.
            unsigned long behind = area.front();
            unsigned long strongest = behind;
            for (unsigned long pixel : area) {
                if (contrast(pixel, behind) > contrast(strongest, behind))
                    strongest = pixel;
            }
            EXPECT_GE(contrast(strongest, behind), 4.5) << appearance << " " << text << std::hex << " text " << strongest << " behind " << behind;
        }
    }
}

// Steps reach every window of the application, not only board windows: the settings window is
// reported when shown, dumped under its name, waited on, clicked and pressed in; with --open-log
// the address its Support link would open is printed instead of opened, once per activation.
TEST_F(BoardWindowTest, StepsReachOtherWindowsAndOpenedAddressesAreLogged)
{
    saveBoards({ iPhones("about:blank", 1) });
    auto run = host(R"([
        {"do":"wait","widget":"zoom-label"},
        {"do":"action","name":"app.preferences"},
        {"do":"wait","window":"settings","widget":"versions"},
        {"do":"wait","widget":"support-link","text":"Support"},
        {"do":"dump"},
        {"do":"click","widget":"support-link"},
        {"do":"press","window":"settings","widget":"support-link"},
        {"do":"wait","window":"General","widget":"versions"},
        {"do":"wait","window":0,"widget":"versions","shown":false,"timeout":0},
        {"do":"wait","window":"no such window","widget":"versions","shown":false,"timeout":0},
        {"do":"wait","opened":2},
        {"after":300,"do":"quit"}])",
        {}, { "--open-log" });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();

    auto toplevels = run.events("toplevel");
    ASSERT_EQ(toplevels.size(), 1u) << run.diagnostics();
    EXPECT_EQ(toplevels[0]["name"].string(), "settings");
    EXPECT_EQ(toplevels[0]["title"].string(), "General");

    std::optional<JSON> settings;
    for (const JSON& line : run.events("widgets")) {
        if (line["toplevel"].string() == "settings")
            settings = line;
    }
    ASSERT_TRUE(settings) << run.diagnostics();
    EXPECT_TRUE((*settings)["window"].isNull());
    EXPECT_TRUE(HostRun::named((*settings)["widgets"].array(), "versions"));
    // The board window's own dump does not take in the other window's widgets.
    EXPECT_FALSE(HostRun::named(run.widgets(), "versions"));

    auto opened = run.events("open");
    ASSERT_EQ(opened.size(), 2u) << run.diagnostics();
    for (const JSON& line : opened) {
        EXPECT_TRUE(line["uri"].string().starts_with("mailto:")) << line.encode();
        EXPECT_EQ(line["window"].string(), "General");
    }
}

// Run QC from the toolbar opens the sheet on that board window; "Run" checks the board's three
// panes one after another with the stand-in engine's canned results, shown as cards: the "fail"
// chip's pill is the theme's error colour at 12 % over the card, a thumbnail opens the picture
// the run wrote, and the latest capture becomes a board of its own.
TEST_F(BoardWindowTest, RunQCSheetChecksTheBoardAndShowsItsReport)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string page = server.baseURL() + "/device-width.html";
    saveBoards({ iPhones(page, 3, "Checked") });
    const fs::path scenario = fs::path(m_home) / "scenario.json";
    const fs::path calls = fs::path(m_home) / "calls.log";
    const fs::path shot = fs::path(m_home) / "sheet.png";
    // Two targets of 2 checks × 3 items with pictures from the first process; nothing from the
    // other two.
    std::ofstream(scenario) << R"([{"match":"^run ","times":1,"targets":[
        {"id":"t1","device":"iphone-17","browser":"safari-ios","browser_version_label":"27","theme":"light","status":"fail",
         "collected":{},"engine":"system-webkit","engine_fidelity":"real-engine","screenshot":"solid:336699:390x844",
         "checks":[{"id":"overflow","status":"fail","finding":"2 elements","items":[{"label":"a","detail":"1"},{"label":"b","detail":"2"},{"label":"c","detail":"3"}]},
                   {"id":"contrast","status":"warn","finding":"1 text","items":[{"label":"a","detail":"1"},{"label":"b","detail":"2"},{"label":"c","detail":"3"}]}]},
        {"id":"t2","device":"iphone-17","browser":"safari-ios","browser_version_label":"27","theme":"dark","status":"pass",
         "collected":{},"engine":"system-webkit","engine_fidelity":"real-engine","screenshot":"solid:993366:390x844",
         "checks":[{"id":"viewport","status":"pass","finding":"ok","items":[{"label":"a","detail":"1"},{"label":"b","detail":"2"},{"label":"c","detail":"3"}]},
                   {"id":"font_size","status":"pass","finding":"ok","items":[{"label":"a","detail":"1"},{"label":"b","detail":"2"},{"label":"c","detail":"3"}]}]}]},
        {"match":"^run ","targets":[]}])";
    std::string steps = R"([
        {"do":"wait","widget":"zoom-label"},
        {"do":"wait","loaded":true},
        {"do":"press","window":0,"widget":"run-qc"},
        {"do":"wait","window":"run-qc-sheet","widget":"run-qc-run","sensitive":true},
        {"do":"dump"},
        {"do":"press","widget":"run-qc-run"},
        {"do":"wait","widget":"run-qc-progress","shown":false},
        {"do":"wait","widget":"run-qc-run","sensitive":true},
        {"do":"wait","widget":"qc-card-thumbnail"},
        {"after":1500,"do":"dump"},
        {"do":"shot","window":"run-qc-sheet","file":"SHOT"},
        {"do":"click","widget":"qc-card-thumbnail"},
        {"after":500,"do":"press","widget":"run-qc-latest"},
        {"do":"wait","widget":"run-qc-sheet","shown":false},
        {"do":"session","op":"state"},
        {"do":"quit"}])";
    steps.replace(steps.find("SHOT"), 4, shot.string());
    auto run = host(steps, { "LUMORA_QC_SCENARIO=" + scenario.string(), "LUMORA_QC_CALL_LOG=" + calls.string() }, { "--open-log" });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();

    JSON sheet = run.first("toplevel");
    EXPECT_EQ(sheet["name"].string(), "run-qc-sheet");
    EXPECT_EQ(sheet["transientFor"], JSON(0));
    EXPECT_EQ(sheet["modal"], JSON(true));
    std::vector<std::vector<JSON>> dumps;
    for (const JSON& line : run.events("widgets")) {
        if (line["toplevel"].string() == "run-qc-sheet")
            dumps.push_back(line["widgets"].array());
    }
    ASSERT_EQ(dumps.size(), 2u) << run.diagnostics();
    for (const char* text : { "Run QC", "Done", "Run only the selected pane", "Checks all 3 panes on the current board.", "Automatic", "Run" })
        EXPECT_TRUE(HostRun::hasText(dumps[0], text)) << text;
    EXPECT_EQ((*HostRun::named(dumps[0], "run-qc-url"))["text"].string(), page);
    for (const char* text : { "2 targets · 1 fail · 1 pass", "iPhone 17 · Safari 27 · light", "iPhone 17 · Safari 27 · dark", "Real engine · WebKit",
             "Horizontal overflow: 2 elements", "Font Size: ok", "Show latest capture in a pane" })
        EXPECT_TRUE(HostRun::hasText(dumps[1], text)) << text;

    // Three processes, one after another; the first checks the first pane's own address.
    std::vector<JSON> runs;
    std::ifstream log(calls);
    for (std::string line; std::getline(log, line);) {
        auto call = JSON::decode(line);
        if (call && (*call)["argv"][0].string() == "run")
            runs.push_back(*call);
    }
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0]["argv"], JSON::array({ "run", page, "--devices", "iphone-17", "--browsers", "safari-ios", "--themes", "light",
                                   "--orientations", "portrait", "--toolbar", "expanded", "--engine", "system-webkit", "--json", "--profile",
                                   R"({"layout":"compact","navigationMode":"gesture","os":"27","posture":"default","version":"27"})" }));
    EXPECT_LE(runs[0]["end"].string(), runs[1]["start"].string());
    EXPECT_LE(runs[1]["end"].string(), runs[2]["start"].string());

    // One click, one picture of the run opened.
    auto opened = run.events("open");
    ASSERT_EQ(opened.size(), 1u) << run.diagnostics();
    const std::string uri = opened[0]["uri"].string();
    EXPECT_TRUE(uri.starts_with("file://") && uri.find("/runs/") != std::string::npos && uri.ends_with(".png")) << uri;
    auto states = run.events("session");
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back()["boardName"].string(), "Latest QC · system-webkit");
    EXPECT_EQ(states.back()["panes"].array().size(), 1u);

    // The "fail" pills: the light theme's error colour #c01c28 at 12 % over the card (the window's
    // #fafafa under 4 % of its foreground: 240 grey), within 3 a channel; each pill's face less its
    // text is some hundred pixels.
    auto histogram = runProcess("/usr/bin/convert", { shot.string(), "-format", "%c", "histogram:info:-" });
    ASSERT_EQ(histogram.exitCode, 0) << histogram.err;
    const double card = 240;
    const double expected[] = { card * 0.88 + 0xc0 * 0.12, card * 0.88 + 0x1c * 0.12, card * 0.88 + 0x28 * 0.12 };
    long pill = 0;
    std::istringstream lines(histogram.out);
    for (std::string line; std::getline(lines, line);) {
        long count = 0;
        int r = 0, g = 0, b = 0;
        if (std::sscanf(line.c_str(), " %ld: (%d,%d,%d", &count, &r, &g, &b) == 4 && std::abs(r - expected[0]) <= 3
            && std::abs(g - expected[1]) <= 3 && std::abs(b - expected[2]) <= 3)
            pill += count;
    }
    EXPECT_GE(pill, 300) << histogram.out.substr(0, 2000);
}
