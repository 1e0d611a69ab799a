/*
 * Keeps published lists of projects, presets and skipped files in step with the QC engine by
 * running its commands through the runner and decoding their JSON output. refresh starts a
 * "projects list", plus a "presets list" while no presets are held, and projectsEnded publishes
 * the result and runs one more list if another was asked for meanwhile. An inotify watch on the
 * projects folder feeds folderChanged, which either schedules one delayed refresh or rebuilds the
 * watch on the next main-loop turn. Saves go through saveProjectFile's private temporary file, and
 * renames chain a save, a "projects show" and a delete. Every completion, timer and watch source
 * holds the store only weakly.
 */
#include "app/sidecar/agents/AgentProjects.h"

#include "app/sidecar/agents/AgentText.h"
#include "app/sidecar/agents/EngineErrors.h"
#include "core/base/AtomicFile.h"
#include "core/base/FileError.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace lumora {

namespace {

// Sentences shown when a command fails with blank standard error and no engine error object;
// engineErrorMessage returns them as they are.
constexpr std::string_view saveFallback = "The project could not be saved.";
constexpr std::string_view deleteFallback = "The project could not be deleted.";
constexpr std::string_view listFallback = "Projects could not be read.";

// The list of a "projects list" or "presets list" output: a non-empty top-level array, else the
// array under `member`.
const JSON::Array& listOf(const JSON& output, std::string_view member)
{
    // An empty top-level array falls through to the member lookup, so `[]` is read the same way as
    // an object output.
    if (output.isArray() && !output.array().empty())
        return output.array();
    return output[member].array();
}

// An engine's standard output as JSON; nothing when it is not JSON.
std::optional<JSON> decoded(const std::string& output)
{
    auto document = JSON::decode(output);
    if (!document)
        return std::nullopt;
    return std::move(document).value();
}

// The name a "projects show" output gives: its "name", else the "name" of its "project".
std::string shownName(const JSON& output)
{
    // A top-level "name" that exists wins over the nested project's name, even when it is empty.
    if (output["name"].exists())
        return output["name"].string();
    return output["project"]["name"].string();
}

}

// Construction goes through create so the store always lives in a shared_ptr, which weak_from_this
// in every callback below needs.
std::shared_ptr<AgentProjects> AgentProjects::create(std::filesystem::path directory, EngineRunner runner)
{
    return std::make_shared<AgentProjects>(Private {}, std::move(directory), std::move(runner));
}

AgentProjects::AgentProjects(Private, std::filesystem::path directory, EngineRunner runner)
    : m_directory(std::move(directory))
    , m_runner(std::move(runner))
{
}

AgentProjects::~AgentProjects()
{
    // Removing the GLib source here keeps the folder watch from dispatching for a destroyed store
    // and closes its descriptor.
    stopWatching();
}

// MARK: Listing

void AgentProjects::refresh()
{
    // Only one "projects list" runs at a time: calls made while one is in flight are remembered as
    // a single flag and replayed once from projectsEnded, so three calls during a list still give
    // one extra list.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    std::weak_ptr<AgentProjects> weak = weak_from_this();
    // Presets are listed only while none are held: a failed or empty list is tried again on the
    // next refresh, a non-empty one is never asked for again.
    if (m_presets.get().empty()) {
        // The weak pointer makes a completion that arrives after the store is gone do nothing.
        m_runner({ "presets", "list", "--json" }, {}, [weak](const std::string& output, const std::string&, int status) {
            if (auto store = weak.lock())
                store->presetsEnded(output, status);
        });
    }
    m_runner({ "projects", "list", "--json" }, {}, [weak](const std::string& output, const std::string& errorText, int status) {
        if (auto store = weak.lock())
            store->projectsEnded(output, errorText, status);
    });
}

void AgentProjects::presetsEnded(const std::string& output, int status)
{
    // A failed or undecodable presets list leaves the previous presets as they were and reports no
    // error.
    if (status != 0)
        return;
    auto document = decoded(output);
    if (!document)
        return;
    std::vector<AgentPreset> presets;
    for (const JSON& element : listOf(*document, "presets")) {
        AgentPreset preset = AgentPreset::fromJSON(element);
        // Presets without an id are dropped.
        if (!preset.id.empty())
            presets.push_back(std::move(preset));
    }
    m_presets.set(presets);
}

