#pragma once

// AgentInstaller: registers Lumora's MCP server with an agent client (Claude Code, Codex,
// Cursor), or removes it, by running the QC engine's "mcp install" and "mcp uninstall"; the
// engine does the registration and lists the registered clients in installs.json, which the
// installer reads. Per client it keeps whether a command runs and the outcome of the last one.
//
// One per Sidecar, made on first use with the launcher of the QC runtime root, the data folder's
// installs.json and the Sidecar's runner; it never starts a process itself. One command per
// client at a time: a second request while one runs is ignored; different clients may run at
// once. Outcomes live in memory only. Main thread only; completions hold the installer weakly.

#include "app/sidecar/agents/EngineRunner.h"
#include "app/common/Published.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

class AgentInstaller : public std::enable_shared_from_this<AgentInstaller> {
public:
    struct Outcome {
        bool succeeded = false;
        std::vector<std::string> lines; // in display order
        bool operator==(const Outcome&) const = default;
    };

    struct Client {
        std::string id;
        std::string name;
        std::string caption;
        bool skill = false; // the install also asks for the agent skill
        bool operator==(const Client&) const = default;
    };

    // The clients, in the Connect section's row order.
    static const std::vector<Client>& clients();
    static std::optional<Client> client(std::string_view id);
    // "mcp install --client ID", and "--skill" for a client of the table that takes the skill.
    static std::vector<std::string> installArguments(std::string_view id);
    // The display lines of an engine's output: split at line breaks, trimmed, blank ones dropped.
    static std::vector<std::string> outputLines(std::string_view text);

    using Launcher = std::function<std::string()>;

    // Reads installs.json at once.
    static std::shared_ptr<AgentInstaller> create(Launcher launcher, std::optional<std::filesystem::path> installsFile,
        EngineRunner runner);

    Published<std::map<std::string, Outcome>>& outcomes() { return m_outcomes; }
    Published<std::set<std::string>>& running() { return m_running; }
    Published<std::set<std::string>>& installed() { return m_installed; }
    std::string launcher() const { return m_launcher ? m_launcher() : std::string(); }

    // Re-reads installs.json: the ids of the client table its version-1 "clients" object names;
    // none when it cannot be read. Without an installs file nothing changes.
    void reloadInstalled();
    // Starts the install (or removal) for client `id`; returns at once.
    void run(const std::string& id, bool uninstall);

    struct Private { };
    AgentInstaller(Private, Launcher launcher, std::optional<std::filesystem::path> installsFile, EngineRunner runner);

private:
    void finish(const std::string& id, bool uninstall, const std::string& output, const std::string& errorText, int status);

    Published<std::map<std::string, Outcome>> m_outcomes;
    Published<std::set<std::string>> m_running;
    Published<std::set<std::string>> m_installed;
    Launcher m_launcher;
    std::optional<std::filesystem::path> m_installsFile;
    EngineRunner m_runner;
};

// The lines the Connect section shows under a client: the outcome's lines, and after a confirmed
// install one hint that depends on whether the agent engines are ready.
std::vector<std::string> installOutcomeLines(const AgentInstaller::Outcome& outcome, bool installed, bool enginesReady);

}
