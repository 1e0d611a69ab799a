// The run history on script-made runs folders: which folders count, the 200 newest, the order
// by time, the status, address, device and tool of a run, files that are links, FIFOs or too
// large, the cache of unchanged runs, and the free-lock probe.

#include "app/sidecar/RunHistory.h"
#include "tests/support/FixtureServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <fstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& file, const std::string& text)
{
    // Opens in binary mode and overwrites, so bytes such as "\xFF\xFE" are written unchanged.
    std::ofstream(file, std::ios::binary) << text;
}

class RunHistoryTest : public ::testing::Test {
protected:
    // Each test gets its own private folder with an empty runs folder, removed again in TearDown.
    void SetUp() override
    {
        m_root = privateFolder("lumora-run-history");
        ASSERT_FALSE(m_root.empty());
        fs::create_directories(runs());
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    fs::path runs() const { return m_root / "runs"; }
    // A run folder with a log of these lines and, when given, a report.
    fs::path addRun(const std::string& id, const std::vector<std::string>& log, const std::optional<std::string>& report = std::nullopt)
    {
        fs::path folder = runs() / id;
        fs::create_directories(folder);
        std::string text;
        for (const std::string& line : log)
            text += line + "\n";
        // Each log line ends in a newline. report.json is written only when given, so runs without
        // a report can be made.
        writeText(folder / "log.jsonl", text);
        if (report)
            writeText(folder / "report.json", *report);
        return folder;
    }
    static std::string timed(const std::string& time, const std::string& extra = {})
    {
        // Builds an end event with a time; extra is appended verbatim, so it must start with a
        // comma.
        return R"({"event":"end","time":")" + time + "\"" + extra + "}";
    }

    fs::path m_root;
};

}

TEST(RunHistoryPieces, RunIDs)
{
    // Accepted shape: eight digits, six digits, then four lowercase letters or digits, joined by
    // dashes. The rejected names break one rule each: case, length, separator, a letter in the
    // date, a dot.
    EXPECT_TRUE(RunHistory::isRunID("20260301-090507-ab12"));
    EXPECT_TRUE(RunHistory::isRunID("00000000-000000-0000"));
    for (const char* name : { "20260301-090507-AB12", "20260301-090507-ab1", "20260301-090507-ab123", "2026030-0905071-ab12",
             "20260301_090507-ab12", "2026030a-090507-ab12", "20260301-090507-ab.2", "" })
        EXPECT_FALSE(RunHistory::isRunID(name)) << name;
}

TEST(RunHistoryPieces, StatusAddressDeviceAndToolOfARun)
{
    RunHistory::DeviceNames names { { "iphone-17", "iPhone 17" }, { "pixel-9", "Pixel 9" } };
    struct Case {
        const char* what;
        std::vector<std::string> statuses;
        std::string outcome;
        std::string status;
    };
    // The worst known status wins (warn over pass, error over fail). "ok" beats unknown words.
    // With only unknown words the log's outcome is used, and with no targets at all the status is
    // "Running".
    const Case cases[] = {
        { "worst of the five", { "pass", "warn", "pass" }, "", "warn" },
        { "ok beats unknown words", { "ok", "odd" }, "", "ok" },
        { "error first", { "pass", "error", "fail" }, "", "error" },
        { "only unknown words: the outcome", { "odd" }, "finished", "finished" },
        { "nothing at all", {}, "", "Running" },
    };
    for (const Case& c : cases) {
        JSON::Array targets;
        for (const auto& status : c.statuses)
            targets.push_back(JSON { { "status", status } });
        // Without an outcome the log holds just an empty object.
        std::string log = c.outcome.empty() ? "{}\n" : R"({"outcome":")" + c.outcome + "\"}\n";
        EXPECT_EQ(RunHistory::run("id", "/runs/id", log, JSON { { "targets", JSON(targets) } }, names).status, c.status) << c.what;
    }

    std::string log = R"({"url":"http://a/","tool":"qc_run","device":"iphone-17"}
not json
{"url":"http://b/","device":"zz-unknown"}

