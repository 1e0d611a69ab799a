#pragma once

// How the simulator commands answer: one JSON line (sorted keys) on standard output; a failure of
// the provider is {"error": {"code", "isTimeout", "message"}} with exit status 1. Pool entries
// are given on the command line as the JSON objects of the pool file.

#include "tools/lumora-simulator-tool/Command.h"

#include "providers/simulator/PoolRecords.h"
#include "providers/simulator/SimulatorProviderError.h"

#include "core/base/JSON.h"

#include <optional>
#include <ostream>

namespace lumora::simcli {

inline void printAnswer(Context& c, const JSON& value)
{
    c.out << value.encode() << "\n";
    c.out.flush();
}

inline int printProviderError(Context& c, const ProviderError& error)
{
    printAnswer(c, JSON { { "error", JSON { { "code", error.code() }, { "isTimeout", error.isTimeout() }, { "message", error.describe() } } } });
    return ExitFailure;
}

// The pool entry written as `text`; nothing (and a message on the error stream) when it is not
// one.
inline std::optional<IOSSimulatorProvider::PoolEntry> poolEntryArgument(Context& c, const std::string& text)
{
    auto document = JSON::decode(text);
    if (!document) {
        fail(c.err, "ENTRY is not JSON: " + document.error().describe(), ExitUsage);
        return std::nullopt;
    }
    auto entry = IOSSimulatorProvider::PoolEntry::fromJSON(*document);
    if (!entry) {
        fail(c.err, "ENTRY " + entry.error(), ExitUsage);
        return std::nullopt;
    }
    return *entry;
}

}
