// lumora-simulator-tool's preflight and verification commands, run as a child process against
// pages served on loopback and painted screens.

#include "tests/providers/ClosedPort.h"
#include "tests/providers/ScreenFixtures.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include "core/base/AtomicFile.h"

#include <gmock/gmock.h>

#include <chrono>

namespace lumora::test {
namespace {

// baseURL() gives the scheme, host and port, so `path` must start with '/'.
std::string addressOf(const FixtureServer& server, const std::string& path)
{
    return server.baseURL() + path;
}

// The paths the server has answered, in order.
std::vector<std::string> servedPaths(const FixtureServer& server)
{
    // Reads the "path" of each request the server has recorded. An empty list means the server was
    // never reached.
    std::vector<std::string> paths;
    for (const JSON& request : server.requests())
        paths.push_back(request["path"].string());
    return paths;
}

// One FixtureServer serves every test in the suite, while each test gets its own TemporaryFolder
// for painted screens.
class SimulatorVerifyCommands : public testing::Test {
protected:
    // The server is created once before the first test and deleted after the last, so tests share
    // its state and its request log.
    static void SetUpTestSuite() { s_server = new FixtureServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    // Stops a test early when the shared server did not start, rather than letting every fetch
    // fail on its own.
    void SetUp() override { ASSERT_TRUE(s_server->running()); }

    std::string painted(const std::string& name, const JSON& description)
    {
        std::filesystem::path path = m_folder.path() / name;
        EXPECT_TRUE(writeFileAtomically(path, encode(paint(description).surface.get()), 0644));
        return path.string();
    }
    static ProcessResult tool(const std::vector<std::string>& args)
    {
        return runProcess(binaryPath("lumora-simulator-tool"), args);
    }
    // The error record of a refused page or screenshot.
    static JSON error(const ProcessResult& result)
    {
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        auto json = JSON::decode(result.out);
        EXPECT_TRUE(json) << result.out;
        return json ? (*json)["error"] : JSON();
    }

    static FixtureServer* s_server;
    TemporaryFolder m_folder;
};

FixtureServer* SimulatorVerifyCommands::s_server = nullptr;

// The painter's error screen, at an address that differs from the ruler page's. It serves as the
// Safari error-page reference for verify-page, is-reference and pixels-match.
JSON errorScreen()
{
    return rulerPage().with("screen", "error").with("url", "http://127.0.0.1:9/");
}

TEST_F(SimulatorVerifyCommands, PreflightPrintsTheStatusAndTheSortedWordsOrTheError)
{
    // Prints the HTTP status and the page's words in lowercase, sorted alphabetically, as one JSON
    // line.
    ProcessResult ruler = tool({ "preflight", addressOf(*s_server, "/preflight/ruler.html") });
    EXPECT_EQ(ruler.exitCode, 0) << ruler.err;
    EXPECT_EQ(ruler.out, "{\"status\":200,\"words\":[\"alpha\",\"beta\",\"delta\",\"gamma\",\"marker\",\"ruler\"]}\n");

    JSON missing = error(tool({ "preflight", addressOf(*s_server, "/answer/404") }));
    EXPECT_EQ(missing, (JSON { { "code", "http_404" }, { "isTimeout", false }, { "message", "Safari preflight returned HTTP 404" } }));

    // An unused loopback port gives a connection_refused code. Only the message prefix is fixed.
    JSON refused = error(tool({ "preflight", "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/" }));
    EXPECT_EQ(refused["code"].string(), "connection_refused");
    EXPECT_THAT(refused["message"].string(), testing::StartsWith("Safari preflight: "));

    EXPECT_EQ(tool({ "preflight" }).exitCode, 64);
}

TEST_F(SimulatorVerifyCommands, RedirectsLeaveLoopbackOnlyOutsideTestRuns)
{
    FixtureServer other("127.0.0.2");
    ASSERT_TRUE(other.running());
    std::string url = addressOf(*s_server, "/redirect/302?to=" + addressOf(other, "/preflight/ruler.html"));

    ProcessResult kept = tool({ "preflight", url });
    EXPECT_EQ(kept.out, "{\"status\":302,\"words\":[\"notice\",\"redirect\",\"walnut\",\"yarrow\",\"zephyr\"]}\n") << kept.err;
    EXPECT_TRUE(servedPaths(other).empty());

    // /usr/bin/env -u removes LUMORA_TEST_RUN for the child. The redirect is then followed to the
    // other loopback host, and that host records exactly one request.
    ProcessResult followed = runProcess("/usr/bin/env", { "-u", "LUMORA_TEST_RUN", binaryPath("lumora-simulator-tool"), "preflight", url });
    EXPECT_EQ(followed.out, "{\"status\":200,\"words\":[\"alpha\",\"beta\",\"delta\",\"gamma\",\"marker\",\"ruler\"]}\n") << followed.err;
    EXPECT_EQ(servedPaths(other), (std::vector<std::string> { "/preflight/ruler.html" }));
}

TEST_F(SimulatorVerifyCommands, AnEndlessBodyIsRefusedSoonWithLittleMemory)
{
    auto start = std::chrono::steady_clock::now();
    // --stats makes the tool write a JSON object with peakResidentKiB to standard error, alongside
    // the refusal on standard output.
    ProcessResult endless = tool({ "preflight", addressOf(*s_server, "/endless"), "--stats" });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(error(endless)["message"].string(), "Safari preflight needs a UTF-8 page under 8 MiB for positive pixel verification");
    auto stats = JSON::decode(endless.err);
    ASSERT_TRUE(stats) << endless.err;
    EXPECT_GT((*stats)["peakResidentKiB"].number(), 0);
    // 64 × 1024 KiB is 64 MiB. The endless body must be cut off long before it is held in memory.
    EXPECT_LT((*stats)["peakResidentKiB"].number(), 64 * 1024);
}

TEST_F(SimulatorVerifyCommands, VerifyPrintsTheEvidenceOrTheRejection)
{
    std::string page = painted("page.png", rulerPage());
    ProcessResult verified = tool({ "verify", page, "--url", "http://127.0.0.1:8/ruler.html" });
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_EQ(verified.out,
        "{\"host\":\"127.0.0.1\",\"note\":\"Native address pixels verified: nonempty page, frontmost compact Safari toolbar, and "
        "address-pill host 127.0.0.1. OCR verifies the displayed host only; final URL, DOM and navigation completion remain "
        "unavailable.\"}\n");

    // A black screen fails with the generic provider_failed code; only the message tells the
    // cause.
    JSON black = error(tool({ "verify", painted("black.png", rulerPage().with("screen", "black")), "--url", "http://127.0.0.1:8/" }));
    EXPECT_EQ(black["message"].string(), "Native Safari verification failed: screen content is empty or uniform (including black screens)");
    EXPECT_EQ(black["code"].string(), "provider_failed");

    // The painted page is 1206 × 2622, so a hint that asks for a 874 × 402 screen is refused.
    JSON shape = error(tool({ "verify", page, "--url", "http://127.0.0.1:8/", "--hint", R"({"tablet":false,"screen":{"width":874,"height":402}})" }));
    EXPECT_EQ(shape["message"].string(), "Native Safari verification failed: native screen dimensions do not match the requested device/orientation");

    // Each of these is wrong use with status 64: no --url, a --hint that is a JSON array, and a
    // hint screen with only a width.
    for (std::vector<std::string> usage : {
             std::vector<std::string> { "verify", page },
             { "verify", page, "--url", "http://127.0.0.1:8/", "--hint", "[]" },
             { "verify", page, "--url", "http://127.0.0.1:8/", "--hint", R"({"screen":{"width":402}})" },
         })
        EXPECT_EQ(tool(usage).exitCode, 64) << usage.back();
}

TEST_F(SimulatorVerifyCommands, VerifyPageFetchesTheWordsThenReadsThePage)
{
    // "shown" repeats the fetched words in mixed case. "two" keeps only the first line, so just
    // part of the words appear.
    std::string reference = painted("error.png", errorScreen());
    std::string url = addressOf(*s_server, "/preflight/ruler.html");
    std::string shown = painted("shown.png", rulerPage().with("lines", JSON::Array { "Ruler marker", "Alpha beta GAMMA delta" }));
    std::string two = painted("two.png", rulerPage().with("lines", JSON::Array { "Ruler marker", "Other lines without shared content" }));

    // verify-page first fetches --url for its words, then looks for them on the screen and
    // compares the screen with --reference.
    ProcessResult passed = tool({ "verify-page", shown, "--url", url, "--reference", reference });
    EXPECT_EQ(passed.exitCode, 0) << passed.out << passed.err;
    EXPECT_EQ(passed.out, "{\"status\":200,\"verified\":true,\"words\":[\"alpha\",\"beta\",\"delta\",\"gamma\",\"marker\",\"ruler\"]}\n");

    EXPECT_EQ(error(tool({ "verify-page", two, "--url", url, "--reference", reference }))["message"].string(),
        "Native Safari verification failed: requested HTTP response markers are not visible in the page (2/3 words matched)");
    // A screen identical to the reference is refused even though the fetch succeeded.
    EXPECT_EQ(error(tool({ "verify-page", reference, "--url", url, "--reference", reference }))["message"].string(),
        "Native Safari verification failed: page pixels match this runtime's Safari error-page reference");
    // A page that cannot be fetched ends the check before any screen is read.
    EXPECT_EQ(error(tool({ "verify-page", shown, "--url", addressOf(*s_server, "/answer/500"), "--reference", reference }))["code"].string(), "http_500");
}

TEST_F(SimulatorVerifyCommands, ReferenceAndPixelCommands)
{
    std::string reference = painted("error.png", errorScreen());
    // is-reference answers true for the error screen and false for the tutorial screen painted
    // from the same description.
    ProcessResult yes = tool({ "is-reference", reference });
    EXPECT_EQ(yes.out, "{\"reference\":true}\n") << yes.err;
    ProcessResult no = tool({ "is-reference", painted("tutorial.png", errorScreen().with("screen", "tutorial")) });
    EXPECT_EQ(no.out, "{\"reference\":false}\n") << no.err;

    std::string again = painted("again.png", errorScreen());
    // Two paintings of the same description match pixel for pixel, and the ruler page does not
    // match the error screen.
    ProcessResult same = tool({ "pixels-match", reference, again });
    EXPECT_EQ(same.out, "{\"match\":true}\n") << same.err;
    ProcessResult other = tool({ "pixels-match", reference, painted("page.png", rulerPage()) });
    EXPECT_EQ(other.out, "{\"match\":false}\n") << other.err;
    EXPECT_EQ(tool({ "pixels-match", reference }).exitCode, 64);
}

}
}