void AgentProjects::projectsEnded(const std::string& output, const std::string& errorText, int status)
{
    // Cleared first so the replayed refresh at the end of this method starts a list instead of
    // deferring again.
    m_refreshing = false;
    // A non-zero status counts as no document even when standard output holds JSON.
    auto document = status == 0 ? decoded(output) : std::nullopt;
    if (document) {
        std::vector<AgentProject> projects;
        for (const JSON& element : listOf(*document, "projects")) {
            AgentProject project { element };
            // Projects whose name is empty are dropped.
            if (!project.name().empty())
                projects.push_back(std::move(project));
        }
        std::vector<std::string> skipped;
        for (const JSON& element : (*document)["skipped"].array()) {
            // An entry is either a non-empty string taken as it is, or an object formatted from
            // its "file" and "reason": {"file":"a.json","reason":"bad JSON"} gives "Skipped
            // a.json: bad JSON".
            if (element.isString() && !element.string().empty())
                skipped.push_back(element.string());
            else
                skipped.push_back("Skipped " + element["file"].string() + ": " + element["reason"].string());
        }
        // The three lists are published together, and only on a decoded answer; m_error is left
        // untouched here.
        m_projects.set(projects);
        m_skipped.set(skipped);
        m_loaded.set(true);
    } else if (status != 0 || !m_loaded.get()) {
        m_error.set(engineErrorMessage(errorText, listFallback));
    }
    if (m_refreshAgain) {
        m_refreshAgain = false;
        refresh();
    }
}

// MARK: Watching the folder

void AgentProjects::startWatching()
{
    // Runs even when the watch already exists, so calling this again just lists again.
    refresh();
    if (m_watch >= 0)
        return;
    // The folder is made first because inotify_add_watch fails on a path that does not exist; a
    // failure here shows up as a failed add below.
    createDirectories(m_directory, 0700);
    // The folder's own inotify watch rather than a GFileMonitor: GLib's monitor keeps a folder
    // that was deleted and made again under the same path on its dead kernel watch for seconds,
    // and changes in the new folder go unseen meanwhile.
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without inotify, m_watch stays -1, so watching() reports false and a later call tries again.
    if (watch < 0)
        return;
    // IN_ONLYDIR makes the add fail when the path is not a directory; the two SELF events report
    // the folder itself going away.
    constexpr std::uint32_t events = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM
        | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (::inotify_add_watch(watch, m_directory.c_str(), events) < 0) {
        ::close(watch);
        return;
    }
    m_watch = watch;
    // A heap-held weak pointer owned by the GLib source, freed by the destroy notify below when
    // the source is removed.
    auto* holder = new std::weak_ptr<AgentProjects>(weak_from_this());
    m_watchSource = g_unix_fd_add_full(G_PRIORITY_DEFAULT, watch, G_IO_IN, +[](int fd, GIOCondition, gpointer data) -> gboolean {
        // Everything that arrived, at once; the folder itself going away (deleted or moved)
        // restarts the watch, anything else asks for a list.
        bool folderGone = false;
        bool changed = false;
        // Aligned so the reinterpret_cast to inotify_event is valid at every record boundary read
        // from the buffer.
        alignas(inotify_event) char buffer[8192];
        // The descriptor is non-blocking, so reading until read returns 0 or -1 drains every
        // queued event before one decision is made.
        for (;;) {
            ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (char* at = buffer; at < buffer + length;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                // IN_IGNORED arrives when the kernel drops the watch, for example after the folder
                // is deleted, so it also counts as the folder gone.
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                    folderGone = true;
                else
                    changed = true;
                // Each record is a fixed header followed by `len` bytes of name, so the next
                // record starts past both.
                at += sizeof(inotify_event) + event->len;
            }
        }
        if (auto store = static_cast<std::weak_ptr<AgentProjects>*>(data)->lock()) {
            if (folderGone || changed)
                store->folderChanged(folderGone);
        }
        // The source stays installed; only stopWatching removes it.
        return G_SOURCE_CONTINUE;
    }, holder, +[](gpointer data) { delete static_cast<std::weak_ptr<AgentProjects>*>(data); });
}

void AgentProjects::stopWatching()
{
    if (m_watch < 0)
        return;
    // Removed before the descriptor is closed so GLib never polls a closed fd; removal also runs
    // the destroy notify that frees the weak holder.
    g_source_remove(m_watchSource);
    m_watchSource = 0;
    ::close(m_watch);
    m_watch = -1;
}

