// The projects store on a scripted runner: listing and its folding, saves through a private
// project file, renames, duplicates, deletes, and the watch of the projects folder on a real main
// loop.

#include "app/sidecar/agents/AgentProjects.h"
#include "tests/agent/ScriptedRunner.h"
#include "tests/support/FixtureServer.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Masks the stat mode with 07777 so only permission bits are compared, and returns 0 when stat
// fails, so a missing path never equals 0700 or 0600.
unsigned modeOf(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Reads in binary so bytes come back unchanged; a file that cannot be opened gives an empty
// string.
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the default main context until `condition` holds or `seconds` have passed.
bool spinUntil(const std::function<bool()>& condition, double seconds)
{
    // The deadline is fixed once, so a condition that keeps failing ends the loop after `seconds`
    // even while events keep arriving.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        // Not blocking keeps the deadline checked; when nothing was pending it sleeps 2 ms instead
        // of spinning hot.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    // Checked again after the loop, so the result also tells whether the deadline ended it.
    return condition();
}

void spinFor(double seconds)
{
    // The condition never holds, so the main loop runs for the whole time and lets timers and
    // folder events fire.
    spinUntil([] { return false; }, seconds);
}

// An engine error line for a name clash; tests pass it as standard error with status 1 so the
// store sees code project_exists.
const std::string existsError = R"({"error":{"code":"project_exists","message":"A project named shop-copy exists."}})";

// Each test gets a private folder holding the store's projects folder and a scripted runner that
// only records calls. A call stays open until answer() completes it, so a test decides when and
// how each command ends.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = privateFolder("lumora-projects-test");
        m_store = AgentProjects::create(m_folder / "projects", m_runner.runner());
    }
    void TearDown() override
    {
        // The store is released before its folder is removed.
        m_store.reset();
        fs::remove_all(m_folder);
    }

    std::vector<std::string> lines() const { return m_runner.commandLines(); }
    // Completes every open call of `command` ("projects list", …) with the given answer.
    void answer(const std::string& command, const std::string& output, const std::string& errorText = "", int status = 0)
    {
        // The count is taken once, so only the calls open at the start are visited, each once;
        // unmatched ones go back in their old order.
        for (std::size_t n = m_runner.open.size(); n > 0; --n) {
            std::size_t index = m_runner.open.front();
            m_runner.open.pop_front();
            const auto& call = m_runner.calls[index];
            // The key is the first two arguments, e.g. "projects list" from projects list --json;
            // a call with fewer than two arguments gets an empty key and matches no command.
            std::string line = call.arguments.size() >= 2 ? call.arguments[0] + " " + call.arguments[1] : "";
            if (line == command)
                EngineCompletion(call.completion)(output, errorText, status);
            else
                m_runner.open.push_back(index);
        }
    }
    // The save test shows this draft written as name and title "Shop", themes ["light"] and one
    // URL.
    static ProjectDraft draft(std::string name)
    {
        ProjectDraft d;
        d.name = std::move(name);
        d.urlsText = "http://127.0.0.1:8/a";
        d.light = true;
        return d;
    }

    fs::path m_folder;
    ScriptedRunner m_runner;
    std::shared_ptr<AgentProjects> m_store;
};

}

// Three refreshes in a row start one presets list and one projects list; the other two fold into a
// single list run after the first ends.
TEST_F(StoreTest, ListsProjectsAndFoldsRefreshesAskedForWhileOneRuns)
{
    m_store->refresh();
    m_store->refresh();
    m_store->refresh();
    EXPECT_EQ(lines(), (Lines { "presets list --json", "projects list --json" }));
    answer("presets list", R"({"presets":[{"id":"phones","title":"Phones","target_count":3},{"title":"no id"}]})");
    // Only "shop" is kept: the entries with an empty name or no name are dropped. A skipped string
    // stays as it is, and an object becomes "Skipped file: reason" with an empty file where none
    // is given.
    answer("projects list", R"({"projects":[{"name":"shop","urls":["u"],"preset":"phones"},{"name":""},{"title":"t"}],
        "skipped":["bad.json: not JSON",{"file":"x.json","reason":"too large"},{"reason":"r"}]})");
    ASSERT_EQ(m_store->projects().get().size(), 1u);
    // The target count 3 is taken from the preset "phones" that the project names.
    EXPECT_EQ(m_store->projects().get()[0].summary(m_store->presets().get()), "1 URL · 3 targets · ");
    EXPECT_EQ(m_store->skipped().get(), (Lines { "bad.json: not JSON", "Skipped x.json: too large", "Skipped : r" }));
    EXPECT_TRUE(m_store->loaded().get());
    // The refreshes asked for meanwhile give exactly one more list; presets are not asked again.
    EXPECT_EQ(lines().size(), 3u);
    EXPECT_EQ(lines().back(), "projects list --json");

    // A failing list keeps what was listed and sets the error; a good one does not clear it.
    answer("projects list", "", "boom\n", 1);
    EXPECT_EQ(m_store->error().get(), std::optional<std::string>("boom"));
    EXPECT_EQ(m_store->projects().get().size(), 1u);
    m_store->refresh();
    // A bare array is read as an empty list, so the projects are cleared while the earlier error
    // stays.
    answer("projects list", "[]");
    EXPECT_TRUE(m_store->projects().get().empty());
    EXPECT_EQ(m_store->error().get(), std::optional<std::string>("boom"));
}

