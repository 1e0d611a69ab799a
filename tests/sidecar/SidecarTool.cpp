/*
 * Test helpers for running lumora-sidecar: reading and writing small files, file modes, finding
 * the live members of a process group by scanning /proc, and polling a condition until a deadline.
 * ToolRun answers questions from the JSON lines the tool printed; "published" events carry a field
 * name and value, and "jobs" values give the process groups of engine commands. RunningTool starts
 * a program in the background with posix_spawn, sending its standard output to a file that can be
 * read while it runs. The fixture gives each test a private root folder and numbers every steps,
 * scenario and output file it writes. It also collects job groups and kills them with SIGKILL in
 * TearDown.
 */
#include "tests/sidecar/SidecarTool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace lumora::test {

// A file that cannot be opened reads as an empty string, so the caller sees "" rather than an
// error.
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& file, const std::string& text)
{
    // The temporary stream truncates the file and is closed at the end of the statement, so the
    // text is on disk when the call returns.
    std::ofstream(file, std::ios::binary) << text;
}

unsigned modeOf(const fs::path& path)
{
    struct stat info {};
    // Keeps the permission bits plus setuid, setgid and sticky; returns 0 when stat fails, which
    // never equals an expected mode.
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Builds the list from /proc/<pid>/stat, keeping processes whose process-group field equals
// `group`.
std::vector<pid_t> groupMembers(pid_t group)
{
    std::vector<pid_t> members;
    std::error_code error;
    // The error_code form makes a missing /proc yield an empty list instead of throwing.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        // Only all-digit entries in /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = readText(entry.path() / "stat");
        // The command name sits in parentheses and may itself contain spaces or ')', so parsing
        // starts after the last ')'; a process that vanished reads as empty text and is skipped
        // here.
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        // After ") " the fields run: state, parent pid, process group.
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long parent = 0, pgid = 0;
        fields >> state >> parent >> pgid;
        // Z (zombie) and X (dead) are left out, because those processes have already ended.
        if (pgid == group && state != "Z" && state != "X")
            members.push_back(std::stoi(name));
    }
    return members;
}

// Polls every 20 ms and tests once more after the deadline, so a condition that becomes true just
// at the deadline still counts, and a zero timeout still tests once.
bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// MARK: ToolRun

std::vector<JSON> ToolRun::events(std::string_view name) const
{
    std::vector<JSON> found;
    for (const JSON& line : lines) {
        if (line["event"].string() == name)
            found.push_back(line);
    }
    return found;
}

std::vector<JSON> ToolRun::values(std::string_view field) const
{
    std::vector<JSON> found;
    // Only "published" lines count, in the order printed, so values(field).front() is the value at
    // start and back() the latest.
    for (const JSON& line : events("published")) {
        if (line["name"].string() == field)
            found.push_back(line["value"]);
    }
    return found;
}

bool ToolRun::had(std::string_view field, const JSON& value) const
{
    auto all = values(field);
    return std::find(all.begin(), all.end(), value) != all.end();
}

JSON ToolRun::last(std::string_view field) const
{
    auto all = values(field);
    // A null JSON means the field was never published; tests compare against JSON() to assert that
    // no notice was given.
    return all.empty() ? JSON() : all.back();
}

JSON ToolRun::completion(std::string_view label) const
{
    // Returns the first completion line with that label, or null when there is none.
    for (const JSON& line : events("completion")) {
        if (line["label"].string() == label)
            return line;
    }
    return JSON();
}

std::vector<std::string> ToolRun::texts(std::string_view event, std::string_view label) const
{
    std::vector<std::string> found;
    for (const JSON& line : events(event)) {
        if (line["label"].string() == label)
            found.push_back(line["text"].string());
    }
    return found;
}

JSON ToolRun::call(std::string_view operation) const
{
    for (const JSON& line : events("call")) {
        if (line["do"].string() == operation)
            return line;
    }
    return JSON();
}

pid_t ToolRun::jobGroup(std::string_view command) const
{
    // Each "jobs" value is an array of job objects; a job matches when its first argument equals
    // `command` (for example "engines" matches ["engines","list","--json"]), and its "pid" is
    // taken as the group ID. Returns 0 when no job matches.
    for (const JSON& jobs : values("jobs")) {
        for (const JSON& job : jobs.array()) {
            if (job["arguments"][0].string() == command)
                return static_cast<pid_t>(job["pid"].number());
        }
    }
    return 0;
}

