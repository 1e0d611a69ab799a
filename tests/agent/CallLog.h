#pragma once

// The call logs of the stand-in programs (the QC engine's LUMORA_QC_CALL_LOG, the fake provider's
// LUMORA_FAKE_PROVIDER_LOG): one JSON object a line, its "argv" the command's arguments.

#include "core/base/JSON.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lumora::test {

// Each logged command's arguments joined by blanks, in order; `entries` gets the whole lines.
inline std::vector<std::string> loggedCalls(const std::filesystem::path& log, std::vector<JSON>* entries = nullptr)
{
    std::vector<std::string> found;
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);) {
        auto entry = JSON::decode(line);
        if (!entry)
            continue;
        std::string joined;
        for (const JSON& word : (*entry)["argv"].array())
            joined += (joined.empty() ? "" : " ") + word.string();
        found.push_back(joined);
        if (entries)
            entries->push_back(*entry);
    }
    return found;
}

}
