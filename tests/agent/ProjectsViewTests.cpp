// The projects section and the project editor in lumora-workspace-host, with the stand-in QC
// engine (its scenarios and call log) and a QA-store board "Shop" of three panes: the section's
// empty state, rows and Actions menus; "Save as project…" from the board; when Save can be
// pressed; a taken name; editing, duplicating and deleting; the target block; and a save that
// ends after its editor was cancelled while another board's editor is open.

#include "core/boards/BoardStore.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"
#include "tests/workspace/WorkspaceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* address = "http://127.0.0.1:8/a";

// Reads the whole file as bytes with no newline translation. A missing file reads as an empty
// string, so commands() then finds no calls.
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of the host: what it printed, read back.
struct HostRun {
    // Exit code and captured stdout and stderr of the finished host process.
    ProcessResult process;
    // Each stdout line of the host, parsed as JSON; the dumps, "projects" states and "dialog"
    // events are all read from here.
    std::vector<JSON> lines;

    std::vector<JSON> events(std::string_view name) const { return eventLines(lines, name); }
    // The widgets of the `n`th dump, one list a window (each dump ends with its clipboard line).
    std::vector<std::vector<JSON>> windows(std::size_t n) const
    {
        // Widget lists gather until a "clipboard" line. At the `n`th one they are returned; at an
        // earlier one they are dropped and gathering starts again. Example: widgets A, widgets B,
        // clipboard, widgets C, clipboard gives windows(0) = [A, B] and windows(1) = [C].
        std::vector<std::vector<JSON>> found;
        // Counts clipboard lines passed; the post-increment compares the count before this line
        // against `n`.
        std::size_t seen = 0;
        for (const JSON& line : lines) {
            if (line["event"].string() == "clipboard") {
                if (seen++ == n)
                    return found;
                found.clear();
            }
            if (line["event"].string() == "widgets")
                found.push_back(line["widgets"].array());
        }
        // Fewer than n+1 dumps were printed, so the caller gets no windows rather than a partial
        // dump.
        return {};
    }
    // The widgets of every window in the `n`th dump.
    std::vector<JSON> dump(std::size_t n) const
    {
        // Concatenates the windows in dump order, so name lookups search every window of that dump
        // at once.
        std::vector<JSON> widgets;
        for (const auto& window : windows(n))
            widgets.insert(widgets.end(), window.begin(), window.end());
        return widgets;
    }
    // Caps stdout at 20000 characters and stderr at 4000 so a failing assertion's message stays
    // bounded; substr takes less when the text is shorter.
    std::string diagnostics() const { return process.out.substr(0, 20000) + "\n" + process.err.substr(0, 4000); }
};

// Returns a copy of the first widget with exactly this name, or nullopt. The tests use the
// optional's truth for "is shown".
std::optional<JSON> named(const std::vector<JSON>& widgets, std::string_view name)
{
    for (const JSON& widget : widgets) {
        if (widget["name"].string() == name)
            return widget;
    }
    return std::nullopt;
}

// Prefix match, so "project-row-" collects every row and "project-actions-" every Actions button,
// in dump order.
std::vector<JSON> namedLike(const std::vector<JSON>& widgets, std::string_view prefix)
{
    std::vector<JSON> found;
    for (const JSON& widget : widgets) {
        if (widget["name"].string().starts_with(prefix))
            found.push_back(widget);
    }
    return found;
}

// Exact comparison with a widget's "text", in any window of the dump.
bool hasText(const std::vector<JSON>& widgets, std::string_view text)
{
    return std::any_of(widgets.begin(), widgets.end(), [&](const JSON& widget) { return widget["text"].string() == text; });
}

