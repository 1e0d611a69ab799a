#pragma once

// lumora-core: a command line over LumoraCore for tests and for people inspecting the system.
// Each command group lives in its own file and registers itself with LUMORA_COMMAND_GROUP.

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::cli {

// Exit codes shared by every command.
enum Exit : int {
    ExitOK = 0,
    ExitFailure = 1,   // a file could not be read, or input did not decode
    ExitResolver = 2,  // the resolver refused the pane
    ExitNotFound = 3,  // nothing matched
    ExitUsage = 64,    // the command line itself is wrong
};

// The words after the group name, with helpers for flags and options.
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
    // Words not consumed yet.
    const std::vector<std::string>& rest() const { return m_words; }
    // Prints a usage error naming the first unconsumed word; returns ExitUsage.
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

struct Group {
    std::string_view name;
    std::string_view usage; // one or more lines, each "NAME ARGS  description"
    int (*run)(Context&);
};

void registerGroup(const Group& group);

// Reads all of `in` (for commands that take a document on standard input).
std::string readAll(std::istream& in);
// Reads a whole file; nullopt (and a message on `err`) when it cannot be read.
std::optional<std::string> readFile(const std::string& path, std::ostream& err);

}

#define LUMORA_COMMAND_CONCAT_(a, b) a##b
#define LUMORA_COMMAND_CONCAT(a, b) LUMORA_COMMAND_CONCAT_(a, b)
#define LUMORA_COMMAND_GROUP(NAME, USAGE, RUN)                                                        \
    namespace {                                                                                      \
    const bool LUMORA_COMMAND_CONCAT(registered_, __LINE__) = [] {                                   \
        ::lumora::cli::registerGroup({ NAME, USAGE, RUN });                                         \
        return true;                                                                                 \
    }();                                                                                             \
    }
