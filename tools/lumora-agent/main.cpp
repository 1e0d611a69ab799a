// lumora-agent: the agent models without a window, for tests and for people checking what the
// application hands to agent clients and to the QC engine.

#include "app/sidecar/agents/AgentConnectionConfig.h"
#include "app/sidecar/agents/AgentInstaller.h"
#include "app/sidecar/agents/AgentProjects.h"
#include "app/sidecar/Sidecar.h"
#include "core/base/JSON.h"
#include "tools/common/Arguments.h"

#include <glib-unix.h>
#include <glib.h>

#include <charconv>
#include <algorithm>
#include <deque>
#include <iostream>

namespace {

using namespace lumora;

// Printed to standard output for help and after every usage error.
constexpr const char* usage = R"(usage: lumora-agent snippet NAME LAUNCHER
       lumora-agent install-command ID LAUNCHER
       lumora-agent installer < COMMANDS
       lumora-agent projects < COMMANDS
       lumora-agent draft --board FILE [--address A] [--theme light|dark]

snippet          prints the connection snippet of the client named NAME ("Claude Code", "Codex",
                 any other name: the mcpServers document), exactly, with no line added
install-command  prints the command line that registers Lumora with client ID
installer        runs the agent installer on a Sidecar (LUMORA_DATA_DIR, LUMORA_QC_ROOT apply)
                 and reads JSON-lines commands from standard input, one after the other:
                   {"do":"run","id":ID[,"uninstall":true]}   {"do":"reload"}   {"do":"wait","ms":N}
projects         runs the projects store the same way; commands:
                   {"do":"watch"}  {"do":"stop"}  {"do":"list"}  {"do":"wait","ms":N}
                   {"do":"waitFor","project":NAME[,"listed":false][,"timeoutMs":N]}
                   {"do":"save","draft":DRAFT}  {"do":"duplicate","name":N}  {"do":"delete","name":N}
                 DRAFT: {"name","urls","light","dark","notes","base"} and optionally "from": the
                 name of a listed project to edit (its draft, with the given members over it)
draft            prints the project object of the draft of the board in FILE (a board, or a list
                 of boards whose first is taken), as the project file holds it

installer and projects print one JSON line of the model's state after every change, a "result"
line for every completed operation, and "done" once standard input is read, every operation has
ended and no engine command runs.

Exit codes: 0 ok; 1 a file could not be read; 64 usage error.
)";

// Writes the message and the usage text to standard error, and returns the usage exit code.
int usageError(const std::string& message)
{
    std::cerr << "lumora-agent: " << message << "\n" << usage;
    return 64;
}

void print(const JSON& line)
{
    // One JSON object per line, with slashes not escaped. std::endl flushes, so a process reading
    // the output sees each line as soon as it is printed.
    std::cout << line.encode({ .escapeSlashes = false }) << std::endl;
}

// Builds a JSON array from any range whose elements convert to JSON.
JSON stringArray(const auto& values)
{
    JSON::Array array;
    for (const auto& value : values)
        array.emplace_back(value);
    return JSON(std::move(array));
}

// Runs JSON-lines commands one after the other on the main loop, and quits once they are all
// read, every started operation has ended and no engine command runs.
class CommandLoop {
public:
    using Handler = std::function<void(const JSON& command)>;

    CommandLoop(std::shared_ptr<Sidecar> sidecar, Handler handler)
        : m_sidecar(std::move(sidecar))
        , m_handler(std::move(handler))
    {
        // All of standard input is read here, before the main loop starts. Blank lines are
        // skipped. A line that is not a JSON object prints an "error" event and is dropped, while
        // the rest still run.
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            auto command = JSON::decode(line);
            if (!command || !command->isObject()) {
                print(JSON { { "event", "error" }, { "line", line } });
                continue;
            }
            m_commands.push_back(std::move(command).value());
        }
    }

    // What {"do":"waitFor", …} waits for: true when the command's condition holds.
    void setCondition(std::function<bool(const JSON&)> condition) { m_condition = std::move(condition); }

    // Counts operations whose completion callbacks are still outstanding; the done check waits
    // until the count is zero.
    void begin() { m_pending++; }
    void end() { m_pending--; }

    int run()
    {
        // The first command is dispatched from an idle callback, so it runs inside the main loop.
        // The sidecar is shut down only after the loop quits, and run returns 0.
        m_loop = g_main_loop_new(nullptr, FALSE);
        g_idle_add(+[](gpointer self) -> gboolean {
            static_cast<CommandLoop*>(self)->next();
            return G_SOURCE_REMOVE;
        }, this);
        g_main_loop_run(m_loop);
        g_main_loop_unref(m_loop);
        m_sidecar->shutdown();
        return 0;
    }

