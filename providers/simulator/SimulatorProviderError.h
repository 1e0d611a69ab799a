#pragma once

// The errors of the real iOS Safari provider. Every routine that works with simulators answers
// with a value or a ProviderError; nothing throws across it. A ProviderError is one of:
//   SimulatorProviderError  an operational failure: an English sentence, a stable snake_case code
//                           for the result record, and whether a time limit ran out (callers
//                           retry on that, or ignore it);
//   FileError               the platform's own error (a folder, a file, starting a process, a JSON
//                           text that does not parse), passed on unchanged.
// The screenshot checks add their rejection to these when they join the render job.

#include "core/base/FileError.h"

#include <string>
#include <variant>

namespace lumora {

struct SimulatorProviderError {
    // Codes of the result record; a routine that sets none leaves "provider_failed".
    static constexpr std::string_view providerFailed = "provider_failed";
    static constexpr std::string_view invalidArgument = "invalid_argument";
    static constexpr std::string_view appQuit = "app_quit";
    static constexpr std::string_view simulatorBudgetFull = "simulator_budget_full";

    std::string message; // the error's description
    bool isTimeout = false;
    std::string code = std::string(providerFailed);

    bool operator==(const SimulatorProviderError&) const = default;
};

class ProviderError {
public:
    ProviderError() = default;
    ProviderError(SimulatorProviderError error)
        : m_value(std::move(error))
    {
    }
    ProviderError(FileError error)
        : m_value(std::move(error))
    {
    }

    // The simulator error, or nullptr for a platform error.
    const SimulatorProviderError* simulator() const { return std::get_if<SimulatorProviderError>(&m_value); }
    const FileError* file() const { return std::get_if<FileError>(&m_value); }

    // The error's description: the simulator error's message, the platform error's sentence.
    std::string describe() const;
    // The simulator error's code, else "provider_failed".
    std::string code() const;
    // True for a simulator error whose time limit ran out.
    bool isTimeout() const;

    bool operator==(const ProviderError&) const = default;

private:
    std::variant<SimulatorProviderError, FileError> m_value;
};

}