// The texts of the labels shown inside a named widget (its window's allocation of it holds
// theirs), in dump order.
std::vector<std::string> textsWithin(const std::vector<std::vector<JSON>>& windows, std::string_view name)
{
    // Only labels with non-empty text count. A label counts when its allocation rectangle lies
    // wholly inside the named widget's, with half a pixel of slack on each edge. Example: a box at
    // x=10, w=100 holds a label at x=9.6, w=100.8, since 9.6 ≥ 9.5 and 110.4 ≤ 110.5.
    std::vector<std::string> texts;
    for (const auto& widgets : windows) {
        auto outer = named(widgets, name);
        if (!outer)
            continue;
        // Both rectangles come from the same window's dump, which is what makes their coordinates
        // comparable.
        const JSON& box = (*outer)["allocation"];
        for (const JSON& widget : widgets) {
            const JSON& at = widget["allocation"];
            bool inside = at["x"].number() >= box["x"].number() - 0.5 && at["y"].number() >= box["y"].number() - 0.5
                && at["x"].number() + at["w"].number() <= box["x"].number() + box["w"].number() + 0.5
                && at["y"].number() + at["h"].number() <= box["y"].number() + box["h"].number() + 0.5;
            if (inside && widget["type"].string() == "GtkLabel" && !widget["text"].string().empty())
                texts.push_back(widget["text"].string());
        }
        // Only the first window holding a widget of that name is read, even when a second window
        // has one too.
        break;
    }
    return texts;
}

// Each test gets a private home holding a QA store with the boards Shop and Blog and an empty
// scenario, then runs the host once or more against it.
class ProjectsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty path means the fixture has no home of its own; the ASSERT ends SetUp, and gtest
        // then skips the test body.
        m_home = privateFolder("lumora-projects-view");
        ASSERT_FALSE(m_home.empty());
        m_store = m_home / "qa-boards";
        m_data = m_home / "data";
        // The host's TMPDIR points here, so the folder must exist before any run.
        fs::create_directories(m_home / "tmp");
        // Shop's three panes, iPhone 17 portrait, Pixel 9 and iPhone 17 landscape, are the three
        // cards the steps wait for. They are also the three target lines the "Save as project"
        // draft shows.
        Pane landscape = paneOf("iphone-17", address);
        landscape.orientation = "landscape";
        Board shop = boardOf({ paneOf("iphone-17", address), paneOf("pixel-9", address), landscape }, address, "Shop");
        // A pane that follows the application's appearance.
        Pane following = paneOf("pixel-9", address);
        following.theme = "system";
        Board blog = boardOf({ following }, address, "Blog");
        // Shop is saved before Blog. The last test opens board 1 in a second window and gets
        // Blog's draft.
        ASSERT_TRUE(BoardStore(m_store).save({ shop, blog }));
        // An empty rule list is the default. Tests that want failing or held commands overwrite it
        // before calling host(), since the engine reads the file through LUMORA_QC_SCENARIO during
        // the run.
        scenario("[]");
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }

    // Replaces the whole scenario. As the tests use it, each rule picks commands by a "match"
    // pattern. It may limit itself with "times", fail with "exit" and "stderr", or delay with
    // "holdMs" and then pass the command through.
    void scenario(const std::string& rules)
    {
        std::ofstream(m_home / "scenario.json") << rules;
    }
    // A project file as the engine keeps it.
    void project(const std::string& name, const std::string& json)
    {
        fs::create_directories(m_data / "projects");
        std::ofstream(m_data / "projects" / (name + ".json")) << json;
    }

    // Every HOME and XDG path points inside m_home, so no user settings leak in. The QC root is
    // taken two folders above the host binary, under share/lumora/qc. With `view` false the host
    // starts without `--view projects`.
    HostRun host(const std::string& steps, bool view = true)
    {
        fs::path stepsFile = m_home / "steps.json";
        std::ofstream(stepsFile) << steps;
        std::vector<std::string> words = { "HOME=" + m_home.string(), "XDG_CONFIG_HOME=" + (m_home / "config").string(),
            "XDG_DATA_HOME=" + (m_home / "xdg-data").string(), "XDG_CACHE_HOME=" + (m_home / "cache").string(),
            "GDK_BACKEND=x11", "LUMORA_TEST_RUN=1", "LUMORA_QA_STORE=" + m_store.string(), "LUMORA_DATA_DIR=" + m_data.string(),
            "TMPDIR=" + (m_home / "tmp").string(), "LUMORA_QC_ROOT=" + (fs::path(binaryPath("lumora-workspace-host")).parent_path().parent_path() / "share" / "lumora" / "qc").string(),
            "LUMORA_QC_SCENARIO=" + (m_home / "scenario.json").string(), "LUMORA_QC_CALL_LOG=" + (m_home / "calls.jsonl").string() };
        // The binary follows every NAME=VALUE word, because env treats the first word without '='
        // as the program to run.
        words.push_back(binaryPath("lumora-workspace-host"));
        words.insert(words.end(), { "--steps", stepsFile.string() });
        if (view)
            words.insert(words.end(), { "--view", "projects" });
        HostRun run;
        run.process = runProcess("/usr/bin/env", words);
        // Only stdout is parsed; stderr stays raw for diagnostics().
        run.lines = jsonLines(run.process.out);
        return run;
    }

    // The engine commands that ended, each as its words joined by blanks.
    std::vector<std::string> commands() const
    {
        std::vector<std::string> lines;
        for (const JSON& call : jsonLines(readText(m_home / "calls.jsonl"))) {
            std::string line;
            // Example: argv ["projects","delete","shop-copy","--json"] becomes "projects delete
            // shop-copy --json".
            for (const JSON& word : call["argv"].array())
                line += (line.empty() ? "" : " ") + word.string();
            lines.push_back(line);
        }
        return lines;
    }
    // The tests pass prefixes ending in a blank, such as "projects save ", so only calls whose
    // second word is exactly that verb count.
    std::vector<std::string> commandsLike(std::string_view start) const
    {
        std::vector<std::string> found;
        for (const std::string& line : commands()) {
            if (line.starts_with(start))
                found.push_back(line);
        }
        return found;
    }

    // Root of everything a test writes; TearDown removes it, ignoring errors.
    fs::path m_home;
    // QA board store handed to the host as LUMORA_QA_STORE.
    fs::path m_store;
    // Engine data folder; projects live in its "projects" subfolder.
    fs::path m_data;
};

