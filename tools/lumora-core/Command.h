#pragma once

// lumora-core: a command line over LumoraCore for tests and for people inspecting the system.
// Each command group lives in its own file and registers itself with LUMORA_COMMAND_GROUP.

#include "tools/common/Arguments.h"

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
