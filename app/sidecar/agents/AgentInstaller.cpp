/*
 * Runs the engine's mcp install and uninstall commands for the clients of a fixed table through an
 * injected runner, and publishes three values: the ids being run, the last outcome per id, and the
 * installed ids. run marks the id running and clears its old outcome before handing the arguments
 * to the runner. The runner's completion reaches finish through a weak pointer; finish clears the
 * running mark, records the outcome and, on success, updates the installed set. It then re-reads
 * installs.json when that file exists, so the file's list replaces the local guess. create reads
 * the file once before returning the installer.
 */
#include "app/sidecar/agents/AgentInstaller.h"

#include "app/sidecar/agents/AgentText.h"
#include "app/sidecar/agents/EngineErrors.h"
#include "core/base/Characters.h"
#include "core/base/JSON.h"

#include <fstream>
#include <sstream>

namespace lumora {

const std::vector<AgentInstaller::Client>& AgentInstaller::clients()
{
    // Built once on first use. Its order is the row order.
    static const std::vector<Client> table {
        { "claude", "Claude Code", "Adds the Lumora server and a /lumora skill to Claude Code.", true },
        { "codex", "Codex", "Adds the server and a lumora skill to Codex.", true },
        { "cursor", "Cursor", "Adds the server to Cursor.", false },
    };
    return table;
}

std::optional<AgentInstaller::Client> AgentInstaller::client(std::string_view id)
{
    // Exact, case-sensitive id match; an unknown id gives nothing.
    for (const Client& client : clients()) {
        if (client.id == id)
            return client;
    }
    return std::nullopt;
}

std::vector<std::string> AgentInstaller::installArguments(std::string_view id)
{
    std::vector<std::string> arguments { "mcp", "install", "--client", std::string(id) };
    // An unknown id still gets the four base arguments without --skill. "cursor" yields four
    // arguments and "claude" five.
    if (auto entry = client(id); entry && entry->skill)
        arguments.emplace_back("--skill");
    return arguments;
}

std::vector<std::string> AgentInstaller::outputLines(std::string_view text)
{
    return agenttext::nonEmptyLines(text);
}

std::shared_ptr<AgentInstaller> AgentInstaller::create(Launcher launcher, std::optional<std::filesystem::path> installsFile,
    EngineRunner runner)
{
    auto installer = std::make_shared<AgentInstaller>(Private {}, std::move(launcher), std::move(installsFile), std::move(runner));
    installer->reloadInstalled();
    return installer;
}

AgentInstaller::AgentInstaller(Private, Launcher launcher, std::optional<std::filesystem::path> installsFile, EngineRunner runner)
    : m_launcher(std::move(launcher))
    , m_installsFile(std::move(installsFile))
    , m_runner(std::move(runner))
{
}

void AgentInstaller::reloadInstalled()
{
    // Any failure (unreadable file, bad JSON, a version that is not the number 1) publishes an
    // empty set, replacing earlier contents. Only names of table clients are kept, and their
    // values are ignored: {"version":1,"clients":{"claude":{},"other":{}}} gives {"claude"}.
    if (!m_installsFile)
        return;
    std::set<std::string> ids;
    std::ifstream file(*m_installsFile, std::ios::binary);
    std::ostringstream bytes;
    // The comma expression streams the whole file and then yields true, so only opening the file
    // decides the branch.
    if (file && (bytes << file.rdbuf(), true)) {
        auto document = JSON::decode(bytes.str());
        if (document && (*document)["version"].isNumber() && (*document)["version"].number() == 1) {
            for (const auto& [name, value] : (*document)["clients"].object()) {
                (void)value;
                if (client(name))
                    ids.insert(name);
            }
        }
    }
    m_installed.set(ids);
}

void AgentInstaller::run(const std::string& id, bool uninstall)
{
    // A repeat request for a client already running is ignored before any state changes.
    if (m_running.get().count(id))
        return;
    // Each published value is copied, changed and set back whole.
    auto running = m_running.get();
    running.insert(id);
    m_running.set(running);
    auto outcomes = m_outcomes.get();
    outcomes.erase(id);
    m_outcomes.set(outcomes);

    std::string launcherPath = launcher();
    std::vector<std::string> arguments = uninstall ? std::vector<std::string> { "mcp", "uninstall", "--client", id } : installArguments(id);
    // The runner receives only this one entry, which carries the launcher path to the engine.
    ProcessEnvironment environment { { "LUMORA_QC_LAUNCHER", launcherPath } };
    std::weak_ptr<AgentInstaller> weak = weak_from_this();
    // id is captured by value because the reference argument need not outlive this call.
    m_runner(std::move(arguments), std::move(environment), [weak, id, uninstall](const std::string& output, const std::string& errorText, int status) {
        if (auto installer = weak.lock())
            installer->finish(id, uninstall, output, errorText, status);
    });
}

void AgentInstaller::finish(const std::string& id, bool uninstall, const std::string& output, const std::string& errorText, int status)
{
    auto running = m_running.get();
    running.erase(id);
    m_running.set(running);

    Outcome outcome;
    outcome.lines = outputLines(decodeUTF8Lossily(output));
    // On failure the lines are the output lines followed by the error-message lines, with "Install
    // did not finish (exit 2)." as the fallback for exit 2. The installed set is left untouched.
    if (status != 0) {
        std::string fallback = std::string(uninstall ? "Uninstall" : "Install") + " did not finish (exit " + std::to_string(status) + ").";
        for (std::string& line : outputLines(engineErrorMessage(errorText, fallback)))
            outcome.lines.push_back(std::move(line));
        auto outcomes = m_outcomes.get();
        outcomes[id] = std::move(outcome);
        m_outcomes.set(outcomes);
        return;
    }
    outcome.succeeded = true;
    auto outcomes = m_outcomes.get();
    outcomes[id] = std::move(outcome);
    m_outcomes.set(outcomes);

    // Optimistic update first. When installs.json exists, the re-read replaces the whole set with
    // the engine's list; when it does not, the optimistic set stays.
    auto installed = m_installed.get();
    if (uninstall)
        installed.erase(id);
    else
        installed.insert(id);
    m_installed.set(installed);
    std::error_code error;
    if (m_installsFile && std::filesystem::exists(*m_installsFile, error))
        reloadInstalled();
}

std::vector<std::string> installOutcomeLines(const AgentInstaller::Outcome& outcome, bool installed, bool enginesReady)
{
    std::vector<std::string> lines = outcome.lines;
    // The hint appears only after a successful run that left the client installed, so a failure or
    // an uninstall shows the outcome lines alone.
    if (outcome.succeeded && installed)
        lines.emplace_back(enginesReady ? "Try: \"QC http://localhost:3000 on phones\"" : "Next: click Install engines above");
    return lines;
}

}
