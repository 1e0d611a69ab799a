#include "core/boards/BoardStore.h"
#include "core/resolver/Resolver.h"
#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using namespace lumora;
using lumora::test::fixtureCatalogue;
using lumora::test::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

std::vector<fs::path> badFiles(const fs::path& folder)
{
    std::vector<fs::path> out;
    for (auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("boards.") && name.ends_with(".bad"))
            out.push_back(entry.path());
    }
    return out;
}

std::vector<Board> sampleBoards(const std::string& name, int panes)
{
    std::vector<Pane> list;
    for (int i = 0; i < panes; ++i) {
        Pane pane = fixtureCatalogue().defaultPane(i % 2 ? "pixel-9" : "iphone-17");
        pane.url = "https://example.com/" + name + "/" + std::to_string(i);
        list.push_back(pane);
    }
    return { Board(name, list) };
}

// A pane whose device the catalogue does not have.
Pane strandedPane(const std::string& url)
{
    Pane pane = fixtureCatalogue().defaultPane("iphone-17");
    pane.deviceId = "iphone-1";
    pane.url = url;
    pane.theme = "dark";
    return pane;
}

}

TEST(BoardStore, MissingFolderLoadsEmptyAndCreatesNothing)
{
    TemporaryFolder temp;
    BoardStore store(temp.path() / "not" / "there");
    auto boards = store.load(&fixtureCatalogue());
    ASSERT_TRUE(boards);
    EXPECT_TRUE(boards->empty());
    EXPECT_FALSE(fs::exists(temp.path() / "not"));
}

TEST(BoardStore, SaveWritesPrivateSortedFilesAndKeepsOneBackup)
{
    TemporaryFolder temp;
    BoardStore store(temp.path() / "Lumora" / "boards");
    ASSERT_TRUE(store.save({}));
    EXPECT_EQ(contents(store.directory() / "boards.json"), "[]");
    EXPECT_EQ(modeOf(store.directory()), 0700u);
    EXPECT_EQ(modeOf(temp.path() / "Lumora"), 0700u);
    EXPECT_EQ(modeOf(store.directory() / "boards.json"), 0600u);
    EXPECT_FALSE(fs::exists(store.directory() / "boards.previous.json"));

    auto first = sampleBoards("first", 2);
    ASSERT_TRUE(store.save(first));
    std::string firstBytes = contents(store.directory() / "boards.json");
    ASSERT_TRUE(store.save(sampleBoards("second", 3)));
    EXPECT_EQ(contents(store.directory() / "boards.previous.json"), firstBytes);
    EXPECT_EQ(modeOf(store.directory() / "boards.previous.json"), 0600u);

    // Pretty-printed, keys in order, slashes escaped, optional members left out.
    EXPECT_NE(firstBytes.find("\"https:\\/\\/example.com\\/first\\/0\""), std::string::npos);
    auto browserId = firstBytes.find("\"browserId\"");
    auto browserVersion = firstBytes.find("\"browserVersion\"");
    auto deviceId = firstBytes.find("\"deviceId\"");
    EXPECT_LT(browserId, browserVersion);
    EXPECT_LT(browserVersion, deviceId);
    EXPECT_EQ(firstBytes.find("\"capturePath\""), std::string::npos);
    EXPECT_EQ(firstBytes.find("\"toolbarState\""), std::string::npos);

    auto loaded = store.load(&fixtureCatalogue());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), 1u);
    EXPECT_EQ((*loaded)[0].name, "second");
    EXPECT_EQ((*loaded)[0].panes.size(), 3u);
}

