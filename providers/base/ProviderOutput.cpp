/*
 * Sends the provider's single answer and reads its job. emit encodes the record, writes it and a
 * newline to the answer descriptor, then ends the process without any cleanup.
 * keepAnswerFromChildren replaces that descriptor with a close-on-exec copy of standard output and
 * points standard output itself at the null device. The other functions read standard input to its
 * end and write text to standard error.
 */
#include "providers/base/ProviderOutput.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumora {

namespace {

// Writes all of `bytes` to `fd`, riding out interrupted and partial writes; gives up silently on
// an error, since there is nobody left to tell.
void writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as an error too; retrying it could loop forever.
        if (written <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Where `emit` writes its line.
int answerDescriptor = STDOUT_FILENO;

}

void keepAnswerFromChildren()
{
    // The copy is numbered 3 or above, so it never lands on 0–2, and it is closed on exec, so no
    // child inherits it.
    int answer = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The copy is used only when all three steps succeed; otherwise emit keeps writing to standard
    // output, and a copy that was made is closed again.
    if (answer >= 0 && nowhere >= 0 && ::dup2(nowhere, STDOUT_FILENO) >= 0) {
        answerDescriptor = answer;
    } else if (answer >= 0) {
        ::close(answer);
    }
    if (nowhere >= 0)
        ::close(nowhere);
}

std::string encodedRecord(const JSON& record)
{
    if (!record.isObject())
        return "{}";
    return record.encode();
}

void emit(const JSON& record, int status)
{
    // The line is encoded before anything is written, so an encoding step can never leave half an
    // answer on the pipe.
    std::string line = encodedRecord(record);
    // A reader that went away must not turn the answer's exit status into death by SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    writeAll(answerDescriptor, line);
    writeAll(answerDescriptor, "\n");
    ::_exit(status);
}

JSON failureRecord(std::string_view message, std::string_view code)
{
    return JSON {
        { "screenshot", "" },
        { "httpStatus", nullptr },
        { "finalUrl", "" },
        { "loadMs", 0 },
        { "collected", nullptr },
        { "console", JSON::Array {} },
        { "failedRequests", JSON::Array {} },
        { "fidelityNotes", JSON::Array {} },
        { "analyticsBlockedRequests", 0 },
        { "error", JSON { { "code", code }, { "message", message } } },
    };
}

Expected<std::string, std::string> readStandardInput()
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // Reads in 64 KiB pieces until read returns 0 at the end of input; an interrupted read is
        // retried, and any other error discards what was read so far.
        ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Unexpected("The job could not be read from standard input: " + std::string(std::strerror(errno)));
        if (count == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

void writeStandardError(std::string_view text)
{
    writeAll(STDERR_FILENO, text);
}

}
