#pragma once

// Replays of recorded calls into one of the core's state machines: one JSON object per line,
// naming the operation in "call" and its arguments in the other keys; one result line per call.
// Blank lines and lines starting with "#" are skipped, so recorded scenarios can carry notes.
// A line that is not a call (bad JSON, unknown call, missing or ill-typed argument) stops the
// replay with "FILE:LINE: reason" on standard error and exit code 1.
//
// Numbers that JSON cannot hold (times and coordinates used to test refusal) are written as the
// strings "NaN", "Infinity" and "-Infinity", in the replay and in its output alike.

#include "core/base/JSON.h"
#include "tools/lumora-core/Command.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::cli {

// The arguments of one call. Readers return a neutral value and remember the first problem, so
// a handler reads all it needs and the replay checks `failed()` afterwards.
class ReplayCall {
public:
    explicit ReplayCall(JSON call)
        : m_call(std::move(call))
    {
    }

    const JSON& raw() const { return m_call; }
    std::string name() const { return m_call["call"].string(); }

    double number(std::string_view key);
    std::optional<double> optionalNumber(std::string_view key);
    std::string string(std::string_view key);
    std::optional<std::string> optionalString(std::string_view key);
    bool boolean(std::string_view key, std::optional<bool> fallback = std::nullopt);
    const JSON& value(std::string_view key); // required, any kind but null
    void fail(std::string message);

    bool failed() const { return m_error.has_value(); }
    const std::string& error() const { return *m_error; }

private:
    JSON m_call;
    std::optional<std::string> m_error;
};

// A number for the output: finite numbers as they are, the others as "NaN", "Infinity" or
// "-Infinity".
JSON replayNumber(double value);
JSON replayNumber(const std::optional<double>& value); // absent: null
// A number of the replay: a JSON number or one of the three strings above.
std::optional<double> replayNumberFrom(const JSON& value);

// Runs the replay named by the command line (`replay FILE`, "-" for standard input). `handle`
// gets each call and returns the members of its result line besides "call".
int runReplay(Context& context, std::string_view usage, const std::function<JSON::Object(ReplayCall&)>& handle);

}
