#pragma once

// settings.json in the data folder: the one settings file of the system. The application writes
// it; the QC engine reads it; the provider program reads its "simulators". This file holds its
// rules as pure functions: what a valid file is, what the application takes from one, the
// document it writes back and the agent token it makes. The Sidecar does the reading, moving
// aside and writing.
//
// A valid file is one JSON object of at most these members (an integer is a finite number equal
// to itself rounded; ranges are inclusive; "characters" are user-perceived ones):
//   block_analytics  boolean
//   agentAccess      {enabled: boolean, token: string of at least 32 characters,
//                     httpPort: null or integer 1–65535}
//   limits           {maxTargets: 1–24, concurrency: 1–3, navigationTimeoutMs: 1–300000,
//                     launchTimeoutMs: 1–2^53−1}, all integers
//   simulators       {maxKept: 1–8, maxBooted: 1–4, idleShutdownSeconds: 60–3600 (integers),
//                     guardCommand: null or a string that begins with "/"}
// A file that breaks these rules is mended member by member: what breaks a rule (or is not one of
// these members) goes back to its default, everything else is kept, the token and the switch
// above all. Only a file that is not a JSON object at all falls back to the defaults whole.

#include "core/base/JSON.h"
#include "core/base/UUID.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// The budget of the application's own simulators that the provider program applies.
struct SimulatorBudget {
    // The ranges the provider program accepts, inclusive.
    static constexpr int minKept = 1, maxKeptLimit = 8;
    static constexpr int minBooted = 1, maxBootedLimit = 4;
    static constexpr int minIdleSeconds = 60, maxIdleSeconds = 3600;

    // A guard command that may be stored: none (empty) or an absolute path, exactly as typed.
    static bool acceptsGuardCommand(std::string_view text) { return text.empty() || text.front() == '/'; }

    int maxBooted = 1;
    int maxKept = 2;
    int idleSeconds = 300;
    // Absolute path of the guard command; empty for none (written as null).
    std::string guardCommand;

    bool operator==(const SimulatorBudget&) const = default;
};

struct SettingsFile {
    SettingsFile() = delete;

    static constexpr std::string_view fileName = "settings.json";
    static constexpr std::size_t minimumTokenCharacters = 32;

    // What the application takes from a valid file.
    struct Values {
        bool enabled = false;
        // Nothing when the file names no token (a new one is made).
        std::optional<std::string> token;
        SimulatorBudget simulators;

        bool operator==(const Values&) const = default;
    };

    static bool isValid(const JSON& document);

    // An invalid document made valid: the members that break the rules left out (so that they
    // take their defaults), each named in `reset` as a dotted name ("simulators.maxKept", or
    // "limits" for a whole member that is not an object), in the document's key order.
    struct Mended {
        JSON document;
        std::vector<std::string> reset;

        bool operator==(const Mended&) const = default;
    };
    // Nothing for a document that is not an object.
    static std::optional<Mended> mended(const JSON& document);
    // The values of a valid document, the simulator settings bounded as the provider bounds them.
    static Values values(const JSON& document);

    // The document the application writes: `current` (the file as it is now; null when it
    // cannot be read) keeps its block_analytics, limits and agentAccess.httpPort unchanged, the
    // rest comes from the arguments; always exactly the four top-level members.
    static JSON document(const JSON& current, bool enabled, const std::string& token, const SimulatorBudget& simulators);

    // 64 lowercase hexadecimal digits from 32 random bytes of the kernel; when it cannot give
    // them, the digits of two random UUIDs (upper case), 64 as well.
    static std::string generateToken();

    // "settings.<UUID>.bad": where an unreadable or invalid file is moved.
    static std::string setAsideName(const UUID& id);
    // "Settings could not be read. Defaults were restored; the original file was saved as <name>."
    static std::string repairNotice(std::string_view setAsideName);
    // "Some settings could not be read and were reset to their defaults: <a, b>. The original file
    // was saved as <name>."
    static std::string mendNotice(const std::vector<std::string>& reset, std::string_view setAsideName);
};

}