private:
    void next()
    {
        // Runs plain commands one after another until one must wait. "wait" and "waitFor" return
        // early, and their timer calls next() again to resume with the following command.
        while (!m_commands.empty()) {
            JSON command = std::move(m_commands.front());
            m_commands.pop_front();
            // Without a condition set, as in the installer, "waitFor" falls through to the
            // handler, which reports it as unknown.
            if (command["do"].string() == "waitFor" && m_condition) {
                waitFor(command);
                return;
            }
            if (command["do"].string() == "wait") {
                double ms = command["ms"].number();
                // A delay that is not positive, or is an hour or more, becomes 0. Example:
                // {"ms":-5} waits 0 ms; {"ms":200} waits 200 ms.
                g_timeout_add(unsigned(ms > 0 && ms < 3600000 ? ms : 0), +[](gpointer self) -> gboolean {
                    static_cast<CommandLoop*>(self)->next();
                    return G_SOURCE_REMOVE;
                }, this);
                return;
            }
            m_handler(command);
        }
        // All read: wait for the ends.
        g_timeout_add(50, +[](gpointer self) -> gboolean {
            auto* loop = static_cast<CommandLoop*>(self);
            // Checked every 50 ms. Outstanding operations or any running sidecar job keep the loop
            // alive, and "done" is printed once, just before quitting.
            if (loop->m_pending > 0 || !loop->m_sidecar->jobs().get().empty())
                return G_SOURCE_CONTINUE;
            print(JSON { { "event", "done" } });
            g_main_loop_quit(loop->m_loop);
            return G_SOURCE_REMOVE;
        }, this);
    }

    // Polls the condition every 25 ms, up to "timeoutMs" (default 30 s), then goes on.
    void waitFor(const JSON& command)
    {
        // The default timeout is 30000 ms. g_get_monotonic_time counts microseconds, hence the
        // factor 1000: 500 ms gives a deadline 500000 µs ahead.
        double timeout = command["timeoutMs"].isNumber() ? command["timeoutMs"].number() : 30000;
        // Copied into a member because the timer reads the command after its deque entry has been
        // popped.
        m_waitCommand = command;
        m_waitDeadline = g_get_monotonic_time() + gint64(timeout * 1000);
        g_timeout_add(25, +[](gpointer self) -> gboolean {
            auto* loop = static_cast<CommandLoop*>(self);
            // The first check happens after 25 ms. Whether the condition held or the deadline
            // passed, a "wait" event with "held" is printed and the next command follows.
            bool held = loop->m_condition(loop->m_waitCommand);
            if (!held && g_get_monotonic_time() < loop->m_waitDeadline)
                return G_SOURCE_CONTINUE;
            print(JSON { { "event", "wait" }, { "held", held } });
            loop->next();
            return G_SOURCE_REMOVE;
        }, this);
    }

    std::shared_ptr<Sidecar> m_sidecar;
    Handler m_handler;
    std::function<bool(const JSON&)> m_condition;
    JSON m_waitCommand;
    gint64 m_waitDeadline = 0;
    std::deque<JSON> m_commands;
    int m_pending = 0;
    GMainLoop* m_loop = nullptr;
};

std::shared_ptr<Sidecar> makeSidecar()
{
    return Sidecar::create(nullptr, Sidecar::Options {});
}

