#pragma once

// The texts with which a user connects a coding agent to the QC engine: the connection snippet a
// client takes (a command line for Claude Code, a TOML table for Codex, an mcpServers JSON
// document for anything else, Cursor in practice), and the command line that registers Lumora
// with a client through the engine itself. Pure functions of their arguments; the launcher is
// the absolute path of lumora-qc in the QC runtime root.
//
// The Codex table leaves tool approval to Codex: a line that made Codex run every Lumora tool
// without asking (tools that load any address an agent names) is not part of the connection.

#include <string>
#include <string_view>

namespace lumora {

// `text` in single quotes for a POSIX shell, each single quote inside as '"'"'.
std::string shellQuoted(std::string_view text);

// The snippet of the client with display name `client` (compared exactly).
std::string connectionSnippet(std::string_view client, std::string_view command);

// The launcher, quoted, then "mcp install --client ID", and "--skill" for every id but "cursor".
std::string installCommand(std::string_view clientID, std::string_view launcher);

}
