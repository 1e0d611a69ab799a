// The pure pieces of reading engine commands: lines, progress texts, the error tail with the
// token masked, the timeout line, the child environment and the table of time limits.
#include "app/sidecar/ChildEnvironment.h"
#include "app/sidecar/CommandTimeouts.h"
#include "app/sidecar/EngineOutput.h"
#include "app/sidecar/LineAccumulator.h"
#include "core/base/Characters.h"
#include "core/base/JSON.h"

#include <gtest/gtest.h>

using namespace lumora;

// Each case feeds its chunks in order to a fresh accumulator and joins the lines that every append
// returns. Across the cases, only '\n' ends a line, so a '\r' before it is kept. A bad byte
// becomes the replacement character. A two-byte character cut between chunks is held back and
// joined rather than replaced. Text with no newline stays pending.
TEST(LineAccumulator, SplitsChunksIntoLines)
{
    // what labels a failing case; lines are all complete lines from every chunk together; pending
    // is what remains unterminated after the last chunk.
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        std::string pending;
    };
    const Case cases[] = {
        { "a, empty line, unfinished b", { "a\n\nb" }, { "a", "" }, "b" },
        { "a line in two pieces", { "ab", "c\n" }, { "abc" }, "" },
        { "carriage return stays", { "x\r\n" }, { "x\r" }, "" },
        { "bad UTF-8 replaced", { "\xFFok\n" }, { "\xEF\xBF\xBDok" }, "" },
        { "a character split between chunks", { "\xC3", "\xA9\n" }, { "\xC3\xA9" }, "" },
        { "nothing", { "" }, {}, "" },
    };
    for (const Case& c : cases) {
        LineAccumulator lines;
        std::vector<std::string> all;
        for (const std::string& chunk : c.chunks) {
            // append returns only the lines that this chunk completed, so they are gathered across
            // chunks before comparing.
            auto some = lines.append(chunk);
            all.insert(all.end(), some.begin(), some.end());
        }
        EXPECT_EQ(all, c.lines) << c.what;
        EXPECT_EQ(lines.pending(), c.pending) << c.what;
    }
    // finish hands back the unterminated tail once; the second call gives nullopt, so the tail is
    // not returned twice.
    LineAccumulator last;
    last.append("tail");
    EXPECT_EQ(last.finish(), std::optional<std::string>("tail"));
    EXPECT_EQ(last.finish(), std::nullopt);
}