// Two URLs, two themes and a single target entry, but target_count 4. The row shows "4 targets",
// so the row uses target_count when it is given. The Blog project elsewhere has no count and shows
// its list length, 1.
const char* shopProject = R"({"name":"shop","title":"Shop","urls":["http://127.0.0.1:8/a","http://127.0.0.1:8/b"],
    "themes":["light","dark"],"preset":"phones","targets":[{"device":"pixel-9","browser":"chrome-android"}],"target_count":4})";

}

TEST_F(ProjectsViewTest, AnEmptyListShowsOnlyTheEmptyState)
{
    // The dump is taken 500 ms after the empty state appears, and quit ends the run so the exit
    // code can be checked.
    auto run = host(R"([{"do":"wait","widget":"projects-empty"},{"after":500,"do":"dump"},{"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto widgets = run.dump(0);
    EXPECT_EQ(textsWithin(run.windows(0), "projects-section"),
        (std::vector<std::string> { "Projects", "No projects yet.", "Ask your agent: \"set up a Lumora project for this site\"." }));
    // No row widget exists at all, not merely hidden ones.
    EXPECT_TRUE(namedLike(widgets, "project-row-").empty());
    EXPECT_FALSE(named(widgets, "projects-error"));
}

TEST_F(ProjectsViewTest, RowsShowTheEnginesProjectsWithTheirActions)
{
    project("shop", shopProject);
    project("blog", R"({"name":"blog","title":"Blog","urls":["http://127.0.0.1:8/blog"],"themes":[],"targets":[{"device":"iphone-17"}]})");
    project("docs", R"({"name":"docs","urls":["http://127.0.0.1:8/docs"],"themes":["dark"]})");
    auto run = host(R"([{"do":"wait","widget":"project-row-shop"},{"after":500,"do":"dump"},{"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto widgets = run.dump(0);
    EXPECT_FALSE(named(widgets, "projects-empty"));
    // In the engine's order, a divider in front of every row but the first.
    std::vector<std::string> order;
    for (const JSON& widget : widgets) {
        const std::string& name = widget["name"].string();
        if (name.starts_with("project-row-") || name == "project-separator")
            order.push_back(name);
    }
    EXPECT_EQ(order, (std::vector<std::string> { "project-row-blog", "project-separator", "project-row-docs", "project-separator", "project-row-shop" }));
    // Plural "URLs" for two, the count from target_count, and themes joined by "/".
    EXPECT_EQ(textsWithin(run.windows(0), "project-row-shop"), (std::vector<std::string> { "Shop", "2 URLs · 4 targets · light/dark" }));
    // An empty themes list leaves nothing after the last separator. A single URL and target take
    // the singular.
    EXPECT_EQ(textsWithin(run.windows(0), "project-row-blog"), (std::vector<std::string> { "Blog", "1 URL · 1 target · " }));
    // A project without a title shows its name.
    EXPECT_EQ(textsWithin(run.windows(0), "project-row-docs"), (std::vector<std::string> { "docs", "1 URL · 0 targets · dark" }));

    auto actions = named(widgets, "project-actions-shop");
    ASSERT_TRUE(actions);
    EXPECT_EQ((*actions)["tooltip"].string(), "Actions for Shop");
    EXPECT_EQ((*actions)["icon"].string(), "lumora-ellipsis-circle-symbolic");
    EXPECT_TRUE((*actions)["sensitive"].boolean());
    std::vector<std::string> items;
    // Each item is flattened to "label action(target) section". Edit and Duplicate share section
    // 1, and Delete stands alone in section 2.
    for (const JSON& item : (*actions)["menu"].array())
        items.push_back(item["label"].string() + " " + item["action"].string() + "(" + item["target"].string() + ") " + std::to_string(int(item["section"].number())));
    EXPECT_EQ(items, (std::vector<std::string> { "Edit… projects.edit(shop) 1", "Duplicate projects.duplicate(shop) 1", "Delete… projects.delete(shop) 2" }));
}

TEST_F(ProjectsViewTest, SaveAsProjectOpensTheBoardsDraftAndSavesIt)
{
    // The press goes to window 0, the board's window. Each "projects" step prints one state event,
    // the first while the editor is open and the second after Save closed it.
    auto run = host(R"([{"do":"wait","cards":3},{"do":"wait","widget":"projects-empty"},
        {"do":"press","window":0,"widget":"board-save-as-project"},
        {"do":"wait","widget":"project-save"},{"after":300,"do":"dump"},{"do":"projects"},
        {"do":"press","widget":"project-save"},
        {"do":"wait","widget":"project-edit-sheet","shown":false},{"do":"projects"},
        {"do":"wait","widget":"project-row-shop"},{"after":300,"do":"dump"},{"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto editor = run.dump(0);
    // The first label inside the sheet is its heading, which tells a board's draft from an edit.
    EXPECT_EQ(textsWithin(run.windows(0), "project-edit-sheet").front(), "Save as project");
    EXPECT_EQ((*named(editor, "project-name"))["text"].string(), "Shop");
    EXPECT_EQ((*named(editor, "project-urls"))["text"].string(), address);
    // Shop's panes set no theme, and the draft turns on light only.
    EXPECT_TRUE((*named(editor, "project-theme-light"))["active"].boolean());
    EXPECT_FALSE((*named(editor, "project-theme-dark"))["active"].boolean());
    EXPECT_EQ(textsWithin(run.windows(0), "project-targets"),
        (std::vector<std::string> { "iPhone 17 · Safari", "Pixel 9 · Chrome", "iPhone 17 · Safari · Landscape" }));
    EXPECT_TRUE((*named(editor, "project-save"))["sensitive"].boolean());
    EXPECT_FALSE(named(editor, "project-notes-warning")) << "no warning";
    EXPECT_FALSE(named(editor, "project-save-error"));

    auto states = run.events("projects");
    ASSERT_EQ(states.size(), 2u) << run.diagnostics();
    EXPECT_EQ(states[0]["boardDraft"]["name"].string(), "Shop");
    EXPECT_TRUE(states[0]["editor"].boolean());
    EXPECT_EQ(states[1]["boardDraft"], JSON()) << "closing the editor clears the draft";
    EXPECT_FALSE(states[1]["editor"].boolean());

    // One save, not replacing; the row came from the folder watch and the store's own refresh.
    auto saves = commandsLike("projects save ");
    ASSERT_EQ(saves.size(), 1u);
    // The save goes through a project.json file and carries no "--replace", unlike the edit in a
    // later test.
    EXPECT_TRUE(saves[0].ends_with("/project.json --json")) << saves[0];
    // Three panes became three targets, and the single address one URL.
    EXPECT_EQ(textsWithin(run.windows(1), "project-row-shop"), (std::vector<std::string> { "Shop", "1 URL · 3 targets · light" }));
}

TEST_F(ProjectsViewTest, SaveCanBePressedOnlyForADraftThatCanBeSaved)
{
    // 'e' followed by a combining acute accent. It is three UTF-8 bytes, so notes500 is 502 bytes
    // long yet must pass: the limit counts characters.
    const std::string accent = "e\u0301"; // one character of two code points
    const std::string notes500 = std::string(499, 'n') + accent;
    const std::string notes501 = std::string(500, 'n') + accent;
    // The raw literals splice the notes inside a JSON string. The notes hold only 'n' and the
    // accent, so nothing needs escaping.
    std::string steps = R"([{"do":"wait","cards":3},{"do":"press","window":0,"widget":"board-save-as-project"},
        {"do":"wait","widget":"project-save"},
        {"do":"text","widget":"project-name","text":"   "},{"after":200,"do":"dump"},
        {"do":"text","widget":"project-name","text":"Shop"},{"do":"text","widget":"project-urls","text":" \n"},{"after":200,"do":"dump"},
        {"do":"text","widget":"project-urls","text":"http://127.0.0.1:8/a"},{"do":"press","widget":"project-theme-light"},{"after":200,"do":"dump"},
        {"do":"press","widget":"project-theme-dark"},{"do":"text","widget":"project-notes","text":")"
        + notes501 + R"("},{"after":200,"do":"dump"},
        {"do":"click","widget":"project-notes"},{"after":500,"do":"key","key":"Return"},{"after":1500,"do":"dump"},
        {"do":"text","widget":"project-notes","text":")" + notes500 + R"("},{"after":200,"do":"dump"},
        {"do":"key","key":"Escape"},{"do":"wait","widget":"project-edit-sheet","shown":false},{"do":"projects"},{"do":"quit"}])";
    // Run without the projects view, since every step works from the board's editor.
    auto run = host(steps, false);
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    struct Case {
        const char* what;
        bool sensitive;
        bool warning;
    };
    // One case per dump, in step order. Spaces for a name, then a blank URL line, then pressing
    // light turns off the only active theme. Then dark on with 501 characters, then Return in the
    // notes field, and finally 500 characters.
    const Case cases[] = {
        { "a name of spaces", false, false },
        { "no address line", false, false },
        { "both themes off", false, false },
        { "501 characters of notes", false, true },
        { "Return while Save is off", false, true },
        { "500 characters of notes", true, false },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto widgets = run.dump(i);
        auto save = named(widgets, "project-save");
        ASSERT_TRUE(save) << cases[i].what << run.diagnostics();
        EXPECT_EQ((*save)["sensitive"].boolean(), cases[i].sensitive) << cases[i].what;
        EXPECT_EQ(named(widgets, "project-notes-warning").has_value(), cases[i].warning) << cases[i].what;
        // The warning widget and its sentence must appear and disappear together.
        EXPECT_EQ(hasText(widgets, "Notes can be up to 500 characters."), cases[i].warning) << cases[i].what;
        // Invalid drafts disable Save without showing the save-error row.
        EXPECT_FALSE(named(widgets, "project-save-error")) << cases[i].what << ": no other message";
    }
    // Return in the notes field, dump 4, and Escape at the end ran no save command.
    EXPECT_TRUE(commandsLike("projects save ").empty()) << "neither Return nor Escape saves";
    // at(0) throws if the run printed no state; only one "projects" step exists.
    EXPECT_EQ(run.events("projects").at(0)["boardDraft"], JSON()) << "Escape closes the editor and clears the draft";
}

TEST_F(ProjectsViewTest, ATakenNameKeepsTheEditorOpenUntilASaveSucceeds)
{
    // Only the first save fails, with a JSON error on stderr; "times":1 lets the second save reach
    // the engine unscripted.
    scenario(R"([{"match":"^projects save","times":1,"exit":1,
        "stderr":[{"error":{"code":"project_exists","message":"A project named \"shop\" already exists."}}]}])");
    auto run = host(R"([{"do":"wait","cards":3},{"do":"press","window":0,"widget":"board-save-as-project"},
        {"do":"wait","widget":"project-save"},{"do":"text","widget":"project-notes","text":"Checkout first"},
        {"do":"press","widget":"project-save"},{"do":"wait","widget":"project-save-error"},{"after":200,"do":"dump"},
        {"do":"press","widget":"project-save"},{"do":"wait","widget":"project-edit-sheet","shown":false},
        {"do":"wait","widget":"project-row-shop"},{"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto widgets = run.dump(0);
    // The engine's message is followed by a line asking for another name, while the typed fields
    // are kept.
    EXPECT_EQ((*named(widgets, "project-save-error"))["text"].string(), "A project named \"shop\" already exists.\nChoose another name.");
    EXPECT_EQ((*named(widgets, "project-name"))["text"].string(), "Shop");
    EXPECT_EQ((*named(widgets, "project-notes"))["text"].string(), "Checkout first");
    EXPECT_TRUE((*named(widgets, "project-save"))["sensitive"].boolean());
    EXPECT_EQ(commandsLike("projects save ").size(), 2u);
    // The second save carried the notes typed before the first one failed.
    EXPECT_EQ(JSON::decode(readText(m_data / "projects" / "shop.json")).value()["notes"].string(), "Checkout first");
}

TEST_F(ProjectsViewTest, EditDuplicateAndDeleteGoThroughTheEngine)
{
    project("shop", shopProject);
    // Saves take a while, so that the busy store can be seen.
    scenario(R"([{"match":"^projects save","holdMs":1500,"passThrough":true}])");
    // The dump right after Duplicate catches the held save. The later wait for a sensitive Actions
    // button marks the end of the busy time.
    auto run = host(R"([{"do":"wait","widget":"project-row-shop"},
        {"do":"activate","widget":"project-actions-shop","action":"projects.edit","target":"shop"},
        {"do":"wait","widget":"project-save"},{"after":200,"do":"dump"},
        {"do":"press","widget":"project-save"},{"do":"wait","widget":"project-edit-sheet","shown":false},
        {"do":"activate","widget":"project-actions-shop","action":"projects.duplicate","target":"shop"},{"do":"dump"},
        {"do":"wait","widget":"project-row-shop-copy"},{"do":"wait","widget":"project-actions-shop","sensitive":true},{"after":300,"do":"dump"},
        {"do":"activate","widget":"project-actions-shop-copy","action":"projects.delete","target":"shop-copy"},
        {"after":500,"do":"respond","response":"cancel"},{"after":1500,"do":"dump"},
        {"do":"activate","widget":"project-actions-shop-copy","action":"projects.delete","target":"shop-copy"},
        {"after":500,"do":"respond","response":"project-delete"},
        {"do":"wait","widget":"project-row-shop-copy","shown":false},{"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto editor = run.dump(0);
    EXPECT_EQ(textsWithin(run.windows(0), "project-edit-sheet").front(), "Edit project");
    EXPECT_EQ((*named(editor, "project-name"))["text"].string(), "Shop");
    EXPECT_EQ((*named(editor, "project-urls"))["text"].string(), "http://127.0.0.1:8/a\nhttp://127.0.0.1:8/b");

    // While the duplicate runs every Actions menu is off; the rows stay.
    auto busy = run.dump(1);
    auto menus = namedLike(busy, "project-actions-");
    ASSERT_FALSE(menus.empty());
    for (const JSON& menu : menus)
        EXPECT_FALSE(menu["sensitive"].boolean()) << menu["name"].string();
    EXPECT_TRUE(named(busy, "project-row-shop"));
    // The copy's title is the original's title followed by " copy".
    EXPECT_EQ(textsWithin(run.windows(2), "project-row-shop-copy").front(), "Shop copy");

    auto dialogs = run.events("dialog");
    // One dialog per Delete activation, the cancelled one included.
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0]["heading"].string(), "Delete Shop copy?");
    EXPECT_EQ(dialogs[0]["body"].string(), "Your agent can no longer run it. Its saved runs stay on this computer.");
    // Dump 3 is taken 1.5 s after Cancel and still shows the copy.
    EXPECT_TRUE(named(run.dump(3), "project-row-shop-copy")) << "Cancel deletes nothing";

    auto saves = commandsLike("projects save ");
    ASSERT_EQ(saves.size(), 2u);
    // The edit kept the title, so it saved in place over the existing project.
    EXPECT_TRUE(saves[0].ends_with(" --replace --json")) << "the title was kept: saved in place " << saves[0];
    // The duplicate is a fresh save through a project.json file.
    EXPECT_TRUE(saves[1].ends_with("/project.json --json")) << saves[1];
    // Only the confirmed delete reached the engine.
    EXPECT_EQ(commandsLike("projects delete "), (std::vector<std::string> { "projects delete shop-copy --json" }));
}

TEST_F(ProjectsViewTest, TheTargetBlockNamesWhatTheCatalogueKnows)
{
    // The first target has an empty browser and the second a device the catalogue does not know.
    // The third has no device and yields no line.
    project("odd", R"({"name":"odd","title":"Odd","urls":["http://127.0.0.1:8/a"],"themes":["light"],"preset":"p",
        "targets":[{"device":"iphone-17","browser":""},{"device":"galaxy-s99","browser":"chrome-android"},{"browser":"safari-ios"}]})");
    project("plain", R"({"name":"plain","title":"Plain","urls":["http://127.0.0.1:8/a"],"themes":["light"]})");
    auto run = host(R"([{"do":"wait","widget":"project-row-plain"},
        {"do":"activate","widget":"project-actions-odd","action":"projects.edit","target":"odd"},
        {"do":"wait","widget":"project-save"},{"do":"wait","text":"galaxy-s99 · Chrome"},{"after":200,"do":"dump"},
        {"do":"press","widget":"project-cancel"},{"do":"wait","widget":"project-edit-sheet","shown":false},
        {"do":"activate","widget":"project-actions-plain","action":"projects.edit","target":"plain"},
        {"do":"wait","widget":"project-save"},{"do":"wait","text":"None"},{"after":200,"do":"dump"},{"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_EQ(textsWithin(run.windows(0), "project-targets"),
        (std::vector<std::string> { "Preset: p", "iPhone 17 · Default browser", "galaxy-s99 · Chrome" }));
    // With no preset and no targets, the block holds the single word "None".
    EXPECT_EQ(textsWithin(run.windows(1), "project-targets"), (std::vector<std::string> { "None" }));
    EXPECT_TRUE(commandsLike("projects save ").empty()) << "Cancel saves nothing";
}

// Cancel during a slow save, then "Save as project…" on another board: when the first save ends,
// the second editor stays open with its edits. The application shows the dark appearance, which
// the second board's pane follows.
TEST_F(ProjectsViewTest, ASaveEndingAfterItsEditorClosedLeavesTheNextEditorAlone)
{
    // XDG_CONFIG_HOME points at m_home/config, so the host reads this preferences file at start.
    fs::create_directories(m_home / "config" / "lumora");
    std::ofstream(m_home / "config" / "lumora" / "preferences.ini") << "[Preferences]\nappAppearance=dark\n";
    // Only the first save is held, 2 s, so it ends while the second editor is open.
    scenario(R"([{"match":"^projects save","holdMs":2000,"passThrough":true,"times":1}])");
    // Window 1 opens board 1, Blog. The first "projects" state is taken after Cancel, while the
    // save still runs. The wait for Shop's row marks the end of that save.
    auto run = host(R"([{"do":"wait","cards":3},{"do":"newWindow"},{"do":"wait","window":1,"widget":"board-save-as-project"},
        {"do":"session","window":1,"op":"open","args":{"board":1}},
        {"do":"press","window":0,"widget":"board-save-as-project"},{"do":"wait","widget":"project-save"},
        {"do":"press","widget":"project-save"},{"do":"wait","widget":"project-saving"},
        {"do":"press","widget":"project-cancel"},{"do":"wait","widget":"project-edit-sheet","shown":false},
        {"do":"projects"},
        {"do":"press","window":1,"widget":"board-save-as-project"},{"do":"wait","widget":"project-save"},
        {"do":"text","widget":"project-name","text":"Blog edited"},
        {"do":"wait","widget":"project-row-shop"},{"after":500,"do":"dump"},{"do":"projects"},{"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto states = run.events("projects");
    ASSERT_EQ(states.size(), 2u) << run.diagnostics();
    // Cancel closed the editor and cleared the draft, but left the save running.
    EXPECT_TRUE(states[0]["busy"].boolean()) << "the cancelled save goes on";
    EXPECT_EQ(states[0]["boardDraft"], JSON());
    EXPECT_EQ(states[1]["boardDraft"]["name"].string(), "Blog");
    EXPECT_TRUE(states[1]["editor"].boolean());
    auto widgets = run.dump(0);
    EXPECT_EQ((*named(widgets, "project-name"))["text"].string(), "Blog edited");
    // Blog's pane follows the application's appearance, which the preferences set to dark.
    EXPECT_FALSE((*named(widgets, "project-theme-light"))["active"].boolean());
    EXPECT_TRUE((*named(widgets, "project-theme-dark"))["active"].boolean());
    // Only Shop's save ran; the Blog editor never saved.
    EXPECT_EQ(commandsLike("projects save ").size(), 1u);
}

// The store's sentence in the error row: Dismiss takes it away, the next failure shows its own,
// and a successful delete clears it.
TEST_F(ProjectsViewTest, ErrorsShowUntilDismissedOrASuccessfulOperation)
{
    project("shop", shopProject);
    // Two failing rules, each used once. The first fails with a JSON error object and the second
    // with plain stderr lines. A third delete matches neither and succeeds.
    scenario(R"([{"match":"^projects delete","times":1,"exit":1,"stderr":[{"error":{"code":"busy","message":"First failure."}}]},
        {"match":"^projects delete","times":1,"exit":1,"stderr":["plain words","Second failure."]}])");
    // Each failure is awaited by the Dismiss button inside the projects section. The last delete
    // ends with the row gone and the empty state shown.
    auto run = host(R"([{"do":"wait","widget":"project-row-shop"},
        {"do":"activate","widget":"project-actions-shop","action":"projects.delete","target":"shop"},
        {"after":500,"do":"respond","response":"project-delete"},{"do":"wait","widget":"projects-error-dismiss","within":"projects-section"},{"after":300,"do":"dump"},
        {"do":"press","widget":"projects-error-dismiss"},{"do":"wait","widget":"projects-error","shown":false},
        {"do":"activate","widget":"project-actions-shop","action":"projects.delete","target":"shop"},
        {"after":500,"do":"respond","response":"project-delete"},{"do":"wait","widget":"projects-error-dismiss","within":"projects-section"},{"after":300,"do":"dump"},
        {"do":"activate","widget":"project-actions-shop","action":"projects.delete","target":"shop"},
        {"after":500,"do":"respond","response":"project-delete"},
        {"do":"wait","widget":"project-row-shop","shown":false},{"do":"wait","widget":"projects-empty"},{"do":"dump"},{"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    // The error row holds the error object's message, then the Dismiss button's label.
    EXPECT_EQ(textsWithin(run.windows(0), "projects-error"), (std::vector<std::string> { "First failure.", "Dismiss" }));
    // Plain stderr lines are shown joined by a newline.
    EXPECT_EQ(textsWithin(run.windows(1), "projects-error"), (std::vector<std::string> { "plain words\nSecond failure.", "Dismiss" }));
    EXPECT_FALSE(named(run.dump(2), "projects-error")) << "the delete that worked cleared the sentence";
    // All three deletes reached the engine, the two failures included.
    EXPECT_EQ(commandsLike("projects delete ").size(), 3u);
}