TEST(BoardStore, UndecodableFileIsSetAsideAndNeverReachesTheBackup)
{
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        { "not JSON", "{{ garbage" },
        { "not a list", R"({"boards":[]})" },
        { "pane without theme", "" },
    };
    // A board whose pane lacks a required member.
    auto board = sampleBoards("b", 1)[0].encode();
    ASSERT_TRUE(board);
    JSON pane = (*board)["panes"][0].without("theme");
    cases[2].text = JSON::array({ board->with("panes", JSON::array({ pane })) }).encode();

    for (auto& c : cases) {
        TemporaryFolder temp;
        BoardStore store(temp.path());
        ASSERT_TRUE(store.save(sampleBoards("good", 1)));
        std::string good = contents(temp.path() / "boards.json");
        ASSERT_TRUE(store.save(sampleBoards("good", 1)));
        temp.write("boards.json", c.text);

        auto loaded = store.load(&fixtureCatalogue());
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error().kind, BoardStoreError::Kind::Decode) << c.name;
        auto bad = badFiles(temp.path());
        ASSERT_EQ(bad.size(), 1u) << c.name;
        EXPECT_EQ(contents(bad[0]), c.text) << c.name;
        ASSERT_TRUE(loaded.error().setAside);
        EXPECT_EQ(*loaded.error().setAside, bad[0]);
        std::string uuid = bad[0].filename().string().substr(7, 36);
        EXPECT_TRUE(UUID::parse(uuid)) << bad[0];
        EXPECT_EQ(UUID::parse(uuid)->string(), uuid) << "upper case";
        EXPECT_FALSE(fs::exists(temp.path() / "boards.json")) << c.name;

        // The next load starts afresh; the next save keeps the last good list as the backup.
        auto again = store.load(&fixtureCatalogue());
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->empty());
        ASSERT_TRUE(store.save(sampleBoards("new", 1)));
        EXPECT_EQ(contents(temp.path() / "boards.previous.json"), good) << c.name;
    }
}

TEST(BoardStore, SaveSetsAsideAnUndecodableFileItFindsInsteadOfBackingItUp)
{
    TemporaryFolder temp;
    BoardStore store(temp.path());
    ASSERT_TRUE(store.save(sampleBoards("good", 1)));
    ASSERT_TRUE(store.save(sampleBoards("good", 1)));
    std::string backup = contents(temp.path() / "boards.previous.json");
    temp.write("boards.json", "not boards");
    ASSERT_TRUE(store.save(sampleBoards("next", 1)));
    EXPECT_EQ(contents(temp.path() / "boards.previous.json"), backup);
    auto bad = badFiles(temp.path());
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(contents(bad[0]), "not boards");
    // The backup is also kept beside the set-aside file, out of the rotation's reach.
    std::string stem = bad[0].filename().string();
    stem.resize(stem.size() - 4);
    EXPECT_EQ(contents(temp.path() / (stem + ".previous.json")), backup);
}

// The sequence that lost a user's boards: a board file that no longer decodes is set aside, the
// application works on with one new board and saves twice. The second save used to copy the new
// list over the backup, the only place the old boards still were.
TEST(BoardStore, TheLastGoodBoardsSurviveTheSavesAfterAnUndecodableFile)
{
    TemporaryFolder temp;
    BoardStore store(temp.path());
    std::vector<Board> mine;
    for (const char* name : { "One", "Two", "Three", "Four" })
        mine.push_back(sampleBoards(name, 2)[0]);
    ASSERT_TRUE(store.save(mine));
    ASSERT_TRUE(store.save(mine));
    const std::string good = contents(temp.path() / "boards.previous.json");
    const std::string broken = R"([{"id": "broken)";
    ASSERT_EQ(broken.size(), 15u);
    temp.write("boards.json", broken);

    auto loaded = store.load(&fixtureCatalogue());
    ASSERT_FALSE(loaded);
    const BoardStoreError& error = loaded.error();
    ASSERT_TRUE(error.setAside && error.keptPrevious) << error.describe();
    EXPECT_EQ(contents(*error.setAside), broken);
    EXPECT_EQ(contents(*error.keptPrevious), good);
    // One name for both: "boards.<UUID>.bad" and "boards.<UUID>.previous.json".
    std::string aside = error.setAside->filename().string();
    EXPECT_EQ(error.keptPrevious->filename().string(), aside.substr(0, aside.size() - 4) + ".previous.json");
    EXPECT_EQ(modeOf(*error.keptPrevious), 0600u);
    EXPECT_NE(error.describe().find(error.keptPrevious->filename().string()), std::string::npos) << error.describe();

    // Two edits after the failure, as the application saves them.
    auto recovered = sampleBoards("Unreadable board", 1);
    ASSERT_TRUE(store.save(recovered));
    recovered[0].name = "Renamed";
    ASSERT_TRUE(store.save(recovered));
    auto kept = JSON::decode(contents(*error.keptPrevious));
    ASSERT_TRUE(kept);
    auto keptBoards = BoardStore::decodeBoards(*kept);
    ASSERT_TRUE(keptBoards);
    EXPECT_EQ(*keptBoards, mine);
    EXPECT_EQ(contents(*error.setAside), broken);

    // A readable file again: loads and saves rotate the backup as always, and leave the kept
    // boards alone.
    auto reloaded = store.load(&fixtureCatalogue());
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(*reloaded, recovered);
    std::string before = contents(temp.path() / "boards.json");
    ASSERT_TRUE(store.save(sampleBoards("Later", 1)));
    EXPECT_EQ(contents(temp.path() / "boards.previous.json"), before);
    EXPECT_EQ(contents(*error.keptPrevious), good);
    std::size_t files = std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator());
    EXPECT_EQ(files, 4u) << "the board file, its backup, the unreadable file and the kept boards";
}

