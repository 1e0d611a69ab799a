#include "app/sidecar/RunningCommand.h"

#include "app/sidecar/ChildEnvironment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumora {

namespace {

constexpr gsize readSize = 64 * 1024;

struct ChildStart {
    pid_t parent;
    // Write end of a close-on-exec pipe: the child writes its process ID there before it execs.
    int reportID;
};

// Runs in the child between fork and exec: only async-signal-safe calls. The child leads a
// group of its own, hears of the application's death, and starts with the default handling of
// the signals that end it and nothing blocked, whatever the application did with them.
void childSetup(gpointer data)
{
    const auto* start = static_cast<const ChildStart*>(data);
    ::setpgid(0, 0);
    pid_t self = ::getpid();
    ssize_t written [[maybe_unused]] = ::write(start->reportID, &self, sizeof self);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : { SIGTERM, SIGINT, SIGHUP, SIGPIPE })
        ::signal(signal, SIG_DFL);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The application died before the request took effect: nobody will send the signal.
    if (::getppid() != start->parent)
        ::_exit(127);
}

using Strong = std::shared_ptr<RunningCommand>;

}

Expected<std::shared_ptr<RunningCommand>, std::string> RunningCommand::start(CommandSpec spec, CommandHandlers handlers)
{
    auto command = std::make_shared<RunningCommand>(Private {}, std::move(spec), std::move(handlers));
    std::string error;
    if (!command->launch(error))
        return Unexpected(std::move(error));
    return command;
}

RunningCommand::RunningCommand(Private, CommandSpec spec, CommandHandlers handlers)
    : m_spec(std::move(spec))
    , m_handlers(std::move(handlers))
    , m_arguments(m_spec.arguments)
{
}

RunningCommand::~RunningCommand()
{
    if (m_cancellable) {
        g_cancellable_cancel(m_cancellable);
        g_object_unref(m_cancellable);
    }
    if (m_process)
        g_object_unref(m_process);
}

bool RunningCommand::launch(std::string& error)
{
    std::vector<std::string> argvText { m_spec.executable.string() };
    argvText.insert(argvText.end(), m_spec.arguments.begin(), m_spec.arguments.end());
    std::vector<const char*> argv;
    for (const std::string& word : argvText)
        argv.push_back(word.c_str());
    argv.push_back(nullptr);
    std::vector<std::string> entries = environmentEntries(m_spec.environment);
    std::vector<const char*> envp;
    for (const std::string& entry : entries)
        envp.push_back(entry.c_str());
    envp.push_back(nullptr);

    // The process ID comes from the child itself: the subprocess object forgets it once the
    // process has been reaped, which for a command that ends at once (leaving a helper behind in
    // its group) can happen before the spawn call has returned here.
    int idPipe[2];
    if (::pipe2(idPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        return false;
    }
    ChildStart childStart { ::getpid(), idPipe[1] };
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE | G_SUBPROCESS_FLAGS_STDIN_INHERIT));
    g_subprocess_launcher_set_environ(launcher, const_cast<gchar**>(envp.data()));
    g_subprocess_launcher_set_child_setup(launcher, childSetup, &childStart, nullptr);
    GError* failure = nullptr;
    m_process = g_subprocess_launcher_spawnv(launcher, argv.data(), &failure);
    g_object_unref(launcher);
    ::close(idPipe[1]);
    if (m_process) {
        // The spawn returns once the child has exec'd, so its report is already in the pipe (the read
        // never waits).
        pid_t reported = 0;
        ssize_t got;
        do
            got = ::read(idPipe[0], &reported, sizeof reported);
        while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof reported) && reported > 0)
            m_pid = reported;
    }
    ::close(idPipe[0]);
    if (!m_process) {
        error = failure ? failure->message : "The process could not be started.";
        g_clear_error(&failure);
        return false;
    }

    // The child makes its group itself; doing it here as well closes the window before it has.
    if (m_pid > 0)
        ::setpgid(m_pid, m_pid);

    m_cancellable = g_cancellable_new();
    m_output.stream = g_subprocess_get_stdout_pipe(m_process);
    m_error.stream = g_subprocess_get_stderr_pipe(m_process);
    read(m_output);
    read(m_error);
    g_subprocess_wait_async(m_process, m_cancellable, waitDone, new Strong(shared_from_this()));
    armLimit();
    return true;
}

void RunningCommand::read(Pipe& pipe)
{
    g_input_stream_read_bytes_async(pipe.stream, readSize, G_PRIORITY_DEFAULT, m_cancellable, readDone, new Strong(shared_from_this()));
}