TEST_F(StoreTest, ANewProjectIsSavedThroughAPrivateFileThatIsRemovedAfterwards)
{
    // Nested optionals tell "callback not run" apart from "run with no message".
    std::optional<std::optional<std::string>> result;
    m_store->save(draft("Shop"), [&](std::optional<std::string> message) { result = message; });
    EXPECT_TRUE(m_store->busy().get());
    ASSERT_EQ(m_runner.calls.size(), 1u);
    const auto& arguments = m_runner.calls[0].arguments;
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments[3], "--json");
    // The arguments are projects save, the file and --json, so the file is the third.
    fs::path file = arguments[2];
    EXPECT_EQ(file.filename(), "project.json");
    EXPECT_EQ(file.parent_path().parent_path(), fs::path(g_get_tmp_dir()));
    std::string folderName = file.parent_path().filename().string();
    // The folder name is "lumora-project-" (15 characters) plus 36 more, and those may only be
    // uppercase hex digits and dashes.
    ASSERT_EQ(folderName.size(), std::string("lumora-project-").size() + 36);
    EXPECT_EQ(folderName.substr(15).find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    // The keys come out in sorted order, the title is taken from the name and the light flag
    // becomes themes ["light"].
    EXPECT_EQ(readText(file), R"({"name":"Shop","themes":["light"],"title":"Shop","urls":["http://127.0.0.1:8/a"]})");

    answer("projects save", "{}");
    // On success the private folder is gone, the callback gets no message, busy is cleared and a
    // list follows.
    EXPECT_FALSE(fs::exists(file.parent_path()));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_FALSE(m_store->busy().get());
    EXPECT_EQ(lines().back(), "projects list --json");
}

TEST_F(StoreTest, SavesInPlaceAndRenames)
{
    AgentProject shop { *JSON::decode(R"({"name":"shop","title":"Shop","urls":["http://a/"],"themes":["light"]})") };
    // "unset" shows whether the callback ran, because a success resets it to no message.
    std::optional<std::string> message = "unset";
    auto record = [&](std::optional<std::string> m) { message = std::move(m); };

    // The title unchanged: one save with --replace, under the project's own name.
    m_store->save(ProjectDraft::fromProject(shop), record);
    // A title that is unchanged saves with five arguments, --replace among them.
    ASSERT_EQ(m_runner.calls[0].arguments.size(), 5u);
    EXPECT_EQ(m_runner.calls[0].arguments[3], "--replace");
    // The file carries the project's own name "shop", not the title.
    EXPECT_NE(readText(m_runner.calls[0].arguments[2]).find(R"("name":"shop")"), std::string::npos);
    answer("projects save", "{}");
    EXPECT_FALSE(message);
    answer("projects list", "[]");
    answer("presets list", R"([{"id":"p"}])");

    // A free new name: save, show, delete of the old name, then one list.
    m_runner.calls.clear();
    ProjectDraft renamed = ProjectDraft::fromProject(shop);
    renamed.name = "Store";
    m_store->save(renamed, record);
    answer("projects save", "{}");
    // The show answer gives the stored name "store"; busy lasts until the old name's delete ends.
    answer("projects show", R"({"project":{"name":"store"}})");
    EXPECT_TRUE(m_store->busy().get());
    answer("projects delete", "{}");
    EXPECT_FALSE(message);
    std::vector<std::string> words;
    for (const auto& line : lines())
        words.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    EXPECT_EQ(words, (Lines { "projects save", "projects show", "projects delete", "projects list" }));
    // The old project is deleted under its name "shop".
    EXPECT_EQ(lines()[2], "projects delete shop --json");
    answer("projects list", "[]");

    // A name the engine stores as another project's: the message, nothing deleted.
    m_runner.calls.clear();
    renamed.name = "Shop copy";
    m_store->save(renamed, record);
    // The save fails with project_exists, and the show then names the clashing project
    // "shop-copy".
    answer("projects save", "", existsError, 1);
    answer("projects show", R"({"name":"shop-copy"})");
    EXPECT_EQ(message, std::optional<std::string>("A project named shop-copy exists.\nChoose another name."));
    // Only three commands ran, the last a list, so nothing was deleted.
    EXPECT_EQ(lines().size(), 3u);
    EXPECT_EQ(lines().back(), "projects list --json");
}

TEST_F(StoreTest, DuplicatesTryNineNamesAndDeletesReportTheirErrors)
{
    AgentProject shop { *JSON::decode(R"({"name":"shop","title":"Shop","urls":["http://a/"],"themes":["light"]})") };
    std::optional<std::string> message;
    m_store->busy().set(true);
    m_store->duplicate(shop, 1, [&](std::optional<std::string> m) { message = std::move(m); });
    Lines titles;
    // Each project_exists failure starts the next try, so nine saves run before the last message
    // is reported.
    for (int attempt = 0; attempt < 9; ++attempt) {
        ASSERT_EQ(m_runner.open.size(), 1u);
        const auto& call = m_runner.calls[m_runner.open.front()];
        titles.push_back((*JSON::decode(readText(call.arguments[2])))["title"].string());
        EXPECT_EQ(call.arguments.size(), 4u); // never --replace
        answer("projects save", "", existsError, 1);
    }
    EXPECT_EQ(titles, (Lines { "Shop copy", "Shop copy 2", "Shop copy 3", "Shop copy 4", "Shop copy 5", "Shop copy 6", "Shop copy 7", "Shop copy 8", "Shop copy 9" }));
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "A project named shop-copy exists.\nChoose another name.");
    EXPECT_FALSE(m_store->busy().get());

    std::optional<std::string> deleted = "unset";
    m_store->deleteProject("shop", true, [&](std::optional<std::string> m) { deleted = std::move(m); });
    // Exit 1 with an empty standard error gives the fallback message.
    answer("projects delete", "", "", 1);
    EXPECT_EQ(deleted, std::optional<std::string>("The project could not be deleted."));
}

TEST_F(StoreTest, WatchesTheProjectsFolderAndComesBackWhenItGoes)
{
    fs::path folder = m_folder / "projects";
    // Starting the watch makes the projects folder with mode 0700.
    m_store->startWatching();
    EXPECT_EQ(modeOf(folder), 0700u);
    // Some file systems give no watch, so the rest of the test would mean nothing there.
    ASSERT_TRUE(m_store->watching()) << "this file system cannot be watched";
    answer("presets list", R"([{"id":"p","title":"P"}])");
    answer("projects list", "[]");
    m_runner.calls.clear();

    // Two writes 50 ms apart: one list, not before 150 ms after the first.
    auto first = std::chrono::steady_clock::now();
    std::ofstream(folder / "a.json") << "{}";
    spinFor(0.05);
    std::ofstream(folder / "b.json") << "{}";
    ASSERT_TRUE(spinUntil([&] { return !m_runner.calls.empty(); }, 10));
    double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    // The list must wait about 150 ms from the first write; 0.14 leaves slack for the clock.
    EXPECT_GE(after, 0.14);
    // Spinning 0.4 s more shows that the second write brought no list of its own.
    spinFor(0.4);
    EXPECT_EQ(lines(), Lines { "projects list --json" });
    answer("projects list", "[]");

    // The folder removed from outside: made again (0700), listed at once, and watched anew.
    m_runner.calls.clear();
    fs::remove_all(folder);
    // The folder removed from outside is made again by the store, and a list follows at once.
    ASSERT_TRUE(spinUntil([&] { return fs::exists(folder); }, 10));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_FALSE(m_runner.calls.empty());
    EXPECT_EQ(lines()[0], "projects list --json");
    spinFor(0.3);
    answer("projects list", "[]");
    m_runner.calls.clear();
    // A write into the new folder must start a list, so the watch moved to the new folder.
    std::ofstream(folder / "c.json") << "{}";
    EXPECT_TRUE(spinUntil([&] { return !m_runner.calls.empty(); }, 10));

    m_store->stopWatching();
    EXPECT_FALSE(m_store->watching());
}