// Only a line that begins exactly with "QC " gives text: a missing space, a leading space or a
// JSON error line gives nullopt. The text is the first colon-separated piece that is not empty, so
// "QC :x" gives "x", "QC a:b:c" gives "a" and "QC ::" gives an empty string.
TEST(EngineOutput, StatusTextOfQCLines)
{
    struct Case {
        const char* line;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        { "QC checking: x", "checking" },
        { "QC :x", "x" },
        { "QC ", "" },
        { "QC ::", "" },
        { "QC a:b:c", "a" },
        { "QC iphone--safari: rendering", "iphone--safari" },
        { "QCx", std::nullopt },
        { "QC", std::nullopt },
        { " QC x", std::nullopt },
        { "{\"error\":{}}", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineOutput::statusText(c.line), c.text) << c.line;
}

TEST(EngineOutput, TheTokenNeverReachesTheTail)
{
    // 64 characters of 'f', so any 'f' found in a tail can only be a leftover of the token.
    const std::string token(64, 'f');
    EXPECT_EQ(EngineOutput::maskToken("a " + token + " b " + token, token), "a [token] b [token]");
    // An empty token masks nothing, and the text comes back unchanged.
    EXPECT_EQ(EngineOutput::maskToken("nothing", ""), "nothing");
    // The token sits across where the tail of the raw text would start: masked first, so no
    // part of it is left.
    std::string text = "x" + token + std::string(1995, 'y');
    // The text has 1 + 64 + 1995 = 2060 characters. A raw 2000-character tail would start at index
    // 60 and keep the token's last 5 'f's. Masked first, the text is "x[token]" plus 1995 'y'
    // (2003 characters), and its tail starts inside "[token]", which has no 'f'.
    std::string tail = EngineOutput::errorTail(text, token);
    EXPECT_EQ(tail.find('f'), std::string::npos) << tail.substr(0, 20);
    EXPECT_EQ(characterCount(tail), 2000u);
    // Text under the limit comes back whole, only masked.
    EXPECT_EQ(EngineOutput::errorTail("short " + token, token), "short [token]");
    EXPECT_EQ(characterCount(EngineOutput::errorTail(std::string(5000, 'e'), token)), 2000u);
}

TEST(EngineOutput, TimeoutLineIsAnErrorLine)
{
    // timeoutLine returns the JSON text of an error line, and dereferencing the decode result
    // needs it to parse.
    JSON line = *JSON::decode(EngineOutput::timeoutLine(60000));
    EXPECT_EQ(line["error"]["code"].string(), "timeout");
    EXPECT_EQ(line["error"]["message"].string(), "The QC engine did not answer within 60 seconds.");
    // Whole seconds are written without a fraction and are singular only for exactly 1. 1500 ms
    // gives "1.5 seconds".
    EXPECT_EQ(EngineOutput::timeoutMessage(1000), "The QC engine did not answer within 1 second.");
    EXPECT_EQ(EngineOutput::timeoutMessage(1500), "The QC engine did not answer within 1.5 seconds.");
    // errorLineMessage reads the message back out of the line that timeoutLine builds.
    EXPECT_EQ(EngineOutput::errorLineMessage(EngineOutput::timeoutLine(2000)), "The QC engine did not answer within 2 seconds.");
    // withLastLine adds a newline only when the text is not empty and does not already end with
    // one, so lines never double up.
    EXPECT_EQ(EngineOutput::withLastLine("", "L"), "L");
    EXPECT_EQ(EngineOutput::withLastLine("a", "L"), "a\nL");
    EXPECT_EQ(EngineOutput::withLastLine("a\n", "L"), "a\nL");
    // An empty message or text that is not JSON both give nullopt, so neither counts as an error
    // message.
    EXPECT_EQ(EngineOutput::errorLineMessage("{\"error\":{\"message\":\"\"}}"), std::nullopt);
    EXPECT_EQ(EngineOutput::errorLineMessage("not json"), std::nullopt);
}

TEST(ChildEnvironment, AddsTheApplicationsVariables)
{
    ProcessEnvironment own { { "PATH", "/bin" }, { "LUMORA_TEST_RUN", "0" } };
    // With the test flag set, LUMORA_TEST_RUN becomes "1" even though the own environment has "0".
    // PLAYWRIGHT_BROWSERS_PATH, absent here, is derived as the data directory plus "/browsers".
    auto test = childEnvironment(own, true, "/data", 4242);
    EXPECT_EQ(test["PATH"], "/bin");
    EXPECT_EQ(test["LUMORA_TEST_RUN"], "1");
    EXPECT_EQ(test["LUMORA_DATA_DIR"], "/data");
    EXPECT_EQ(test["LUMORA_PARENT_PID"], "4242");
    EXPECT_EQ(test["PLAYWRIGHT_BROWSERS_PATH"], "/data/browsers");

    // Without the test flag, LUMORA_TEST_RUN is not added, and a browsers path the application
    // already has is not replaced by the derived one.
    auto user = childEnvironment({ { "PLAYWRIGHT_BROWSERS_PATH", "/mine" } }, false, "/data", 1);
    EXPECT_FALSE(user.contains("LUMORA_TEST_RUN"));
    EXPECT_EQ(user["PLAYWRIGHT_BROWSERS_PATH"], "/mine") << "kept as the application has it";

    // mergedEnvironment lets the second map win on a shared key and adds keys that the first
    // lacks.
    auto merged = mergedEnvironment(test, { { "LUMORA_DATA_DIR", "/other" }, { "LUMORA_QC_LAUNCHER", "/q" } });
    EXPECT_EQ(merged["LUMORA_DATA_DIR"], "/other") << "the caller's variables win";
    EXPECT_EQ(merged["LUMORA_QC_LAUNCHER"], "/q");
}

// kindOf takes the verb after "engines" as the kind, the first word for run, projects and presets,
// and "mcp" only for its install and uninstall forms. Any other form, a bare "engines" or no
// arguments gives an empty kind, and limitFor gives no limit. Here install has 300000 ms, run has
// 600000 ms and every other listed kind has 60000 ms.
TEST(CommandTimeouts, OneTableByKindOfCommand)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string kind;
        std::optional<double> milliseconds;
    };
    const Case cases[] = {
        { { "engines", "list", "--json", "--refresh" }, "list", 60000 },
        { { "engines", "install", "chromium", "--json" }, "install", 300000 },
        { { "engines", "cancel", "chromium", "--json" }, "cancel", 60000 },
        { { "engines", "remove", "chromium", "--json" }, "remove", 60000 },
        { { "run", "http://127.0.0.1/", "--json" }, "run", 600000 },
        { { "projects", "list", "--json" }, "projects", 60000 },
        { { "presets", "list", "--json" }, "presets", 60000 },
        { { "mcp", "install", "--client", "claude" }, "mcp", 60000 },
        { { "mcp", "uninstall", "--client", "codex" }, "mcp", 60000 },
        { { "mcp", "--http", "--port", "0" }, "", std::nullopt },
        { { "engines" }, "", std::nullopt },
        { {}, "", std::nullopt },
    };
    CommandTimeouts timeouts;
    for (const Case& c : cases) {
        EXPECT_EQ(CommandTimeouts::kindOf(c.arguments), c.kind);
        auto limit = timeouts.limitFor(c.arguments);
        EXPECT_EQ(limit ? std::optional<double>(limit->milliseconds) : std::nullopt, c.milliseconds) << c.kind;
    }
    // Only install's limit is marked to restart on output; run's is not.
    EXPECT_TRUE(timeouts.limit("install")->restartsOnOutput);
    EXPECT_FALSE(timeouts.limit("run")->restartsOnOutput);
    // "announce" has a limit in the table although no argument list here maps to it.
    EXPECT_EQ(timeouts.limit("announce")->milliseconds, 30000);

    // An override is "kind=milliseconds" and replaces that kind's limit.
    EXPECT_TRUE(timeouts.override("list=1000"));
    EXPECT_EQ(timeouts.limit("list")->milliseconds, 1000);
    // Rejected: no '=', an empty value, zero, a negative number, a unit suffix, and a kind the
    // table does not have.
    for (const char* bad : { "list", "list=", "list=0", "list=-5", "list=1s", "walk=100" })
        EXPECT_FALSE(timeouts.override(bad)) << bad;
}