int runInstaller()
{
    auto sidecar = makeSidecar();
    const auto& installer = sidecar->installer();
    // Prints a full snapshot of the installer's state. It runs once at the start and on every
    // change of any of the three observed values.
    auto state = [&] {
        JSON::Object outcomes;
        for (const auto& [id, outcome] : installer->outcomes().get())
            outcomes.emplace_back(id, JSON { { "succeeded", outcome.succeeded }, { "lines", stringArray(outcome.lines) } });
        print(JSON { { "event", "installer" }, { "running", stringArray(installer->running().get()) },
            { "installed", stringArray(installer->installed().get()) }, { "outcomes", JSON(std::move(outcomes)) } });
    };
    std::vector<sigc::connection> connections {
        installer->outcomes().changed().connect([&](const auto&) { state(); }),
        installer->running().changed().connect([&](const auto&) { state(); }),
        installer->installed().changed().connect([&](const auto&) { state(); }),
    };
    state();
    CommandLoop loop(sidecar, [&](const JSON& command) {
        const std::string& action = command["do"].string();
        if (action == "run")
            installer->run(command["id"].string(), command["uninstall"].boolean());
        else if (action == "reload")
            installer->reloadInstalled();
        else
            print(JSON { { "event", "error" }, { "unknown", action } });
    });
    return loop.run();
}

// Starts from the draft of the listed project named by "from", or from a default draft. The scan
// does not stop at a match, so among projects sharing a name the last one wins. Each member of the
// expected type then overwrites the draft; members of other types are ignored.
ProjectDraft draftFromCommand(const JSON& given, const std::vector<AgentProject>& projects)
{
    ProjectDraft draft;
    if (given["from"].isString()) {
        for (const AgentProject& project : projects) {
            if (project.name() == given["from"].string())
                draft = ProjectDraft::fromProject(project);
        }
    }
    if (given["name"].isString())
        draft.name = given["name"].string();
    if (given["urls"].isString())
        draft.urlsText = given["urls"].string();
    if (given["light"].isBool())
        draft.light = given["light"].boolean();
    if (given["dark"].isBool())
        draft.dark = given["dark"].boolean();
    if (given["notes"].isString())
        draft.notes = given["notes"].string();
    if (given["base"].isObject())
        draft.base = given["base"];
    return draft;
}

int runProjects()
{
    auto sidecar = makeSidecar();
    const auto& store = sidecar->projects();
    // The preset count is printed as a number, and "error" is null when there is none.
    auto state = [&] {
        JSON::Array projects;
        for (const AgentProject& project : store->projects().get())
            projects.push_back(JSON { { "name", project.name() }, { "title", project.title() }, { "summary", project.summary(store->presets().get()) } });
        const auto& error = store->error().get();
        print(JSON { { "event", "projects" }, { "projects", JSON(std::move(projects)) }, { "skipped", stringArray(store->skipped().get()) },
            { "presets", JSON(double(store->presets().get().size())) }, { "loaded", store->loaded().get() },
            { "busy", store->busy().get() }, { "error", error ? JSON(*error) : JSON() } });
    };
    std::vector<sigc::connection> connections {
        store->projects().changed().connect([&](const auto&) { state(); }),
        store->skipped().changed().connect([&](const auto&) { state(); }),
        store->loaded().changed().connect([&](const auto&) { state(); }),
        store->busy().changed().connect([&](const auto&) { state(); }),
        store->error().changed().connect([&](const auto&) { state(); }),
    };
    // The handler needs the loop, but it is built before the loop exists. The pointer is set just
    // after construction, and the constructor only reads input, so no handler runs before then.
    CommandLoop* loopPointer = nullptr;
    // Calls begin() as soon as an operation starts and returns its completion callback, which
    // prints a "result" line and calls end(). The done check therefore waits for every operation.
    auto result = [&](std::string action) {
        loopPointer->begin();
        return [&, action](std::optional<std::string> message) {
            print(JSON { { "event", "result" }, { "do", action }, { "message", message ? JSON(*message) : JSON() } });
            loopPointer->end();
        };
    };
    CommandLoop loop(sidecar, [&](const JSON& command) {
        const std::string& action = command["do"].string();
        if (action == "watch") {
            store->startWatching();
        } else if (action == "stop") {
            store->stopWatching();
        } else if (action == "list") {
            store->refresh();
        } else if (action == "save") {
            store->save(draftFromCommand(command["draft"], store->projects().get()), result("save"));
        } else if (action == "delete") {
            store->deleteProject(command["name"].string(), true, result("delete"));
        } else if (action == "duplicate") {
            // Every listed project with the given name is duplicated, each adding one pending
            // operation. If none matches, nothing is printed and no result follows.
            for (const AgentProject& project : store->projects().get()) {
                if (project.name() == command["name"].string()) {
                    store->busy().set(true);
                    store->duplicate(project, 1, result("duplicate"));
                }
            }
        } else {
            print(JSON { { "event", "error" }, { "unknown", action } });
        }
    });
    loopPointer = &loop;
    loop.setCondition([&](const JSON& command) {
        // {"do":"waitFor","project":NAME[,"listed":false]}: until NAME is listed (or is not).
        bool want = !command["listed"].isBool() || command["listed"].boolean();
        const auto& projects = store->projects().get();
        bool listed = std::any_of(projects.begin(), projects.end(), [&](const AgentProject& p) { return p.name() == command["project"].string(); });
        return listed == want;
    });
    // The initial state is printed before any command runs; watching is stopped once the loop has
    // ended.
    state();
    int status = loop.run();
    store->stopWatching();
    return status;
}

