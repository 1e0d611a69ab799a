// A display of the test's own, for test programs that drive real input.
//
// The pointer and the keyboard belong to a whole X display: two tests clicking and typing on one
// display take each other's input and focus. Linked into a test program, this file starts an Xvfb
// server before anything else of the program runs, points DISPLAY at it (the tools the test
// starts inherit it) and stops it when the program ends, so such tests can run side by side, each
// with a display nobody else touches. Listing the program's tests needs no display.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

pid_t serverProcess = -1;

bool onlyListsTests()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    while (std::getline(file, argument, '\0')) {
        if (argument == "--gtest_list_tests")
            return true;
    }
    return false;
}

void stopServer()
{
    if (serverProcess <= 0)
        return;
    kill(serverProcess, SIGTERM);
    int status = 0;
    while (waitpid(serverProcess, &status, 0) < 0 && errno == EINTR) { }
    serverProcess = -1;
}

// Starts Xvfb on the first free display; it writes the display's number to the pipe once it
// accepts connections.
bool startServer()
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return false;
    pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) {
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    if (child == 0) {
        // The server ends with the test program, however the program ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        std::string fd = std::to_string(ready[1]);
        fcntl(ready[1], F_SETFD, 0);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "3840x2160x24", "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c;
    ssize_t n;
    while ((n = read(ready[0], &c, 1)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (c == '\n')
            break;
        number += c;
    }
    close(ready[0]);
    serverProcess = child;
    if (number.empty()) {
        stopServer();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("XAUTHORITY");
    unsetenv("WAYLAND_DISPLAY");
    std::atexit(stopServer);
    return true;
}

const bool started = [] {
    if (onlyListsTests())
        return false;
    if (!startServer()) {
        std::fprintf(stderr, "the test's own display (Xvfb) did not start\n");
        std::exit(1);
    }
    return true;
}();

}
