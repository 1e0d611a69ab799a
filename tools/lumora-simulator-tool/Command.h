#pragma once

// lumora-simulator-tool: a command line over the real-Safari provider's simulator side, for
// tests and for people inspecting screenshots and simulators. Each command group lives in its
// own file and registers its commands with LUMORA_SIMULATOR_COMMAND.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::simcli {

// Exit codes shared by every command.
enum Exit : int {
    ExitOK = 0,
    ExitFailure = 1, // a file could not be read, a screenshot was refused, or a tool failed
    ExitUsage = 64,  // the command line itself is wrong
};

// The words after the command name, with helpers for flags and options.
class Arguments {
public:
    explicit Arguments(std::vector<std::string> words)
        : m_words(std::move(words))
    {
    }

    // Removes and returns the first word that is not an option, if any.
    std::optional<std::string> next();
    // Removes `--name` if present.
    bool flag(std::string_view name);
    // Removes `--name VALUE` or `--name=VALUE` and returns VALUE.
    std::optional<std::string> option(std::string_view name);
    const std::vector<std::string>& rest() const { return m_words; }
    // Prints a usage error naming the first unconsumed word; returns ExitUsage (ExitOK when
    // every word was used).
    int rejectRest(std::ostream& err) const;

private:
    std::vector<std::string> m_words;
};

struct Context {
    Arguments& args;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

struct Command {
    std::string_view name;
    std::string_view usage; // one or more lines, each "NAME ARGS  description"
    int (*run)(Context&);
};

void registerCommand(const Command& command);

// Reads a whole file; nullopt (and a message on `err`) when it cannot be read.
std::optional<std::string> readFile(const std::string& path, std::ostream& err);
// Prints "lumora-simulator-tool: <message>" on `err` and returns `code`.
int fail(std::ostream& err, std::string_view message, int code = ExitFailure);

}

#define LUMORA_SIMULATOR_COMMAND_CONCAT_(a, b) a##b
#define LUMORA_SIMULATOR_COMMAND_CONCAT(a, b) LUMORA_SIMULATOR_COMMAND_CONCAT_(a, b)
#define LUMORA_SIMULATOR_COMMAND(NAME, USAGE, RUN)                                                    \
    namespace {                                                                                      \
    const bool LUMORA_SIMULATOR_COMMAND_CONCAT(registered_, __LINE__) = [] {                         \
        ::lumora::simcli::registerCommand({ NAME, USAGE, RUN });                                    \
        return true;                                                                                 \
    }();                                                                                             \
    }
