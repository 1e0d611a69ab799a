#pragma once

// AgentProjects: the application's model of the projects that agents and the user share, and of
// the QC engine's target presets. It never reads or writes the engine's project files itself:
// every read and change is an engine command ("projects list|show|save|delete", "presets
// list", always with --json), run through the Sidecar's runner. It watches the projects folder,
// so projects that agents change appear without a refresh: a burst of changes gives one list
// 0.15 s after its first event, and a list asked for while one runs gives one more list after it.
// The folder being deleted or moved away restarts the watch on a new folder (0700).
//
// A save writes the project file into a private folder of its own in the temporary folder
// (made 0700; the file created 0600 and renamed into place), hands it to "projects save", and
// removes the folder afterwards whatever the outcome.
//
// One per Sidecar, made on first use. The Projects section and the project editor are its views;
// the application root puts the draft of a board into `boardDraft`. Main thread only; completions,
// timers and the folder watch hold the store weakly.

#include "app/sidecar/agents/AgentProject.h"
#include "app/sidecar/agents/EngineRunner.h"
#include "app/common/Published.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

class AgentProjects : public std::enable_shared_from_this<AgentProjects> {
public:
    static constexpr unsigned refreshDelayMilliseconds = 150;
    static constexpr int duplicateAttempts = 9;

    // Nothing when the operation succeeded, else the sentence to show.
    using Result = std::function<void(std::optional<std::string>)>;

    static std::shared_ptr<AgentProjects> create(std::filesystem::path directory, EngineRunner runner);
    ~AgentProjects();
    AgentProjects(const AgentProjects&) = delete;
    AgentProjects& operator=(const AgentProjects&) = delete;

    Published<std::vector<AgentProject>>& projects() { return m_projects; }
    Published<std::vector<AgentPreset>>& presets() { return m_presets; }
    Published<std::vector<std::string>>& skipped() { return m_skipped; }
    Published<bool>& loaded() { return m_loaded; }
    Published<std::optional<std::string>>& error() { return m_error; }
    Published<bool>& busy() { return m_busy; }
    Published<std::optional<ProjectDraft>>& boardDraft() { return m_boardDraft; }
    const std::filesystem::path& directory() const { return m_directory; }
    bool watching() const { return m_watch >= 0; }

    // Refreshes at once, makes the projects folder when needed and watches it.
    void startWatching();
    // Ends the watch (the views do when they leave the screen).
    void stopWatching();
    void refresh();

    void save(const ProjectDraft& draft, Result completion);
    void deleteProject(const std::string& name, bool refreshAfter, Result completion);
    // Saves a copy under the first free name of "TITLE copy", "TITLE copy 2" … "TITLE copy 9".
    // The caller sets `busy` before; this clears it at the end.
    void duplicate(const AgentProject& project, int attempt, Result completion);

    struct Private { };
    AgentProjects(Private, std::filesystem::path directory, EngineRunner runner);

private:
    // The end of a save: no code and no message on success; a failed save always has a code
    // (possibly empty) and a message.
    struct SaveResult {
        std::optional<std::string> code;
        std::optional<std::string> message;
    };
    using SaveCompletion = std::function<void(SaveResult)>;

    void scheduleRefresh();
    void folderChanged(bool folderGone);
    void presetsEnded(const std::string& output, int status);
    void projectsEnded(const std::string& output, const std::string& errorText, int status);
    void saveProjectFile(const JSON& project, bool replace, SaveCompletion completion);
    void renameEnded(const ProjectDraft& draft, const std::string& newName, SaveResult saved, Result finish);
    void finishOperation(std::optional<std::string> message, const Result& completion);

    Published<std::vector<AgentProject>> m_projects;
    Published<std::vector<AgentPreset>> m_presets;
    Published<std::vector<std::string>> m_skipped;
    Published<bool> m_loaded { false };
    Published<std::optional<std::string>> m_error;
    Published<bool> m_busy { false };
    Published<std::optional<ProjectDraft>> m_boardDraft;

    std::filesystem::path m_directory;
    EngineRunner m_runner;
    int m_watch = -1; // the inotify descriptor watching `m_directory`
    unsigned m_watchSource = 0;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    bool m_refreshScheduled = false;
};

}
