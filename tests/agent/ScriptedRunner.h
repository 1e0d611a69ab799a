#pragma once

// A runner of engine commands for the agent models' tests: it records every call and completes
// it when the test says so, with the output, error text and status the test gives.

#include "app/sidecar/agents/EngineRunner.h"

#include <deque>
#include <string>
#include <vector>

namespace lumora::test {

struct ScriptedRunner {
    struct Call {
        std::vector<std::string> arguments;
        ProcessEnvironment environment;
        EngineCompletion completion;
    };
    std::vector<Call> calls;
    std::deque<std::size_t> open; // indexes of calls not yet completed, oldest first

    EngineRunner runner()
    {
        return [this](std::vector<std::string> arguments, ProcessEnvironment environment, EngineCompletion completion) {
            calls.push_back({ std::move(arguments), std::move(environment), std::move(completion) });
            open.push_back(calls.size() - 1);
        };
    }
    // Completes the oldest open call.
    void complete(const std::string& output, const std::string& errorText, int status)
    {
        std::size_t index = open.front();
        open.pop_front();
        EngineCompletion completion = calls[index].completion;
        completion(output, errorText, status);
    }
    std::vector<std::string> commandLines() const
    {
        std::vector<std::string> lines;
        for (const Call& call : calls) {
            std::string line;
            for (const std::string& word : call.arguments)
                line += (line.empty() ? "" : " ") + word;
            lines.push_back(line);
        }
        return lines;
    }
};

}