{"time":"2026-03-01T09:05:07Z","outcome":"done"})";
    // The empty url does not replace the log's, and status 7 is ignored. Device ids from log and
    // report (iphone-17, zz-unknown, iphone-17, pixel-9) become iphone-17, pixel-9, zz-unknown,
    // and the known ones are named.
    JSON report = *JSON::decode(R"({"url":"","targets":[{"status":"pass","device":"iphone-17"},{"status":7,"device":"pixel-9"}]})");
    ActivityRun run = RunHistory::run("20260301-090507-ab12", "/runs/x", log, report, names);
    EXPECT_EQ(run.url, "http://b/") << "an empty report address leaves the log's last one";
    EXPECT_EQ(run.tool, "qc_run");
    EXPECT_EQ(run.device, "iPhone 17, Pixel 9, zz-unknown") << "identifiers sorted, once each, named where the catalogue knows them";
    EXPECT_EQ(run.status, "pass");
    EXPECT_EQ(run.sortTime, "2026-03-01T09:05:07Z");
    // A non-empty report address wins over the log's.
    EXPECT_EQ(RunHistory::run("i", "/d", R"({"url":"http://log/"})", JSON { { "url", "http://report/" } }, names).url, "http://report/");

    // A time that does not parse shows "Time unavailable" but still sorts by its raw text; a
    // missing tool reads as "QC run".
    ActivityRun untimed = RunHistory::run("i", "/d", R"({"time":"yesterday"})", JSON(), names);
    EXPECT_EQ(untimed.time, "Time unavailable");
    EXPECT_EQ(untimed.sortTime, "yesterday");
    EXPECT_EQ(untimed.tool, "QC run");
    // Fields are joined by " · " in the order time, address, tool, device, status, so empty fields
    // leave double spaces.
    EXPECT_EQ(RunHistory::line(untimed), "Time unavailable ·  · QC run ·  · Running");
}

TEST(RunHistoryPieces, TimeInTheUsersLocaleAndZone)
{
    UErrorCode status = U_ZERO_ERROR;
    // Locale and zone are saved and restored so later tests see the defaults again.
    icu::Locale saved = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    std::unique_ptr<icu::TimeZone> savedZone(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    // 1772355907250 ms is 2026-03-01 09:05:07.250 UTC. The milliseconds are dropped, and a narrow
    // no-break space precedes AM.
    EXPECT_EQ(RunHistory::displayTime(1772355907250.0), "Mar 1, 2026, 9:05:07\u202FAM");
    icu::TimeZone::adoptDefault(savedZone.release());
    icu::Locale::setDefault(saved, status);
}

TEST_F(RunHistoryTest, TheNewestTwoHundredQualifyingRunsByTime)
{
    // 250 runs whose names and times run the same way, plus folders that never count.
    for (int i = 0; i < 250; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "20260301-%06d-a%03d", 100000 + i, i);
        char time[40];
        std::snprintf(time, sizeof time, "2026-03-01T10:%02d:%02dZ", i / 60, i % 60);
        addRun(id, { timed(time) });
    }
    // Names that sort first: a link to a folder, a linked log, an oversized log, an upper-case id.
    fs::path target = addRun("20991231-235959-zzzz", { timed("2099-12-31T23:59:59Z") });
    fs::rename(target, m_root / "outside");
    fs::create_directory_symlink(m_root / "outside", runs() / "20991231-235959-link");
    fs::path linkedLog = runs() / "20991231-235958-llog";
    fs::create_directories(linkedLog);
    fs::create_symlink(m_root / "outside" / "log.jsonl", linkedLog / "log.jsonl");
    // Appending fileLimit spaces pushes the log past the limit.
    fs::path big = addRun("20991231-235957-bigg", { timed("2099-12-31T23:59:57Z") });
    {
        std::ofstream out(big / "log.jsonl", std::ios::app);
        out << std::string(RunHistory::fileLimit, ' ');
    }
    addRun("20991231-235956-UPPR", { timed("2099-12-31T23:59:56Z") });
    // A report with no log.jsonl.
    fs::create_directories(runs() / "20991231-235955-nlog");
    writeText(runs() / "20991231-235955-nlog" / "report.json", R"({"targets":[{"status":"pass"}]})");
    // A FIFO in place of a report must not stop the scan; the run still counts.
    fs::path fifo = addRun("20991231-235954-fifo", { timed("2099-12-31T23:59:54Z") });
    // Opening a FIFO for reading could block, so the scan must get past this report.
    ASSERT_EQ(::mkfifo((fifo / "report.json").c_str(), 0600), 0);
    // A log that is not UTF-8 does not count.
    fs::path binary = addRun("20991231-235953-binr", {});
    writeText(binary / "log.jsonl", "\xFF\xFE\n");

    RunHistory history;
    auto result = history.scan(m_root, {});
    // Of the 2099 names only the FIFO run qualifies, making 251 candidates; 200 are kept.
    ASSERT_EQ(result.runs.size(), 200u);
    // The FIFO run's 2099 time puts it first, and its unread report leaves it "Running".
    EXPECT_EQ(result.runs[0].id, "20991231-235954-fifo");
    EXPECT_EQ(result.runs[0].status, "Running");
    EXPECT_EQ(result.runs[1].id, "20260301-100249-a249");
    EXPECT_EQ(result.runs[1].sortTime, "2026-03-01T10:04:09Z");
    // From a249 down to a051 is 199 runs, so the rest fall to the name limit.
    EXPECT_EQ(result.runs[199].id, "20260301-100051-a051") << "the 199 newest by name after the FIFO run";
    for (std::size_t i = 1; i < result.runs.size(); ++i)
        EXPECT_GE(result.runs[i - 1].sortTime, result.runs[i].sortTime);
    EXPECT_EQ(result.runs[1].directory, runs() / "20260301-100249-a249");
    EXPECT_FALSE(result.simulatorBusy);
}

// bbbb sorts before cccc by time although its name is smaller, and aaaa, with no time, comes last.
TEST_F(RunHistoryTest, RunsWithoutATimeComeLastAndAChangedReportIsReadAgain)
{
    addRun("20260301-000001-aaaa", { R"({"url":"http://a/"})" });
    fs::path timedRun = addRun("20260301-000002-bbbb", { timed("2026-03-01T00:00:02Z") }, R"({"targets":[{"status":"pass"}]})");
    addRun("20260301-000003-cccc", { timed("2026-03-01T00:00:01Z") });
    RunHistory history;
    auto first = history.scan(m_root, {});
    ASSERT_EQ(first.runs.size(), 3u);
    EXPECT_EQ(first.runs[0].id, "20260301-000002-bbbb");
    EXPECT_EQ(first.runs[1].id, "20260301-000003-cccc");
    EXPECT_EQ(first.runs[2].id, "20260301-000001-aaaa");
    EXPECT_EQ(first.runs[0].status, "pass");

    // An unchanged tree yields equal results on a second scan of the same history.
    EXPECT_EQ(history.scan(m_root, {}).runs, first.runs) << "nothing changed, nothing new";
    // A new report (another inode, another size) is read again.
    writeText(timedRun / "report.json.new", R"({"targets":[{"status":"fail"}],"url":"http://changed/"})");
    fs::rename(timedRun / "report.json.new", timedRun / "report.json");
    auto changed = history.scan(m_root, {});
    EXPECT_EQ(changed.runs[0].status, "fail");
    EXPECT_EQ(changed.runs[0].url, "http://changed/");
    // With the runs folder gone the scan yields no runs rather than failing.
    fs::remove_all(runs());
    EXPECT_TRUE(history.scan(m_root, {}).runs.empty()) << "no runs folder, no history";
}

TEST_F(RunHistoryTest, AFreeLockIsLeftFree)
{
    // A missing file and an unlocked file both read as free.
    fs::path lock = m_root / "real-mobile-provider.lock";
    EXPECT_FALSE(RunHistory::isLocked(lock)) << "missing";
    writeText(lock, "");
    EXPECT_FALSE(RunHistory::isLocked(lock));
    int fd = ::open(lock.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Taking an exclusive non-blocking lock succeeds only if the probe did not leave its own lock
    // held.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the probe released it";
    ::close(fd);
    fs::remove(lock);
    fs::create_symlink(m_root / "elsewhere", lock);
    // The link's target does not exist; the probe does not follow the link and reports free.
    EXPECT_FALSE(RunHistory::isLocked(lock)) << "a link is not followed";
}

TEST_F(RunHistoryTest, EngineJobFingerprintFollowsTheNineFilesOnly)
{
    // Nine entries, each the bytes of one named file under engine-jobs, empty when the file is
    // missing.
    auto empty = RunHistory::engineJobsFingerprint(m_root);
    ASSERT_EQ(empty.size(), 9u);
    EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](const std::string& bytes) { return bytes.empty(); }));
    fs::path jobs = m_root / "engine-jobs";
    fs::create_directories(jobs);
    // Files outside the nine names, like other.json and chromium.cancel, leave the fingerprint
    // unchanged.
    writeText(jobs / "other.json", "{}");
    writeText(jobs / "chromium.cancel", "");
    EXPECT_EQ(RunHistory::engineJobsFingerprint(m_root), empty) << "other files do not count";
    writeText(jobs / "webkit.json", R"({"status":"installing"})");
    auto made = RunHistory::engineJobsFingerprint(m_root);
    // Index 4 holds webkit.json; changing its content changes the fingerprint.
    EXPECT_EQ(made[4], R"({"status":"installing"})") << "webkit.json is the fifth";
    writeText(jobs / "webkit.json", R"({"status":"done"})");
    EXPECT_NE(RunHistory::engineJobsFingerprint(m_root), made);
    fs::remove(jobs / "webkit.json");
    // A folder under that name reads as missing, giving back the all-empty fingerprint.
    fs::create_directory(jobs / "webkit.json");
    EXPECT_EQ(RunHistory::engineJobsFingerprint(m_root), empty) << "a folder in its place reads as missing";
}