// Without a backup there is nothing to keep; a backup that does not decode is no good one.
TEST(BoardStore, OnlyABackupThatDecodesIsKept)
{
    for (bool withBackup : { false, true }) {
        TemporaryFolder temp;
        BoardStore store(temp.path());
        if (withBackup)
            temp.write("boards.previous.json", "[{");
        temp.write("boards.json", "not boards");
        auto loaded = store.load(&fixtureCatalogue());
        ASSERT_FALSE(loaded);
        EXPECT_TRUE(loaded.error().setAside) << withBackup;
        EXPECT_FALSE(loaded.error().keptPrevious) << withBackup;
    }
}

TEST(BoardStore, UnreadableFileIsReportedLeftInPlaceAndNotOverwritten)
{
    // A board file that cannot be read (here: a folder in its place, which fails like an I/O
    // error does even for root) may hold good boards: it must survive both load and save.
    TemporaryFolder temp;
    BoardStore store(temp.path());
    fs::create_directories(temp.path() / "boards.json");
    temp.write("boards.json/keep", "x");

    auto loaded = store.load(&fixtureCatalogue());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, BoardStoreError::Kind::Read);
    EXPECT_TRUE(badFiles(temp.path()).empty());

    auto saved = store.save(sampleBoards("b", 1));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, BoardStoreError::Kind::Read);
    EXPECT_TRUE(fs::exists(temp.path() / "boards.json" / "keep"));
    EXPECT_FALSE(fs::exists(temp.path() / "boards.previous.json"));
}

TEST(BoardStore, PanesThatNoLongerResolveAreRepairedOnceKeepingIdAndURL)
{
    TemporaryFolder temp;
    BoardStore store(temp.path());
    Pane good = fixtureCatalogue().defaultPane("pixel-9");
    std::vector<Pane> panes { strandedPane("https://a.example/"), good, strandedPane("https://b.example/"),
        strandedPane("https://c.example/") };
    ASSERT_TRUE(store.save({ Board("Mixed", panes) }));

    auto plain = store.load(nullptr, [](const std::string&) { ADD_FAILURE() << "no notice without a catalogue"; });
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)[0].panes, panes);

    std::vector<std::string> notices;
    auto repaired = store.load(&fixtureCatalogue(), [&](const std::string& text) { notices.push_back(text); });
    ASSERT_TRUE(repaired);
    ASSERT_EQ(notices.size(), 3u);
    for (auto& notice : notices)
        EXPECT_EQ(notice, "A stored pane referenced missing catalogue data and was restored with the device default.");
    auto& result = (*repaired)[0].panes;
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[1], good);
    for (std::size_t i : { 0u, 2u, 3u }) {
        EXPECT_EQ(result[i].id, panes[i].id);
        EXPECT_EQ(result[i].url, panes[i].url);
        EXPECT_EQ(result[i].deviceId, fixtureCatalogue().defaultPane("iphone-1").deviceId);
        EXPECT_EQ(result[i].theme, "light") << "everything but id and url comes from the default pane";
        EXPECT_TRUE(Resolver::resolve(result[i], fixtureCatalogue(), 0)) << "a repair must itself resolve";
    }

    // Saved once, the repairs stay repaired: no notice on the next load.
    ASSERT_TRUE(store.save(*repaired));
    notices.clear();
    ASSERT_TRUE(store.load(&fixtureCatalogue(), [&](const std::string& text) { notices.push_back(text); }));
    EXPECT_TRUE(notices.empty());
}