void AgentProjects::folderChanged(bool folderGone)
{
    // Ordinary changes are coalesced by scheduleRefresh into one list per delay window.
    if (!folderGone) {
        scheduleRefresh();
        return;
    }
    // Not from inside the watch's own callback: the watch is replaced on the next turn.
    std::weak_ptr<AgentProjects> weak = weak_from_this();
    auto* holder = new std::weak_ptr<AgentProjects>(weak);
    // An idle source rebuilds the watch after the current dispatch returns, since stopWatching
    // here would remove and close the very source that is running; startWatching then remakes the
    // folder and lists again.
    g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
        if (auto store = static_cast<std::weak_ptr<AgentProjects>*>(data)->lock()) {
            store->stopWatching();
            store->startWatching();
        }
        return G_SOURCE_REMOVE;
    }, holder, +[](gpointer data) { delete static_cast<std::weak_ptr<AgentProjects>*>(data); });
}

void AgentProjects::scheduleRefresh()
{
    // Only one timer is pending at a time: a burst of events gives a single refresh 150 ms after
    // its first event.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    auto* holder = new std::weak_ptr<AgentProjects>(weak_from_this());
    g_timeout_add_full(G_PRIORITY_DEFAULT, refreshDelayMilliseconds, +[](gpointer data) -> gboolean {
        if (auto store = static_cast<std::weak_ptr<AgentProjects>*>(data)->lock()) {
            // Cleared before refresh so events that arrive during the list can schedule another
            // one.
            store->m_refreshScheduled = false;
            store->refresh();
        }
        return G_SOURCE_REMOVE;
    }, holder, +[](gpointer data) { delete static_cast<std::weak_ptr<AgentProjects>*>(data); });
}

// MARK: Saving, deleting, duplicating

void AgentProjects::finishOperation(std::optional<std::string> message, const Result& completion)
{
    // Clears busy and lists again before the caller hears the outcome; every save and duplicate
    // path ends here while the store lives.
    m_busy.set(false);
    refresh();
    if (completion)
        completion(std::move(message));
}

void AgentProjects::saveProjectFile(const JSON& project, bool replace, SaveCompletion completion)
{
    // A folder of this save's own: an existing path is never reused.
    std::filesystem::path folder = std::filesystem::path(g_get_tmp_dir()) / ("lumora-project-" + UUID::random().string());
    if (::mkdir(folder.c_str(), 0700) != 0) {
        // Failures before the engine runs carry the code "io", so they never match
        // "project_exists".
        completion({ "io", FileError::posix(errno, folder).describe() });
        return;
    }
    std::filesystem::path file = folder / "project.json";
    // On a write failure the folder is removed at once, since the command whose completion would
    // clean it up never runs.
    if (auto written = writeFileAtomically(file, encodeProjectFile(project), 0600); !written) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        completion({ "io", written.error().describe() });
        return;
    }
    std::vector<std::string> arguments { "projects", "save", file.string() };
    // With --replace the engine saves over a project of the same name; without it, a taken name
    // ends in the engine's project_exists error.
    if (replace)
        arguments.emplace_back("--replace");
    arguments.emplace_back("--json");
    // The folder is captured by value and removed when the command ends, whatever its status, so
    // the file lives only until the engine has read it.
    m_runner(std::move(arguments), {}, [folder, completion](const std::string&, const std::string& errorText, int status) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        if (status == 0) {
            completion({});
            return;
        }
        std::optional<JSON> error = engineErrorObject(errorText);
        // A plain-text failure gives an empty code, so SaveResult still holds a code and callers
        // still see a failure.
        std::string code = error ? (*error)["code"].string() : std::string();
        // For a taken name the engine's own message is kept and a prompt is appended; other errors
        // get the full engineErrorMessage with suggestions and hint.
        std::string message = code == "project_exists" ? (*error)["message"].string() + "\nChoose another name."
                                                       : engineErrorMessage(errorText, saveFallback);
        completion({ code, message });
    });
}

void AgentProjects::save(const ProjectDraft& draft, Result completion)
{
    // busy stays true until finishOperation, which every path through save reaches while the store
    // lives.
    m_busy.set(true);
    std::weak_ptr<AgentProjects> weak = weak_from_this();
    auto finish = [weak, completion](std::optional<std::string> message) {
        if (auto store = weak.lock())
            store->finishOperation(std::move(message), completion);
    };
    // Maps a SaveResult to a Result: any code, even an empty one, means failure and passes its
    // message on.
    auto plainResult = [finish](SaveResult saved) { finish(saved.code ? saved.message : std::nullopt); };
    std::string trimmedName = agenttext::trimmed(draft.name);

    // No original name means a new project, saved without --replace, so a taken name fails with
    // project_exists.
    if (!draft.originalName) {
        saveProjectFile(draft.projectJSON(trimmedName), false, plainResult);
        return;
    }
    // A name equal to the original name or to the original title saves over the original under its
    // stored name with --replace.
    if (trimmedName == *draft.originalName || trimmedName == draft.originalTitle) {
        saveProjectFile(draft.projectJSON(*draft.originalName), true, plainResult);
        return;
    }
    // A new name: save under it, ask the engine which name it stored, then drop the old project.
    saveProjectFile(draft.projectJSON(trimmedName), false, [weak, draft, trimmedName, finish](SaveResult saved) {
        if (auto store = weak.lock())
            store->renameEnded(draft, trimmedName, std::move(saved), finish);
    });
}