int printDraft(cli::Arguments& args)
{
    // All three options are consumed before the checks and rejectRest, so any other word is
    // reported as unexpected. The address defaults to empty and the theme to light.
    auto boardFile = args.option("--board");
    std::string address = args.option("--address").value_or("");
    std::string theme = args.option("--theme").value_or("light");
    if (!boardFile)
        return usageError("draft needs --board FILE");
    if (theme != "light" && theme != "dark")
        return usageError("--theme is light or dark");
    if (int rejected = args.rejectRest(std::cerr))
        return rejected;
    auto text = cli::readFile(*boardFile, std::cerr, "lumora-agent");
    if (!text)
        return 1;
    auto document = JSON::decode(*text);
    if (!document) {
        std::cerr << "lumora-agent: " << *boardFile << " is not JSON: " << document.error().describe() << "\n";
        return 1;
    }
    // A list of boards yields its first element, and any other document is decoded as one board.
    const JSON& value = document->isArray() ? (*document)[0] : *document;
    auto board = Board::decode(value);
    if (!board) {
        std::cerr << "lumora-agent: " << *boardFile << " holds no board: " << board.error().describe() << "\n";
        return 1;
    }
    ProjectDraft draft = ProjectDraft::fromBoard(*board, address, theme);
    std::cout << encodeProjectFile(draft.projectJSON(draft.name)) << "\n";
    return 0;
}

}

int main(int argc, char** argv)
{
    // The program name is dropped, and help is recognised only as the first word.
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty())
        return usageError("no command given");
    if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        std::cout << usage;
        return 0;
    }
    std::string command = words[0];
    words.erase(words.begin());
    // These two commands take exactly two raw words, not parsed as options. Their output is
    // printed without a trailing newline.
    if (command == "snippet" || command == "install-command") {
        if (words.size() != 2)
            return usageError(command + " takes two arguments");
        std::cout << (command == "snippet" ? connectionSnippet(words[0], words[1]) : installCommand(words[0], words[1]));
        return 0;
    }
    // Other commands go through Arguments. installer and projects accept no options, so any extra
    // word exits with 64 before a sidecar is made; "foo bar" reports the unexpected argument 'bar'
    // rather than the unknown command.
    cli::Arguments args(std::move(words), "lumora-agent");
    if (command == "draft")
        return printDraft(args);
    if (int rejected = args.rejectRest(std::cerr))
        return rejected;
    if (command == "installer")
        return runInstaller();
    if (command == "projects")
        return runProjects();
    return usageError("unknown command " + command);
}