// A writer killed at any moment of a save leaves a board file that loads as either the boards
// before or the boards after that save.
TEST(BoardStore, KilledWritersNeverLeaveAPartialFile)
{
    TemporaryFolder temp;
    BoardStore store(temp.path());
    auto before = sampleBoards("before", 12);
    auto after = sampleBoards("after", 7);
    ASSERT_TRUE(store.save(before));

    std::mt19937 rng(1216);
    std::uniform_int_distribution<int> delay(0, 30000);
    int runs = 200;
    for (int run = 0; run < runs; ++run) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Alternate the two lists as fast as possible until killed.
            for (int i = 0;; ++i)
                (void)store.save(i % 2 ? before : after);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        auto loaded = store.load(&fixtureCatalogue());
        ASSERT_TRUE(loaded) << "run " << run << ": " << loaded.error().describe();
        ASSERT_TRUE(*loaded == before || *loaded == after) << "run " << run;
        auto previous = readFileBytes(temp.path() / "boards.previous.json");
        if (previous) {
            auto document = JSON::decode(*previous);
            ASSERT_TRUE(document && BoardStore::decodeBoards(*document)) << "run " << run;
        }
    }
    // Temporary files of killed writers may remain, but nothing was set aside.
    EXPECT_TRUE(badFiles(temp.path()).empty());
}

// A save killed before its rename leaves its temporary file; the next save removes it once it
// is older than a minute, and leaves younger ones (a save of another process may be running) and
// files of other names alone.
TEST(BoardStore, StaleTemporaryFilesOfKilledSavesAreRemoved)
{
    TemporaryFolder temp;
    BoardStore store(temp.path());
    auto boards = sampleBoards("boards", 40);
    ASSERT_TRUE(store.save(boards));

    auto temporaries = [&] {
        std::vector<fs::path> out;
        for (auto& entry : fs::directory_iterator(temp.path())) {
            if (entry.path().filename().string().ends_with(".tmp"))
                out.push_back(entry.path());
        }
        return out;
    };
    // Kill a saver the moment its temporary file appears; a large list keeps it writing a while.
    auto large = sampleBoards("large", 600);
    for (int run = 0; run < 20 && temporaries().empty(); ++run) {
        int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, temp.path().c_str(), IN_CREATE), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            (void)store.save(large);
            ::_exit(0);
        }
        alignas(inotify_event) char events[4096];
        for (bool seen = false; !seen;) {
            ssize_t length = ::read(watch, events, sizeof events);
            ASSERT_GT(length, 0);
            for (char* at = events; at < events + length;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                seen = seen || (event->len && std::string_view(event->name).ends_with(".tmp"));
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(watch);
    }
    auto leftovers = temporaries();
    ASSERT_FALSE(leftovers.empty());

    // Two minutes old, as after a crash and a restart.
    for (auto& leftover : leftovers)
        fs::last_write_time(leftover, fs::last_write_time(leftover) - std::chrono::minutes(2));
    fs::path young = temp.write(".boards.json.1f2e.tmp", "[");
    fs::path other = temp.write(".boards.json.notes.tmp", "keep");
    fs::path oldOther = temp.write("boards.json.1f2e.tmp", "keep");
    for (auto& kept : { other, oldOther })
        fs::last_write_time(kept, fs::last_write_time(kept) - std::chrono::minutes(2));

    ASSERT_TRUE(store.save(boards));
    std::set<std::string> names;
    for (auto& entry : fs::directory_iterator(temp.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string> { "boards.json", "boards.previous.json", ".boards.json.1f2e.tmp",
                         ".boards.json.notes.tmp", "boards.json.1f2e.tmp" }));

    // A load clears them too.
    fs::last_write_time(young, fs::last_write_time(young) - std::chrono::minutes(2));
    ASSERT_TRUE(store.load(&fixtureCatalogue()));
    EXPECT_FALSE(fs::exists(young));
    EXPECT_TRUE(fs::exists(other));
}
