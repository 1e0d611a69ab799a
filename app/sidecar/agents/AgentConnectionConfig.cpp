#include "app/sidecar/agents/AgentConnectionConfig.h"

#include "core/base/JSON.h"

namespace lumora {

namespace {

// A JSON string literal with forward slashes as they are.
std::string stringLiteral(std::string_view text)
{
    return JSON(text).encode({ .escapeSlashes = false });
}

}

std::string shellQuoted(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\"'\"'";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string connectionSnippet(std::string_view client, std::string_view command)
{
    if (client == "Claude Code")
        return "claude mcp add lumora -- " + shellQuoted(command) + " mcp";
    if (client == "Codex") {
        return "[mcp_servers.lumora]\n"
               "command = " + stringLiteral(command) + "\n"
               "args = [\"mcp\"]\n"
               "tool_timeout_sec = 900\n";
    }
    // The client's mcpServers document, keys sorted, written as Cursor shows its own settings:
    // two-space indent and " : " between a key and its value.
    return "{\n"
           "  \"mcpServers\" : {\n"
           "    \"lumora\" : {\n"
           "      \"args\" : [\n"
           "        \"mcp\"\n"
           "      ],\n"
           "      \"command\" : " + stringLiteral(command) + "\n"
           "    }\n"
           "  }\n"
           "}";
}

std::string installCommand(std::string_view clientID, std::string_view launcher)
{
    std::string command = shellQuoted(launcher) + " mcp install --client " + std::string(clientID);
    if (clientID != "cursor")
        command += " --skill";
    return command;
}

}
