// The agent models of the Sidecar: the installer and the projects store, each made on first use
// and lent the Sidecar's runner of engine commands.

#include "app/sidecar/agents/AgentInstaller.h"
#include "app/sidecar/agents/AgentProjects.h"
#include "app/sidecar/Sidecar.h"

namespace lumora {

namespace {

// A runner that reaches the Sidecar weakly: once it is gone, nothing starts and nothing completes.
template<typename Method>
EngineRunner weakRunner(std::weak_ptr<Sidecar> weak, Method method)
{
    return [weak, method](std::vector<std::string> arguments, ProcessEnvironment environment, EngineCompletion completion) {
        if (auto sidecar = weak.lock())
            ((*sidecar).*method)(std::move(arguments), std::move(environment), std::move(completion));
    };
}

}

const std::shared_ptr<AgentInstaller>& Sidecar::installer()
{
    if (!m_installer) {
        std::weak_ptr<Sidecar> weak = weak_from_this();
        m_installer = AgentInstaller::create(
            [weak] {
                auto sidecar = weak.lock();
                return sidecar ? sidecar->launcher().string() : std::string();
            },
            m_folder / "installs.json", weakRunner(weak, &Sidecar::runInstallerCommand));
    }
    return m_installer;
}

const std::shared_ptr<AgentProjects>& Sidecar::projects()
{
    if (!m_projects)
        m_projects = AgentProjects::create(m_folder / "projects", weakRunner(weak_from_this(), &Sidecar::runProjectsCommand));
    return m_projects;
}

void Sidecar::runInstallerCommand(std::vector<std::string> arguments, ProcessEnvironment environment, Completion completion)
{
    runEngineCommand(std::move(arguments), std::move(environment), false, {}, {}, std::move(completion));
}

void Sidecar::runProjectsCommand(std::vector<std::string> arguments, ProcessEnvironment environment, Completion completion)
{
    runEngineCommand(std::move(arguments), std::move(environment), false, {}, {}, std::move(completion));
}

}