std::string ToolRun::diagnostics() const
{
    // Truncated to 6000 characters of stdout and 2000 of stderr to keep failure messages short.
    return process.out.substr(0, 6000) + "\n" + process.err.substr(0, 2000);
}

ToolRun RunningTool::read() const
{
    ToolRun run;
    // Reads only the output file, so process.err stays empty; it can be called while the tool
    // still runs and then sees the lines written so far.
    run.process.out = readText(output);
    run.lines = jsonLines(run.process.out);
    return run;
}

int RunningTool::stop(int signal)
{
    // Returns -1 for a tool that never started or was already stopped; pid is reset to 0 after the
    // wait, so stopping twice sends no second signal.
    if (pid <= 0)
        return -1;
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = 0;
    // A normal exit gives its code, and a signal gives 128 plus the signal number; for example,
    // SIGKILL gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// MARK: The fixture

void SidecarToolTest::SetUp()
{
    // An empty path means the private folder could not be made. The data folder is not created
    // here; the tool makes it on its first start.
    m_root = privateFolder("lumora-sidecar-test");
    ASSERT_FALSE(m_root.empty());
    m_data = m_root / "data";
}

void SidecarToolTest::TearDown()
{
    // A negative pid signals the whole group, ending helpers that outlived their engine even when
    // the test failed early.
    for (pid_t group : m_groups)
        ::kill(-group, SIGKILL);
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

std::string SidecarToolTest::scenario(const std::string& rules)
{
    // One counter names the steps, scenario and output files, so no two files written in a test
    // collide.
    fs::path file = m_root / ("scenario-" + std::to_string(++m_files) + ".json");
    writeText(file, rules);
    // Returns an environment entry ready to pass to tool() or startTool().
    return "LUMORA_QC_SCENARIO=" + file.string();
}

std::vector<std::string> SidecarToolTest::toolArguments(const std::string& steps, const std::vector<std::string>& arguments)
{
    fs::path stepsFile = m_root / ("steps-" + std::to_string(++m_files) + ".json");
    writeText(stepsFile, steps);
    // --data and --steps always come first, followed by the caller's extra arguments.
    std::vector<std::string> words { "--data", m_data.string(), "--steps", stepsFile.string() };
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

ToolRun SidecarToolTest::tool(const std::string& steps, std::vector<std::string> arguments, std::vector<std::string> environment)
{
    ToolRun run;
    run.process = runProcess(binaryPath("lumora-sidecar"), toolArguments(steps, arguments), {}, environment);
    run.lines = jsonLines(run.process.out);
    // Records the groups of "run" and "engines" jobs so that TearDown kills anything they left
    // behind; startTool does not do this, so its callers use cleanUpGroup.
    for (const char* command : { "run", "engines" }) {
        if (pid_t group = run.jobGroup(command))
            m_groups.push_back(group);
    }
    return run;
}

RunningTool SidecarToolTest::startTool(const std::string& steps, std::vector<std::string> arguments, std::vector<std::string> environment)
{
    return startProgram(binaryPath("lumora-sidecar"), toolArguments(steps, arguments), environment,
        m_root / ("output-" + std::to_string(++m_files)));
}

RunningTool startProgram(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, const fs::path& output)
{
    RunningTool running;
    running.output = output;
    // argv points into the strings of argvText, so argvText must outlive the spawn; the array ends
    // with nullptr as exec requires.
    std::vector<std::string> argvText { program };
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : argvText)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    // The given entries come first, followed by every inherited entry whose name is not given; for
    // example, passing "PATH=/x" drops the inherited PATH.
    std::vector<std::string> entries = environment;
    for (char** entry = environ; *entry; ++entry) {
        // An entry without '=' counts as a name on its own.
        bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& given) { return nameOf(given) == nameOf(*entry); });
        if (!replaced)
            entries.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output (fd 1) goes to the file, created with mode 0600 and truncated; standard
    // error is inherited.
    posix_spawn_file_actions_addopen(&actions, 1, running.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program path is used as is, with no PATH search. When spawning fails, pid stays 0, which
    // stop() treats as not started and tests check with ASSERT_GT.
    if (posix_spawn(&running.pid, argvText[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        running.pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return running;
}

}
