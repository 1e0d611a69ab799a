// The connection texts, the display lines of engine output and the messages of failed engine
// commands.

#include "app/sidecar/agents/AgentConnectionConfig.h"
#include "app/sidecar/agents/AgentInstaller.h"
#include "app/sidecar/agents/AgentText.h"
#include "app/sidecar/agents/EngineErrors.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

using Lines = std::vector<std::string>;

}

// Claude Code gets a single-quoted shell command, where $ and backslashes stay literal and an
// apostrophe becomes '"'"'. Codex gets TOML whose quotes and backslashes are escaped while é stays
// as it is. Any other name gets a JSON document with sorted keys.
TEST(ConnectionTexts, SnippetsByClientName)
{
    const std::string apostrophe = "/x/Team's qc/lumora-qc";
    struct Case {
        std::string client;
        std::string launcher;
        std::string snippet;
    };
    const Case cases[] = {
        { "Claude Code", apostrophe, "claude mcp add lumora -- '/x/Team'\"'\"'s qc/lumora-qc' mcp" },
        { "Claude Code", "/a b/$c\\d/lumora-qc", "claude mcp add lumora -- '/a b/$c\\d/lumora-qc' mcp" },
        { "Codex", "/o/q", "[mcp_servers.lumora]\ncommand = \"/o/q\"\nargs = [\"mcp\"]\ntool_timeout_sec = 900\n" },
        { "Codex", "/o/\"q\\é", "[mcp_servers.lumora]\ncommand = \"/o/\\\"q\\\\é\"\nargs = [\"mcp\"]\ntool_timeout_sec = 900\n" },
        { "Cursor", "/o/\"q",
            "{\n  \"mcpServers\" : {\n    \"lumora\" : {\n      \"args\" : [\n        \"mcp\"\n      ],\n"
            "      \"command\" : \"/o/\\\"q\"\n    }\n  }\n}" },
        // Names are compared exactly: anything else takes the mcpServers document.
        { "claude code", "/q", "{\n  \"mcpServers\" : {\n    \"lumora\" : {\n      \"args\" : [\n        \"mcp\"\n      ],\n"
                                "      \"command\" : \"/q\"\n    }\n  }\n}" },
    };
    // On failure the client and launcher are printed, so the failing case can be told.
    for (const Case& c : cases)
        EXPECT_EQ(connectionSnippet(c.client, c.launcher), c.snippet) << c.client << " " << c.launcher;
}

// The launcher is quoted as in the Claude snippet, and --skill is added for every client id except
// "cursor".
TEST(ConnectionTexts, InstallCommandsAskForTheSkillExceptForCursor)
{
    const std::string launcher = "/x/Team's qc/lumora-qc";
    const std::string quoted = "'/x/Team'\"'\"'s qc/lumora-qc'";
    EXPECT_EQ(installCommand("cursor", launcher), quoted + " mcp install --client cursor");
    EXPECT_EQ(installCommand("codex", launcher), quoted + " mcp install --client codex --skill");
    EXPECT_EQ(installCommand("claude", "/q"), "'/q' mcp install --client claude --skill");
    EXPECT_EQ(installCommand("other", "/q"), "'/q' mcp install --client other --skill");
}

// Every kind of line break splits, including \r alone, \v, \f and the three multi-byte sequences
// of the third case; lines are trimmed, and blank ones, such as those holding only no-break or
// ideographic spaces, are dropped.
TEST(EngineOutputLines, SplitAtEveryLineBreakTrimmedWithoutBlanks)
{
    struct Case {
        std::string text;
        Lines lines;
    };
    const Case cases[] = {
        { " a \n\n\tb", { "a", "b" } },
        { "one\r\ntwo\rthree\vfour\ffive", { "one", "two", "three", "four", "five" } },
        { "x\xC2\x85y\xE2\x80\xA8z\xE2\x80\xA9w", { "x", "y", "z", "w" } },
        // No-break and ideographic spaces are blanks; a line of them is dropped.
        { "\xC2\xA0 lead\xE3\x80\x80\n\xC2\xA0\n", { "lead" } },
        { "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentInstaller::outputLines(c.text), c.lines) << c.text;
    // trimmed strips line breaks as well as blanks.
    EXPECT_EQ(agenttext::trimmed("\n\t x y \r\n"), "x y");
    // trimmedSpaces strips the tab but keeps the line break, so it leaves line breaks alone.
    EXPECT_EQ(agenttext::trimmedSpaces("\tx\n"), "x\n");
}

// The last line that has an error message wins, with its hint on the next line. Suggestions are
// kept only when they are nonempty strings and are joined after "Did you mean: ". Text made only
// of whitespace gives the fallback. Plain text keeps its last three nonblank lines. An empty
// message stays empty.
TEST(EngineErrorMessages, FromTheLastErrorLineElseThePlainText)
{
    struct Case {
        std::string errorText;
        std::string message;
    };
    const std::string fallback = "The project could not be saved.";
    const Case cases[] = {
        // A JSON error line before a plain last line wins.
        { "{\"error\":{\"message\":\"first\"}}\n{\"error\":{\"message\":\"taken\",\"hint\":\"Use -f.\"}}\nplain tail\n", "taken\nUse -f." },
        { "{\"error\":{\"code\":\"not_found\",\"message\":\"No such project\",\"suggestions\":[\"a\",\"\",1,\"b\"]}}",
            "No such project\nDid you mean: a, b" },
        { "  \n\t\n", fallback },
        { "one\ntwo\n\nthree\nfour\nfive\n", "three\nfour\nfive" },
        { "{\"error\":{\"message\":\"\"}}", "" },
        // An error without a message is no error line.
        { "{\"error\":{\"message\":null}}\nplain", "{\"error\":{\"message\":null}}\nplain" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(engineErrorMessage(c.errorText, fallback), c.message) << c.errorText;
    EXPECT_EQ((*engineErrorObject("{\"error\":{\"code\":\"project_exists\",\"message\":\"m\"}}"))["code"].string(), "project_exists");
    // Text with no error object gives nothing.
    EXPECT_FALSE(engineErrorObject("not json\n{\"other\":1}"));
}