void RunningCommand::readDone(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Strong> self(static_cast<Strong*>(data));
    RunningCommand& command = **self;
    Pipe& pipe = G_INPUT_STREAM(source) == command.m_output.stream ? command.m_output : command.m_error;
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    gsize size = 0;
    const char* chunk = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    if (!bytes || size == 0) {
        // The end of the pipe, a read error, or the reads were called off at completion.
        g_clear_error(&error);
        if (bytes)
            g_bytes_unref(bytes);
        pipe.open = false;
        command.finishIfDone();
        return;
    }
    std::string copy(chunk, size);
    g_bytes_unref(bytes);
    if (command.m_completed)
        return;
    command.received(pipe, copy.data(), copy.size());
    if (!command.m_completed)
        command.read(pipe);
}

void RunningCommand::received(Pipe& pipe, const char* data, std::size_t size)
{
    pipe.bytes.append(data, size);
    auto lines = pipe.lines.append(std::string_view(data, size));
    bool output = &pipe == &m_output;
    if (output && !lines.empty() && m_spec.limit && m_spec.limit->restartsOnOutput && !m_exited)
        armLimit();
    const auto& handler = output ? m_handlers.outputLine : m_handlers.errorLine;
    if (!handler)
        return;
    for (const std::string& line : lines)
        handler(line);
}

void RunningCommand::waitDone(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Strong> self(static_cast<Strong*>(data));
    RunningCommand& command = **self;
    GError* error = nullptr;
    if (!g_subprocess_wait_finish(G_SUBPROCESS(source), result, &error)) {
        // Only our own cancellation at destruction gets here; nothing is left to report to.
        g_clear_error(&error);
        return;
    }
    command.m_exited = true;
    GSubprocess* process = G_SUBPROCESS(source);
    if (g_subprocess_get_if_exited(process))
        command.m_status = g_subprocess_get_exit_status(process);
    else if (g_subprocess_get_if_signaled(process))
        command.m_status = 128 + g_subprocess_get_term_sig(process);
    command.m_limitTimer.cancel();
    // What the command left behind in its group (a helper sent to the background) ends with it:
    // once the command is gone nothing else would ever ask it to.
    if (command.groupIsAlive())
        command.terminate();
    std::weak_ptr<RunningCommand> weak = command.weak_from_this();
    command.m_drainTimer.start(drainMilliseconds, [weak] {
        if (auto alive = weak.lock()) {
            alive->m_drained = true;
            alive->finishIfDone();
        }
    });
    command.finishIfDone();
}

void RunningCommand::finishIfDone()
{
    if (m_completed || !m_exited)
        return;
    if ((m_output.open || m_error.open) && !m_drained)
        return;
    m_completed = true;
    m_drainTimer.cancel();
    m_limitTimer.cancel();
    // Reads still pending (a grandchild holds a pipe) are called off; the pipes close with the
    // process object.
    g_cancellable_cancel(m_cancellable);
    if (m_spec.finishErrorLines && m_handlers.errorLine) {
        if (auto last = m_error.lines.finish())
            m_handlers.errorLine(*last);
    }
    CommandEnd end { std::move(m_output.bytes), std::move(m_error.bytes), m_status, m_timedOutAfter };
    // The handlers go with the completion, so that nothing they hold outlives the command's end.
    auto completion = std::move(m_handlers.completion);
    m_handlers = {};
    if (completion)
        completion(std::move(end));
}

void RunningCommand::armLimit()
{
    if (!m_spec.limit)
        return;
    double milliseconds = m_spec.limit->milliseconds;
    std::weak_ptr<RunningCommand> weak = weak_from_this();
    m_limitTimer.start(milliseconds, [weak, milliseconds] {
        auto command = weak.lock();
        if (!command || command->m_exited)
            return;
        command->m_timedOutAfter = milliseconds;
        command->terminate();
    });
}

void RunningCommand::signalGroup(int signal) const
{
    if (m_pid > 0)
        ::kill(-m_pid, signal);
}

bool RunningCommand::groupIsAlive() const
{
    return m_pid > 0 && ::kill(-m_pid, 0) == 0;
}

void RunningCommand::terminate()
{
    if (m_exited && !groupIsAlive())
        return;
    signalGroup(SIGTERM);
    if (m_killTimer.active())
        return;
    // Held strongly: a helper of the group that ignores SIGTERM must still be ended after the
    // command itself has completed and been let go.
    m_killTimer.start(killDelayMilliseconds, [command = shared_from_this()] {
        if (!command->m_exited || command->groupIsAlive())
            command->kill();
    });
}

void RunningCommand::kill()
{
    signalGroup(SIGKILL);
}

}
