// Engines through lumora-sidecar and the stand-in QC engine's scripted installs: a listing that
// reports an install elsewhere, a local install to its end, a failed one, a cancel beside it, a
// failed removal that listings keep, the guards that start nothing, and the busy state and
// listing rhythm while an install runs.

#include "tests/sidecar/SidecarTool.h"

#include <algorithm>
#include <charconv>
#include <cmath>

using namespace lumora;
using namespace lumora::test;

namespace {

// The fake provider script in the source tree that the tool runs as the QC engine.
std::string fakeProvider()
{
    return std::string(LUMORA_SOURCE_DIR) + "/tests/fakes/fake-provider";
}

// The stand-in's call log: the arguments of each command that ended, with its start.
struct Call {
    std::string command;
    double startMilliseconds = 0;
    double endMilliseconds = 0;
};

// "2026-03-01T09:05:07.250Z" as milliseconds of its day: enough to space calls of one test.
double millisecondsOfDay(const std::string& time)
{
    // Reads a fixed-width number at a fixed offset. If the string is too short or from_chars
    // fails, the value stays 0.
    auto number = [&](std::size_t at, std::size_t length) {
        double value = 0;
        if (time.size() >= at + length)
            std::from_chars(time.data() + at, time.data() + at + length, value);
        return value;
    };
    // Hours at offset 11, minutes at 14 and seconds with their fraction at 17. For 09:05:07.250
    // this gives (9*3600 + 5*60 + 7.25) * 1000 = 32707250.
    return (number(11, 2) * 3600 + number(14, 2) * 60 + number(17, 6)) * 1000;
}

// One Call per JSON line of the log, with the argv joined and the start and end turned into
// milliseconds of the day.
std::vector<Call> calls(const fs::path& log)
{
    std::vector<Call> found;
    for (const JSON& line : jsonLines(readText(log))) {
        Call call;
        for (const JSON& word : line["argv"].array())
            call.command += (call.command.empty() ? "" : " ") + word.string();
        call.startMilliseconds = millisecondsOfDay(line["start"].string());
        call.endMilliseconds = millisecondsOfDay(line["end"].string());
        found.push_back(call);
    }
    return found;
}

// Counts the logged commands that begin with the prefix, so "engines install" matches every
// engine's install.
std::size_t count(const std::vector<Call>& found, std::string_view prefix)
{
    return std::count_if(found.begin(), found.end(), [&](const Call& call) { return call.command.starts_with(prefix); });
}

// Line i reports total * i / (count + 1), so the lines never reach the total. With 3 lines of
// 157286400 they are 25%, 50% and 75%, and the middle one is shown as "Installing 50% · 79 of 157
// MB".
std::string downloadLines(int count, double total)
{
    std::string lines;
    for (int i = 1; i <= count; ++i) {
        JSON line { { "phase", "download" }, { "received", total * i / (count + 1) }, { "total", total } };
        lines += (lines.empty() ? "" : ",") + line.encode();
    }
    return lines;
}

JSON progressOf(const JSON& value, const char* id)
{
    return value[id];
}

}

TEST_F(SidecarToolTest, AListingReportsAnInstallThatRunsElsewhere)
{
    std::string listing = R"({"engines":[{"id":"chromium","status":"installing","available":false,"progress":{"phase":"download","received":52428800,"total":157286400}}]})";
    // Only a listing runs, and it reports chromium as installing. The script waits until the
    // installing field contains chromium, then asks whether the application is busy.
    auto run = tool(R"([{"do":"refreshEngines","args":{"report":true}},{"do":"waitFor","args":{"field":"installing","contains":"chromium"}},
                        {"do":"isBusy"}])",
        { "--provider", fakeProvider() }, { scenario(R"([{"match":"^engines list","stdout":[)" + JSON(listing).encode() + R"(]}])") });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    // The listing's 52428800 of 157286400 bytes gives 33%, shown in MB.
    EXPECT_EQ(run.last("installProgress")["chromium"], JSON("Installing 33% · 52 of 157 MB"));
    EXPECT_NEAR(run.last("installPercent")["chromium"].number(), 33.33, 0.01);
    EXPECT_EQ(run.call("isBusy")["result"], JSON(false)) << "a listing never makes the application busy";
}

