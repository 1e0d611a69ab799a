// The page preflight: marker words of texts and pages, the redirect policy, and fetches of pages
// served on loopback by tests/www/server.py.

#include "providers/preflight/NativePagePreflight.h"
#include "tests/providers/ClosedPort.h"
#include "tests/support/FixtureServer.h"

#include "core/base/FileError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <atomic>
#include <chrono>

namespace lumora::test {
namespace {

std::string addressOf(const FixtureServer& server, const std::string& path)
{
    return server.baseURL() + path;
}

// The paths the server has answered, in order.
std::vector<std::string> servedPaths(const FixtureServer& server)
{
    std::vector<std::string> paths;
    for (const JSON& request : server.requests())
        paths.push_back(request["path"].string());
    return paths;
}

namespace Preflight = NativePagePreflight;
using Words = std::set<std::string>;

TEST(MarkerWords, AreLowercasedLongEnoughAndNotIgnored)
{
    struct Case {
        std::string text;
        Words words;
    } cases[] = {
        { "Alpha alpha ALPHA", { "alpha" } },
        { "abc abcd", { "abcd" } },
        // The ignored words never appear.
        { "Safari could not open the page because the server cannot connect; http https localhost", {} },
        // Everything but letters, marks and digits separates words: "_", "-", symbols, arrows.
        { "snake_case-words,(ruler)!marker naïve→résumé", { "snake", "case", "words", "ruler", "marker", "naïve", "résumé" } },
        { "2024 12ab", { "2024", "12ab" } },
        // Lowercased for the whole word, as the root locale does it (final sigma included).
        { "ÅNGSTRÖM Straße ΣΊΣΥΦΟΣ", { "ångström", "straße", "σίσυφος" } },
        // Length counts what a reader sees as characters: four with a combining accent, three
        // letters with three accents. Words are kept composed.
        { "cafe\u0301 e\u0301e\u0301e\u0301", { "caf\u00e9" } },
        // One word however its accents are written.
        { "\u00e9cole e\u0301cole \u00c9COLE E\u0301COLE", { "\u00e9cole" } },
        { "\u1e69abc s\u0323\u0307abc s\u0307\u0323abc", { "\u1e69abc" } },
        // Bytes that are no UTF-8 separate words too.
        { "abcd\xff" "efgh", { "abcd", "efgh" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Preflight::markerWords(c.text), c.words) << c.text;
    EXPECT_EQ(Preflight::ignoredWords().size(), 19u);
}

TEST(MarkerWords, OfAPageAreWhatAReaderSees)
{
    struct Case {
        const char* name;
        std::string html;
        Words words;
    } cases[] = {
        { "ruler page",
            "<head><title>Hidden Title</title></head><body><h1>Ruler marker</h1><script>secret words here</script>"
            "<p>Alpha beta GAMMA &amp; delta 123 abc</p></body>",
            { "alpha", "beta", "delta", "gamma", "marker", "ruler" } },
        { "elements in any case, across lines", "<SCRIPT type=\"x\">\nhidden\nwords\n</script >visible text", { "visible", "text" } },
        // The closing tag must name the element that was opened.
        { "closing tag names the element", "<style>first</script>styled words</style>after", { "after" } },
        // "<header>" opens a head element that is never closed: it stays, the script goes.
        { "unclosed element", "<header>banner</header><script>hidden</script><p>words</p><head>", { "banner", "words" } },
        { "attributes", "<img alt=\"attribute words\" title='titled words'><p>shown</p>", { "shown" } },
        { "entities are dropped", "Tom&amp;Jerry &hellip;more&#8230;text", { "jerry", "more", "text" } },
        // A NUL character in the page does not end it.
        { "NUL inside", std::string("first words\0second part", 23), { "first", "words", "second", "part" } },
        { "invalid UTF-8", "<p>caf\xe9 latin words</p>", { "latin", "words" } },
        { "a word in both forms", "<p>\u00e9cole</p><p>e\u0301cole</p>", { "\u00e9cole" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Preflight::visibleMarkerWords(c.html), c.words) << c.name;

    auto hidden = readFileBytes(std::string(LUMORA_SOURCE_DIR) + "/tests/www/preflight/hidden-words.html");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(Preflight::visibleMarkerWords(*hidden), Words {});
}

TEST(MarkerWords, ManyElementsAreRemovedInOnePass)
{
    // Twenty thousand script elements between the words, and as many header elements (which
    // open a head element that never closes): each script is removed, the words between them
    // stay, and no header makes the rest of the page be searched again.
    std::string html;
    for (int i = 0; i < 20000; ++i)
        html += "<script>var hiddenvalue = 1;</script><header>shown</header>";
    html += "<p>closing words</p>";
    EXPECT_EQ(Preflight::visibleMarkerWords(html), (Words { "shown", "closing", "words" }));
}

TEST(PreflightUTF8, WellFormedSequencesOnly)
{
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        { "", true },
        { std::string("a\0b", 3), true },
        { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true }, // é € 😀
        { "\xe9", false },                            // Latin-1 é
        { "\xc0\xaf", false },                        // overlong "/"
        { "\xe0\x80\xaf", false },                    // overlong, three bytes
        { "\xed\xa0\x80", false },                    // a surrogate
        { "\xf4\x90\x80\x80", false },                // past U+10FFFF
        { "\xe2\x82", false },                        // cut short
        { "\x80", false },                            // a continuation alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(Preflight::isUTF8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(PreflightRedirects, FollowedOnlyToHTTPWithoutUserAndToLoopbackInTestRuns)
{
    struct Case {
        const char* location;
        bool outsideTests;
        bool inTests;
    } cases[] = {
        { "https://example.org/page", true, false },
        { "http://127.0.0.1:8/x", true, true },
        { "http://[::1]:8/x", true, true },
        { "http://LocalHost/", true, true },
        { "http://127.0.0.2:8/", true, false },
        { "ftp://127.0.0.1/file", false, false },
        { "file:///etc/passwd", false, false },
        { "http://user:secret@127.0.0.1/", false, false },
        { "http://user@example.org/", false, false },
        { "not a url", false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Preflight::followsRedirect(c.location, false), c.outsideTests) << c.location;
        EXPECT_EQ(Preflight::followsRedirect(c.location, true), c.inTests) << c.location;
    }
}

TEST(PreflightErrors, LoadingErrorsHaveTheirCodes)
{
    struct Case {
        GQuark domain;
        int code;
        const char* expected;
    } cases[] = {
        { G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "dns_failed" },
        { G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, "dns_failed" },
        { G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "connection_refused" },
        { G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "navigation_timeout" },
        { G_IO_ERROR, G_IO_ERROR_CANCELLED, "provider_failed" },
        { G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, "provider_failed" },
        { G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, "provider_failed" },
    };
    for (const Case& c : cases) {
        GError* error = g_error_new_literal(c.domain, c.code, "test");
        EXPECT_EQ(Preflight::errorCode(error), c.expected) << g_quark_to_string(c.domain) << " " << c.code;
        g_error_free(error);
    }
}

class PreflightFetch : public testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new FixtureServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_server->running()); }

    static Preflight::FetchOptions inTests()
    {
        Preflight::FetchOptions options;
        options.testRun = true;
        options.cancelled = [] { return false; };
        return options;
    }

    static FixtureServer* s_server;
};

FixtureServer* PreflightFetch::s_server = nullptr;

TEST_F(PreflightFetch, JudgesStatusBodyAndWords)
{
    std::string notUTF8(Preflight::notUTF8Message);
    std::string noMarker(Preflight::noMarkerMessage);
    struct Case {
        std::string path;
        int status;         // 0: a failure is expected
        Words words;
        std::string code;
        std::string message;
    } cases[] = {
        { "/preflight/ruler.html", 200, { "alpha", "beta", "delta", "gamma", "marker", "ruler" }, "", "" },
        { "/answer/399", 399, { "answer", "orchid", "pepper", "quartz", "status", "words" }, "", "" },
        { "/answer/404", 0, {}, "http_404", "Safari preflight returned HTTP 404" },
        { "/answer/500", 0, {}, "http_500", "Safari preflight returned HTTP 500" },
        { "/utf8/8388608", 200, { "amber", "basil", "cedar", "marker", "sized", "words" }, "", "" },
        { "/utf8/8388609", 0, {}, "provider_failed", notUTF8 },
        { "/utf8/0", 0, {}, "provider_failed", notUTF8 },
        { "/latin1", 0, {}, "provider_failed", notUTF8 },
        { "/endless", 0, {}, "provider_failed", notUTF8 },
        { "/preflight/hidden-words.html", 0, {}, "provider_failed", noMarker },
    };
    for (const Case& c : cases) {
        auto page = Preflight::fetch(addressOf(*s_server, c.path), inTests());
        if (c.status) {
            ASSERT_TRUE(page) << c.path << ": " << page.error().message;
            EXPECT_EQ(page->status, c.status) << c.path;
            EXPECT_EQ(page->words, c.words) << c.path;
        } else {
            ASSERT_FALSE(page) << c.path;
            EXPECT_EQ(page.error().code, c.code) << c.path;
            EXPECT_EQ(page.error().message, c.message) << c.path;
            EXPECT_FALSE(page.error().isTimeout) << c.path;
        }
    }
}

TEST_F(PreflightFetch, LoadingFailuresNameTheirCause)
{
    auto refused = Preflight::fetch("http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/", inTests());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "connection_refused");
    EXPECT_THAT(refused.error().message, testing::StartsWith("Safari preflight: "));
    EXPECT_FALSE(refused.error().isTimeout);

    for (const char* url : { "ftp://127.0.0.1/file", "not a url", "http:///path" }) {
        auto unsupported = Preflight::fetch(url, inTests());
        ASSERT_FALSE(unsupported) << url;
        EXPECT_EQ(unsupported.error().code, "provider_failed") << url;
        EXPECT_THAT(unsupported.error().message, testing::StartsWith("Safari preflight: ")) << url;
    }
}

TEST_F(PreflightFetch, RedirectsAreFollowedByHandUnderThePolicy)
{
    FixtureServer other("127.0.0.2");
    ASSERT_TRUE(other.running());
    std::string elsewhere = addressOf(other, "/preflight/ruler.html");
    Words ruler { "alpha", "beta", "delta", "gamma", "marker", "ruler" };
    Words notice { "notice", "redirect", "walnut", "yarrow", "zephyr" };

    // In a test run the other loopback address is not followed: the 302 answer itself is the
    // page, and the other server never hears of it.
    auto kept = Preflight::fetch(addressOf(*s_server, "/redirect/302?to=" + elsewhere), inTests());
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(kept->status, 302);
    EXPECT_EQ(kept->words, notice);
    EXPECT_TRUE(servedPaths(other).empty());

    Preflight::FetchOptions outside = inTests();
    outside.testRun = false;
    auto followed = Preflight::fetch(addressOf(*s_server, "/redirect/302?to=" + elsewhere), outside);
    ASSERT_TRUE(followed) << followed.error().message;
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->words, ruler);
    EXPECT_EQ(servedPaths(other), (std::vector<std::string> { "/preflight/ruler.html" }));

    // Relative locations are resolved against the answering address; every redirect status.
    for (const char* status : { "301", "303", "307", "308" }) {
        auto relative = Preflight::fetch(addressOf(*s_server, std::string("/redirect/") + status + "?to=/preflight/ruler.html"), inTests());
        ASSERT_TRUE(relative) << status << ": " << relative.error().message;
        EXPECT_EQ(relative->status, 200) << status;
    }
    // Never to another scheme or to an address with a user part, test run or not.
    for (const char* to : { "ftp://127.0.0.1/file", "http://user:pw@127.0.0.1/" }) {
        auto refused = Preflight::fetch(addressOf(*s_server, std::string("/redirect/302?to=") + to), outside);
        ASSERT_TRUE(refused) << to;
        EXPECT_EQ(refused->status, 302) << to;
    }

    // A page that redirects to itself is given up after twenty redirects.
    std::size_t before = servedPaths(*s_server).size();
    auto loop = Preflight::fetch(addressOf(*s_server, "/redirect/302"), inTests());
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().message, "Safari preflight: too many redirects");
    EXPECT_EQ(loop.error().code, "provider_failed");
    EXPECT_EQ(servedPaths(*s_server).size() - before, 21u);
}

TEST_F(PreflightFetch, CancellationAndDeadlinesEndTheWait)
{
    using Clock = std::chrono::steady_clock;
    std::string slow = addressOf(*s_server, "/slow/10000/page");

    // Cancellation is noticed between slices, without waiting for the network.
    Preflight::FetchOptions cancelling = inTests();
    auto start = Clock::now();
    cancelling.cancelled = [start] { return Clock::now() - start > std::chrono::milliseconds(150); };
    auto quit = Preflight::fetch(slow, cancelling);
    ASSERT_FALSE(quit);
    EXPECT_EQ(quit.error().code, "app_quit");
    EXPECT_EQ(quit.error().message, "Lumora quit before the run finished");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));

    Preflight::FetchOptions resource = inTests();
    resource.resourceTimeout = 0.3;
    auto late = Preflight::fetch(slow, resource);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().code, "navigation_timeout");
    EXPECT_EQ(late.error().message, "Safari preflight: the page did not finish loading within 0.3 seconds");
    EXPECT_FALSE(late.error().isTimeout);

    Preflight::FetchOptions wait = inTests();
    wait.waitTimeout = 0.2;
    auto waited = Preflight::fetch(slow, wait);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().code, "navigation_timeout");
    EXPECT_EQ(waited.error().message, "Safari preflight timed out");

    // A fetch that has ended leaves the calling thread's main context as it was.
    EXPECT_EQ(g_main_context_get_thread_default(), nullptr);
}

}
}
