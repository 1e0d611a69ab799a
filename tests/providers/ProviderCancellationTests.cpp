// ProviderCancellation seen from outside: a probe program starts it, and the tests signal the
// probe, kill its parent and read the signal state of the children it starts.

#include "providers/base/ProviderCancellation.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned long long kSIGTERMBit = 1ull << (SIGTERM - 1); // 0x4000

// The probe program as a child with a line-based conversation over its standard input and output.
class Probe {
public:
    // `environment`: "NAME=value" entries that join the test's own environment.
    explicit Probe(std::vector<std::string> options, const std::vector<std::string>& environment = {})
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string program = lumora::test::binaryPath("lumora-test-cancellation-probe");
        std::vector<char*> argv { program.data() };
        for (auto& option : options)
            argv.push_back(option.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables(environment);
        for (char** variable = environ; *variable; ++variable)
            variables.emplace_back(*variable);
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        ::signal(SIGPIPE, SIG_IGN);
    }

    ~Probe()
    {
        closeInput();
        if (m_out >= 0)
            ::close(m_out);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t pid() const { return m_pid; }

    void send(const std::string& line)
    {
        std::string bytes = line + "\n";
        ASSERT_EQ(::write(m_in, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // The next line of output, or nullopt when none comes within `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        auto deadline = Clock::now() + timeout;
        for (;;) {
            if (auto end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd fd { m_out, POLLIN, 0 };
            if (left <= 0 || ::poll(&fd, 1, int(left)) <= 0)
                return std::nullopt;
            char chunk[4096];
            ssize_t count = ::read(m_out, chunk, sizeof chunk);
            if (count <= 0)
                return std::nullopt;
            m_buffer.append(chunk, std::size_t(count));
        }
    }

    // The words of the next line, which must begin with `head`.
    std::vector<std::string> expect(const std::string& head)
    {
        auto line = readLine();
        EXPECT_TRUE(line && line->starts_with(head)) << (line ? *line : "(no line)");
        std::vector<std::string> words;
        std::istringstream in(line.value_or(""));
        for (std::string word; in >> word;)
            words.push_back(word);
        return words;
    }

    // Name → bit mask of the SigCgt/SigIgn/SigBlk lines up to "end".
    std::map<std::string, unsigned long long> signalMasks(const std::string& command)
    {
        send(command);
        std::map<std::string, unsigned long long> masks;
        for (auto line = readLine(); line && *line != "end"; line = readLine()) {
            auto colon = line->find(':');
            std::string hex = line->substr(line->find_first_not_of(" \t", colon + 1));
            unsigned long long mask = 0;
            std::from_chars(hex.data(), hex.data() + hex.size(), mask, 16);
            masks[line->substr(0, colon)] = mask;
        }
        return masks;
    }

    void closeInput()
    {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }

    // The exit status after the end of input, or 128 + signal.
    int finish()
    {
        closeInput();
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

pid_t number(const std::string& word)
{
    pid_t value = 0;
    std::from_chars(word.data(), word.data() + word.size(), value);
    return value;
}

// The probe started under a middle process (`--grandchild`): the two announce themselves in
// either order; the probe's pid, or 0.
pid_t grandchild(Probe& middle)
{
    pid_t probe = 0;
    for (int line = 0; line < 2; ++line) {
        auto words = middle.expect("");
        if (words.size() == 2 && words[0] == "child")
            probe = number(words[1]);
    }
    return probe;
}

}

TEST(ProviderCancellation, SIGTERMSetsTheFlagInsteadOfEndingTheProcess)
{
    // SIGINT (Ctrl-C in a terminal) the same way.
    for (int signal : { SIGTERM, SIGINT }) {
        Probe probe({});
        probe.expect("started");
        // A living parent is no reason to stop: several watch periods pass without the flag.
        probe.send("wait-flag 500");
        EXPECT_EQ(probe.readLine(), "flag 0") << signal;

        ASSERT_EQ(::kill(probe.pid(), signal), 0);
        probe.send("wait-flag 2000");
        EXPECT_EQ(probe.readLine(), "flag 1") << signal;
        // Still running, and it ends the ordinary way.
        probe.send("wait-flag 0");
        EXPECT_EQ(probe.readLine(), "flag 1") << signal;
        EXPECT_EQ(probe.finish(), 0) << signal;
    }
}

TEST(ProviderCancellation, ChildrenKeepTheDefaultSIGTERM)
{
    Probe probe({});
    probe.expect("started");
    auto own = probe.signalMasks("own-signals");
    EXPECT_NE(own["SigCgt"] & kSIGTERMBit, 0u) << "the probe catches SIGTERM";
    EXPECT_EQ(own["SigIgn"] & kSIGTERMBit, 0u);
    EXPECT_EQ(own["SigBlk"] & kSIGTERMBit, 0u);

    auto child = probe.signalMasks("child-signals");
    ASSERT_TRUE(child.contains("SigIgn") && child.contains("SigBlk"));
    EXPECT_EQ(child["SigIgn"] & kSIGTERMBit, 0u) << "an ignored SIGTERM would pass on to every child";
    EXPECT_EQ(child["SigBlk"] & kSIGTERMBit, 0u) << "a blocked SIGTERM would pass on to every child";
    EXPECT_EQ(child["SigCgt"] & kSIGTERMBit, 0u);
}

TEST(ProviderCancellation, LosingTheParentSetsTheFlagWithinTwoWatchPeriods)
{
    // The probe's parent is a middle process that the test kills; the probe is re-parented.
    Probe middle({ "--grandchild" });
    pid_t probe = grandchild(middle);
    ASSERT_GT(probe, 0);
    middle.send("wait-flag 300");
    EXPECT_EQ(middle.readLine(), "flag 0");

    middle.send("wait-flag 3000");
    auto killed = Clock::now();
    ASSERT_EQ(::kill(middle.pid(), SIGKILL), 0);
    auto answer = middle.readLine();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
    ::kill(probe, SIGKILL);
    EXPECT_EQ(answer, "flag 1");
    // The parent watch looks every 200 ms, so the flag comes within two periods on a quiet
    // machine; a watch that missed the parent's end answers "flag 0" when the 3 s wait gives up.
    // The bound leaves a loaded machine its time.
    EXPECT_LT(elapsed.count(), 3000);
}

TEST(ProviderCancellation, WithoutTheParentWatchOnlySignalsCount)
{
    // The idle watcher is started detached and outlives its parent on purpose.
    Probe middle({ "--grandchild", "--no-parent-watch" });
    pid_t probe = grandchild(middle);
    ASSERT_GT(probe, 0);
    middle.send("wait-flag 1000");
    ASSERT_EQ(::kill(middle.pid(), SIGKILL), 0);
    auto answer = middle.readLine();
    ::kill(probe, SIGKILL);
    EXPECT_EQ(answer, "flag 0");
}

TEST(ProviderCancellation, AParentThatRefusesSignalsIsStillThere)
{
    // EPERM answers kill(parent, 0) when the parent belongs to another user; only ESRCH or a
    // changed parent id mean it is gone.
    Probe probe({ "--refusing-parent" });
    probe.expect("started");
    probe.send("wait-flag 700");
    EXPECT_EQ(probe.readLine(), "flag 0");
    EXPECT_EQ(probe.finish(), 0);
}

TEST(ProviderCancellation, NewProcessGroupOnlyWhenAsked)
{
    Probe leader({ "--new-group" });
    auto started = leader.expect("started");
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[1], started[2]) << "pgid = pid";

    Probe member({});
    auto plain = member.expect("started");
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(number(plain[2]), ::getpgrp()) << "the group is left as it was";
}

TEST(ProviderCancellation, AProgramOrphanedBeforeItStartsStopsAtTheFirstLook)
{
    // The spawner is gone before the program looks: its parent is init from the start, which no
    // process that starts the provider ever is.
    Probe probe({ "--orphan" });
    probe.expect("started");
    auto parent = probe.expect("parent");
    ASSERT_EQ(parent.size(), 2u);
    if (number(parent[1]) != 1)
        GTEST_SKIP() << "orphans go to a subreaper here (" << parent[1] << "), not to init";
    auto asked = Clock::now();
    probe.send("wait-flag 3000");
    auto answer = probe.readLine();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    // Without the rule the watch measures against init for ever and the 3 s wait gives up.
    EXPECT_EQ(answer, "flag 1");
    EXPECT_LT(elapsed.count(), 3000);
}

TEST(ProviderCancellation, TheProcessNamedInTheEnvironmentMustExist)
{
    // LUMORA_PARENT_PID names a process beside the parent: gone (reaped) or ended but not reaped
    // yet (a zombie), it stops the program as a lost parent does.
    for (bool reaped : { true, false }) {
        pid_t named = -1;
        char sleep[] = "/bin/sleep", seconds[] = "60";
        char* argv[] = { sleep, seconds, nullptr };
        ASSERT_EQ(posix_spawn(&named, sleep, nullptr, nullptr, argv, environ), 0);
        Probe probe({}, { "LUMORA_PARENT_PID=" + std::to_string(named) });
        probe.expect("started");
        probe.send("wait-flag 500");
        EXPECT_EQ(probe.readLine(), "flag 0") << reaped;

        ASSERT_EQ(::kill(named, SIGKILL), 0);
        if (reaped)
            ::waitpid(named, nullptr, 0);
        probe.send("wait-flag 3000");
        EXPECT_EQ(probe.readLine(), "flag 1") << reaped;
        if (!reaped)
            ::waitpid(named, nullptr, 0);
    }
}

TEST(ProviderCancellation, OnlyAWholeProcessIdNamesAProcess)
{
    using lumora::ProviderCancellation;
    const pid_t self = 4321;
    const std::pair<const char*, std::optional<pid_t>> cases[] = {
        { nullptr, std::nullopt }, { "", std::nullopt }, { "abc", std::nullopt }, { "0", std::nullopt }, { "1", std::nullopt },
        { "-5", std::nullopt }, { " 42", std::nullopt }, { "42 ", std::nullopt }, { "42x", std::nullopt }, { "4321", std::nullopt },
        { "99999999999", std::nullopt }, { "4294967338", std::nullopt }, { "42", 42 }, { "0042", 42 },
    };
    for (const auto& [text, pid] : cases)
        EXPECT_EQ(ProviderCancellation::namedParent(text, self), pid) << (text ? text : "(unset)");
}

TEST(ProviderCancellation, WhenTheWatchedProcessesCountAsGone)
{
    using lumora::ProviderCancellation;
    // 100 and 200 exist, 300 belongs to another user, everything else is gone.
    auto probe = [](pid_t pid) -> int { return pid == 100 || pid == 200 ? 0 : pid == 300 ? EPERM : ESRCH; };
    struct Case {
        pid_t parent, current;
        std::optional<pid_t> named;
        bool lost;
    };
    const Case cases[] = {
        { 100, 100, std::nullopt, false },
        { 300, 300, std::nullopt, false }, // refuses the signal, still there
        { 100, 1, std::nullopt, true },    // handed to init
        { 100, 200, std::nullopt, true },  // handed to a subreaper
        { 400, 400, std::nullopt, true },  // gone, not yet noticed by the kernel's hand-over
        { 1, 1, std::nullopt, true },      // init from the start: orphaned before it looked
        { 0, 0, std::nullopt, false },     // no parent to watch
        { 100, 100, 200, false },
        { 100, 100, 300, false },
        { 100, 100, 400, true },
        { 0, 0, 400, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProviderCancellation::parentLost(c.parent, c.current, c.named, probe), c.lost)
            << c.parent << " " << c.current << " " << c.named.value_or(-1);
}
