#pragma once

// EngineRowState: what one engine's row shows, derived from the Sidecar's engine list entry and
// install fields for that engine: the name, summary, status line, size line, progress, the one
// action and its title, and the install command line the row copies. Pure value type; the row
// (EngineInstallRow) recomputes it on every change it observes.

#include "core/base/JSON.h"

#include <filesystem>
#include <optional>
#include <string>

namespace lumora {

class Sidecar;

struct EngineRowState {
    enum class Action { Install, Cancel, Remove };

    std::string id;
    std::string name;
    std::string summary;
    std::string status;
    // The status reads as a failure (an install error, even an empty one, is present).
    bool failed = false;
    // "Approx. N MB download" or "Download size unavailable from the engine manifest."; nothing
    // while installed, installing, or for the built-in engine.
    std::optional<std::string> sizeLine;
    bool installing = false;
    // While installing: the percentage when the download's size is known (a bar), else nothing (a
    // spinner).
    std::optional<double> percent;
    bool showsCommand = false;
    bool showsAction = false;
    std::string actionTitle;
    Action action = Action::Install;
    // Insensitive while a cancel or removal runs, or while the list has no entry for the engine.
    bool actionEnabled = false;

    bool operator==(const EngineRowState&) const = default;

    struct Inputs {
        std::string id {};
        JSON entry {}; // the listed entry; null when there is none
        bool installing = false;
        bool engineAction = false;
        std::optional<std::string> progress {};
        std::optional<double> percent {};
        std::optional<std::string> error {};
        bool showCommand = true;
        bool allowsRemoval = true;
    };
    static EngineRowState make(const Inputs& inputs);
    // The inputs of `id` as `sidecar` holds them now.
    static Inputs inputs(Sidecar& sidecar, const std::string& id, bool showCommand, bool allowsRemoval);

    // 'LAUNCHER' engines install ID, the launcher's single quotes written as '"'"'.
    static std::string installCommand(const std::filesystem::path& launcher, const std::string& id);
};

}