TEST_F(SidecarToolTest, ALocalInstallRunsToItsEndAndTheListingClearsItsText)
{
    fs::path log = m_root / "calls.log";
    // Three download lines, then a "done" phase, 50 ms apart.
    std::string rules = R"([{"match":"^engines install chromium","stdout":[)" + downloadLines(3, 157286400) + R"(,{"phase":"done"}],"lineDelayMs":50}])";
    // The wait ends when installProgress is an empty object again, which happens only after the
    // listing that follows the install.
    auto run = tool(R"([{"do":"installEngine","args":{"id":"chromium"}},
                        {"do":"waitFor","args":{"field":"installProgress","equals":{},"timeoutMs":30000}}])",
        { "--provider", fakeProvider() }, { scenario(rules), "LUMORA_QC_CALL_LOG=" + log.string() });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto made = calls(log);
    ASSERT_GE(made.size(), 2u);
    // The call log lists commands as they end, so the install comes first and the refreshing
    // listing after it.
    EXPECT_EQ(made[0].command, "engines install chromium --json");
    EXPECT_EQ(made[1].command, "engines list --json --refresh");
    std::vector<JSON> texts;
    for (const JSON& value : run.values("installProgress"))
        texts.push_back(progressOf(value, "chromium"));
    // This text is published before the engine sends any line.
    EXPECT_NE(std::find(texts.begin(), texts.end(), JSON("Connecting to the engine download…")), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), JSON("Installing 50% · 79 of 157 MB")), texts.end());
    ASSERT_GE(texts.size(), 2u);
    // The last value is the cleared map, so "Installed" is the one before it.
    EXPECT_EQ(texts[texts.size() - 2], JSON("Installed")) << "until the listing reports it available";
    EXPECT_EQ(run.last("engines")["engines"].array().empty(), false);
    EXPECT_TRUE(run.last("installErrors").object().empty());
}

TEST_F(SidecarToolTest, AFailedInstallShowsItsLastErrorLine)
{
    // One download line, then two error lines on stderr and exit code 1.
    std::string rules = R"([{"match":"^engines install webkit","stdout":[)" + downloadLines(1, 1e8)
        + R"(],"stderr":["{\"error\":{\"message\":\"first\"}}","{\"error\":{\"message\":\"second\"}}"],"exit":1}])";
    auto run = tool(R"([{"do":"installEngine","args":{"id":"webkit"}},
                        {"do":"waitFor","args":{"field":"installing","equals":[],"timeoutMs":30000}}])",
        { "--provider", fakeProvider(), "--run", "300" }, { scenario(rules) });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    // The error kept is the message of the last stderr error line, "second", not the first.
    EXPECT_TRUE(run.had("installErrors", JSON { { "webkit", "second" } }));
    bool shown = false;
    for (const JSON& value : run.values("installProgress"))
        shown = shown || value["webkit"] == JSON("second");
    EXPECT_TRUE(shown);
}

TEST_F(SidecarToolTest, ACancelRunsBesideTheInstall)
{
    fs::path log = m_root / "calls.log";
    std::string rules = R"([{"match":"^engines install chromium","stdout":[)" + downloadLines(40, 1e8) + R"(],"lineDelayMs":400}])";
    // The cancel is sent only once some percent has been published, so the install has surely
    // started.
    auto run = tool(R"([{"do":"installEngine","args":{"id":"chromium"}},
                        {"do":"waitFor","args":{"field":"installPercent","notEquals":{},"timeoutMs":20000}},
                        {"do":"cancelInstall","args":{"id":"chromium"}},
                        {"do":"waitFor","args":{"field":"installing","equals":[],"timeoutMs":30000}}])",
        { "--provider", fakeProvider(), "--run", "500" }, { scenario(rules), "LUMORA_QC_CALL_LOG=" + log.string() });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto made = calls(log);
    auto cancel = std::find_if(made.begin(), made.end(), [](const Call& call) { return call.command == "engines cancel chromium --json"; });
    auto install = std::find_if(made.begin(), made.end(), [](const Call& call) { return call.command == "engines install chromium --json"; });
    ASSERT_NE(cancel, made.end());
    ASSERT_NE(install, made.end());
    // The cancel's start comes before the install's end, so the cancel did not wait behind it.
    EXPECT_LT(cancel->startMilliseconds, install->endMilliseconds) << "the cancel ran beside the install";
    bool cancelling = false;
    for (const JSON& value : run.values("installProgress"))
        cancelling = cancelling || value["chromium"] == JSON("Cancelling and removing partial download…");
    EXPECT_TRUE(cancelling);
    // The final text is the cancelled text, and a cancel records no error.
    EXPECT_EQ(run.last("installProgress")["chromium"], JSON("Cancelled · no partial engine kept"));
    EXPECT_TRUE(run.last("installErrors").object().empty());
}