void AgentProjects::renameEnded(const ProjectDraft& draft, const std::string& newName, SaveResult saved, Result finish)
{
    // project_exists is not final here: the taken name may be the original project's own stored
    // name, which the show below reveals.
    bool exists = saved.code && *saved.code == "project_exists";
    if (saved.code && !exists) {
        finish(saved.message);
        return;
    }
    std::weak_ptr<AgentProjects> weak = weak_from_this();
    // Asks which stored name newName resolves to, since it may differ from the text that was
    // typed.
    m_runner({ "projects", "show", newName, "--json" }, {},
        [weak, draft, saved, exists, finish](const std::string& output, const std::string& errorText, int status) {
            auto store = weak.lock();
            if (!store)
                return;
            auto document = status == 0 ? decoded(output) : std::nullopt;
            std::string stored = document ? shownName(*document) : std::string();
            // An unreadable show answer ends the rename with an error; a copy already saved under
            // the new name stays.
            if (stored.empty()) {
                finish(engineErrorMessage(errorText, saveFallback));
                return;
            }
            const std::string& original = *draft.originalName;
            // Another project holds the name: the exists message is reported and the original is
            // left alone.
            if (exists && stored != original) {
                finish(saved.message);
                return;
            }
            // The new name resolves to the original project itself: a successful save needs
            // nothing more, and a project_exists failure is saved again over the original with
            // --replace.
            if (stored == original) {
                if (!exists) {
                    finish(std::nullopt);
                    return;
                }
                store->saveProjectFile(draft.projectJSON(original), true,
                    [finish](SaveResult again) { finish(again.code ? again.message : std::nullopt); });
                return;
            }
            // A separate project now holds the new name, so the original is deleted; refreshAfter
            // is false because finish goes through finishOperation, which lists again.
            store->deleteProject(original, false, finish);
        });
}

void AgentProjects::deleteProject(const std::string& name, bool refreshAfter, Result completion)
{
    // Set here too, so during a rename busy stays true until the delete ends.
    m_busy.set(true);
    std::weak_ptr<AgentProjects> weak = weak_from_this();
    m_runner({ "projects", "delete", name, "--json" }, {},
        [weak, refreshAfter, completion](const std::string&, const std::string& errorText, int status) {
            auto store = weak.lock();
            if (!store)
                return;
            store->m_busy.set(false);
            if (refreshAfter)
                store->refresh();
            if (completion)
                completion(status != 0 ? std::optional<std::string>(engineErrorMessage(errorText, deleteFallback)) : std::nullopt);
        });
}

void AgentProjects::duplicate(const AgentProject& project, int attempt, Result completion)
{
    ProjectDraft draft = ProjectDraft::fromProject(project);
    // Clearing originalName makes the copy a new project, saved without --replace, so a taken name
    // fails.
    draft.originalName.reset();
    // Attempt 1 gives "TITLE copy", and attempt 3 gives "TITLE copy 3".
    draft.name = project.title() + (attempt == 1 ? std::string(" copy") : " copy " + std::to_string(attempt));
    std::weak_ptr<AgentProjects> weak = weak_from_this();
    saveProjectFile(draft.projectJSON(agenttext::trimmed(draft.name)), false,
        [weak, project, attempt, completion](SaveResult saved) {
            auto store = weak.lock();
            if (!store)
                return;
            // A taken name moves on to the next number up to duplicateAttempts (9); the ninth
            // failure, or any other error, ends with its message.
            if (saved.code && *saved.code == "project_exists" && attempt < duplicateAttempts) {
                store->duplicate(project, attempt + 1, completion);
                return;
            }
            // finishOperation clears the busy flag that the caller set before the first attempt.
            store->finishOperation(saved.code ? saved.message : std::nullopt, completion);
        });
}

}
