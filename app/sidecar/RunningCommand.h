#pragma once

// RunningCommand: one child process of the QC engine manager (an engine command, the agent-access
// server), started as an argv array with its whole environment given, standard input inherited,
// both outputs piped, in a process group of its own.
//
// Why a group: the engine starts renders, browsers and helpers of its own. Asking only the
// engine to end leaves them running; every signal here goes to the whole group. Ending a command
// is SIGTERM to the group, then SIGKILL to the group 3 seconds later unless the command has
// ended and its group is empty. A command that ends by itself is followed the same way by what
// is left of its group. The child also asks the kernel for SIGTERM when the application
// dies (PR_SET_PDEATHSIG), so that a killed application leaves no engine behind; the engine's
// parent guard ends its group then.
//
// Both pipes are read on the main context (no threads, no locks): lines go to the handlers as
// they complete. After the process has ended the pipes are read until both are at their end, or
// for at most 1 second (a grandchild that inherited them may hold them for ever); then they are
// closed and the completion runs, once, with every byte of both outputs and the status: the exit
// code, else 128 + the signal number.
//
// A limit (CommandTimeouts) ends the command when it runs out; the completion then says after
// how long. An install's limit restarts with every line on standard output.
//
// Callbacks hold the command strongly while they are pending, so a started command runs to its
// completion even when nobody else keeps it. Main thread only.

#include "app/sidecar/CommandTimeouts.h"
#include "app/sidecar/LineAccumulator.h"
#include "app/sidecar/MainContextTimer.h"
#include "core/base/Expected.h"
#include "core/base/TestOrQARun.h"

#include <gio/gio.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

struct CommandSpec {
    std::filesystem::path executable;
    // The arguments after the executable.
    std::vector<std::string> arguments;
    // The child's whole environment.
    ProcessEnvironment environment;
    std::optional<CommandTimeouts::Limit> limit;
    // A last line of standard error without a line feed is handed on at the end too (the
    // agent-access server's error text is read as lines, to the last one).
    bool finishErrorLines = false;
};

struct CommandEnd {
    std::string output; // every byte of standard output
    std::string error;  // every byte of standard error
    int status = -1;    // the exit code, else 128 + the signal number
    // The limit in milliseconds when the command was ended for running out of time.
    std::optional<double> timedOutAfter;
};

struct CommandHandlers {
    std::function<void(const std::string& line)> outputLine;
    std::function<void(const std::string& line)> errorLine;
    std::function<void(CommandEnd)> completion;
};

class RunningCommand : public std::enable_shared_from_this<RunningCommand> {
public:
    static constexpr double killDelayMilliseconds = 3000;
    static constexpr double drainMilliseconds = 1000;

    // Launches the process; the system's description of why it could not be started otherwise.
    // No handler runs before this returns.
    static Expected<std::shared_ptr<RunningCommand>, std::string> start(CommandSpec spec, CommandHandlers handlers);

    ~RunningCommand();
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;

    // The process id, which is also its process group's id.
    pid_t processID() const { return m_pid; }
    const std::vector<std::string>& arguments() const { return m_arguments; }
    bool hasExited() const { return m_exited; }
    bool hasCompleted() const { return m_completed; }

    // SIGTERM to the group now; SIGKILL to it 3 seconds later unless the command has ended and
    // nothing of its group is left.
    void terminate();
    // SIGKILL to the group now.
    void kill();
    // True while any process of the group exists.
    bool groupIsAlive() const;

    struct Private { };
    RunningCommand(Private, CommandSpec spec, CommandHandlers handlers);

private:
    struct Pipe {
        GInputStream* stream = nullptr; // owned by the process
        std::string bytes;
        LineAccumulator lines;
        bool open = true;
    };

    bool launch(std::string& error);
    void read(Pipe& pipe);
    static void readDone(GObject* source, GAsyncResult* result, gpointer data);
    static void waitDone(GObject* source, GAsyncResult* result, gpointer data);
    void received(Pipe& pipe, const char* data, std::size_t size);
    void armLimit();
    void finishIfDone();
    void signalGroup(int signal) const;

    CommandSpec m_spec;
    CommandHandlers m_handlers;
    std::vector<std::string> m_arguments;
    GSubprocess* m_process = nullptr;
    GCancellable* m_cancellable = nullptr;
    pid_t m_pid = 0;
    Pipe m_output;
    Pipe m_error;
    bool m_exited = false;
    bool m_drained = false;
    bool m_completed = false;
    int m_status = -1;
    std::optional<double> m_timedOutAfter;
    MainContextTimer m_limitTimer;
    MainContextTimer m_drainTimer;
    MainContextTimer m_killTimer;
};

}