TEST_F(SidecarToolTest, AFailedRemovalKeepsItsErrorThroughListings)
{
    // The install ends at once with "done"; the removal exits with code 1 and prints nothing.
    std::string rules = R"([{"match":"^engines install firefox","stdout":[{"phase":"done"}]},{"match":"^engines remove firefox","exit":1}])";
    // Waiting for engineActions to empty and then for refreshingEngines to be false means the
    // listing that follows the removal has finished before the checks.
    auto run = tool(R"([{"do":"installEngine","args":{"id":"firefox"}},
                        {"do":"waitFor","args":{"field":"installProgress","equals":{},"timeoutMs":30000}},
                        {"do":"removeEngine","args":{"id":"firefox"}},
                        {"do":"waitFor","args":{"field":"engineActions","equals":[],"timeoutMs":30000}},
                        {"do":"waitFor","args":{"field":"refreshingEngines","equals":false,"timeoutMs":30000}}])",
        { "--provider", fakeProvider() }, { scenario(rules) });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.had("installProgress", JSON { { "firefox", "Removing…" } }));
    // With no error line from the engine, the generic removal message is kept after the listing.
    EXPECT_EQ(run.last("installErrors"), (JSON { { "firefox", "The engine could not be removed. Please try again." } }));
    JSON listed;
    for (const JSON& entry : run.last("engines")["engines"].array()) {
        if (entry["id"] == JSON("firefox"))
            listed = entry;
    }
    EXPECT_EQ(listed["available"], JSON(true)) << "the listing after the failure still reports it";
}

TEST_F(SidecarToolTest, InstallsTheGuardsRefuseStartNothing)
{
    fs::path log = m_root / "calls.log";
    std::string rules = R"([{"match":"^engines install chromium","stdout":[)" + downloadLines(3, 1e8) + R"(],"lineDelayMs":200}])";
    // The engines field is set so webkit is listed as available but damaged. Then come five
    // requests: the built-in engine, webkit, chromium twice and a removal of chromium while it
    // installs.
    auto run = tool(R"([{"do":"set","args":{"field":"engines","value":{"engines":[{"id":"webkit","available":true,"status":"damaged"}]}}},
                        {"do":"installEngine","args":{"id":"system-webkit"}},
                        {"do":"installEngine","args":{"id":"webkit"}},
                        {"do":"installEngine","args":{"id":"chromium"}},
                        {"do":"installEngine","args":{"id":"chromium"}},
                        {"do":"removeEngine","args":{"id":"chromium"}},
                        {"do":"waitFor","args":{"field":"installing","equals":[],"timeoutMs":30000}}])",
        { "--provider", fakeProvider(), "--run", "300" }, { scenario(rules), "LUMORA_QC_CALL_LOG=" + log.string() });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto made = calls(log);
    // Of those requests only one install reaches the engine, and no removal does.
    EXPECT_EQ(count(made, "engines install"), 1u);
    EXPECT_EQ(count(made, "engines remove"), 0u);
    EXPECT_FALSE(run.had("installProgress", JSON { { "webkit", "Connecting to the engine download…" } }));
}

TEST_F(SidecarToolTest, WhileAnInstallRunsTheApplicationIsBusyAndListsEveryTick)
{
    fs::path log = m_root / "calls.log";
    std::string rules = R"([{"match":"^engines install chromium","stdout":[)" + downloadLines(16, 1e8) + R"(],"lineDelayMs":500}])";
    auto run = tool(R"([{"do":"installEngine","args":{"id":"chromium"}},{"do":"isBusy"},
                        {"do":"waitFor","args":{"field":"installing","equals":[],"timeoutMs":40000}}])",
        { "--services", "--provider", fakeProvider(), "--run", "300" }, { scenario(rules), "LUMORA_QC_CALL_LOG=" + log.string() });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_EQ(run.call("isBusy")["result"], JSON(true));
    // The listings the tick started while the install ran, by when the application started them.
    std::vector<double> starts;
    bool installing = false;
    // Walks the published events in order and tracks whether the installing list is non-empty. It
    // records the time of each listing started while it is.
    for (const JSON& line : run.events("published")) {
        if (line["name"] == JSON("installing"))
            installing = !line["value"].array().empty();
        if (installing && line["name"] == JSON("refreshingEngines") && line["value"] == JSON(true))
            starts.push_back(line["ms"].number());
    }
    ASSERT_GE(starts.size(), 2u) << "an 8-second install is listed on its ticks";
    // Every 2 seconds; a tick that finds the last listing still running starts none, so a gap may
    // be 4 or 6 seconds on a loaded machine, but never off the tick's rhythm.
    for (std::size_t i = 1; i < starts.size(); ++i) {
        double gap = starts[i] - starts[i - 1];
        // A gap is rounded to a whole number of 2000 ms ticks, at least one. A gap of 4150 ms
        // counts as 2 ticks and passes against 4000 ± 300; a gap of 3000 ms rounds to 2 ticks and
        // fails, being 1000 ms off.
        double ticks = std::max(1.0, std::round(gap / 2000));
        EXPECT_NEAR(gap, ticks * 2000, 300) << "listing " << i;
    }
}

TEST_F(SidecarToolTest, AnInstallThatFallsSilentIsEndedByItsLimit)
{
    // One progress line, then the engine stays silent without exiting.
    std::string rules = R"([{"match":"^engines install chromium","stdout":[{"phase":"download","received_mb":1}],"hang":true}])";
    auto run = tool(R"([{"do":"installEngine","args":{"id":"chromium"}},
                        {"do":"waitFor","args":{"field":"installing","equals":[],"timeoutMs":30000}}])",
        { "--provider", fakeProvider(), "--timeout", "install=1500" }, { scenario(rules) });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.had("installErrors", JSON { { "chromium", "The QC engine did not answer within 1.5 seconds." } }));
}

TEST_F(SidecarToolTest, AListingThatCannotStartIsReportedTwice)
{
    // Built as the runner and the listing's end each report a failure: the same text twice.
    auto run = tool(R"([{"do":"refreshEngines","args":{"report":true}},{"do":"refreshEngines","args":{"report":false}}])",
        { "--qc-root", (m_root / "none").string() });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    std::string missing = "Bundled Node runtime or QC engine is missing at " + (m_root / "none").string();
    EXPECT_EQ(run.last("activity"), JSON::array({ JSON(missing), JSON(missing) })) << "the unreported one adds nothing";
    EXPECT_TRUE(run.had("status", JSON("The QC engine could not start")));
    // The listing flag is cleared again after the failed start.
    EXPECT_EQ(run.last("refreshingEngines"), JSON(false));
}

TEST_F(SidecarToolTest, AnObservedEngineListFollowsTheJobFiles)
{
    fs::path log = m_root / "calls.log";
    // The observer is held for 7000 ms.
    auto run = tool(R"([{"do":"addEngineObserver"},{"after":7000,"do":"removeEngineObserver"}])",
        { "--services", "--provider", fakeProvider(), "--run", "4500" }, { "LUMORA_QC_CALL_LOG=" + log.string() });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    // The first tick finds no revision yet and lists; the engine's first probe files, written by
    // that listing after its revision was taken, may call for one more; then the files stay as
    // they are and, unobserved, nothing lists: never one listing per tick (five here).
    std::size_t listings = count(calls(log), "engines list");
    // Between one and two listings, whatever the timing of the first probe files.
    EXPECT_GE(listings, 1u);
    EXPECT_LE(listings, 2u);
}
