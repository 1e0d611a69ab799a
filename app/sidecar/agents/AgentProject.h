#pragma once

// The projects that agents and the user share, as the QC engine prints them, and their editable
// form. A project never exists here except as the engine's JSON: `AgentProject` keeps the whole
// object and reads what it needs on demand; a draft keeps the object it came from (`base`), so
// keys the draft does not edit go back to the engine unchanged (all but the engine's own
// bookkeeping keys, which are never written).
//
// Character counts (notes of at most 500, titles cut to 60) are user-perceived characters.
// Counts from the engine are cut to whole numbers when finite and below 2^63, else taken as
// 2^63 − 1; sums of counts saturate there.

#include "core/base/JSON.h"
#include "core/base/UUID.h"
#include "core/boards/Board.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct AgentPreset {
    std::string id;
    std::string title;
    std::int64_t targetCount = 0;

    // One preset object of the engine's presets list.
    static AgentPreset fromJSON(const JSON& preset);
    bool operator==(const AgentPreset&) const = default;
};

struct AgentProject {
    JSON raw;

    struct Target {
        std::string device; // never empty in a parsed target
        std::string browser;
        std::string orientation;
        JSON exact; // an object, possibly empty
        bool operator==(const Target&) const = default;
    };

    std::string name() const;
    std::string title() const;
    std::vector<std::string> urls() const;
    // "light" then "dark", each once, as the project names them.
    std::vector<std::string> themes() const;
    std::vector<Target> targets() const;
    std::int64_t targetCount(const std::vector<AgentPreset>& presets) const;
    // "2 URLs · 4 targets · light/dark".
    std::string summary(const std::vector<AgentPreset>& presets) const;

    bool operator==(const AgentProject&) const = default;
};

struct ProjectDraft {
    UUID id = UUID::random();
    std::optional<std::string> originalName; // nothing: a new project, a board draft, a duplicate
    std::string originalTitle;
    std::string name;
    std::string urlsText;
    bool light = false;
    bool dark = false;
    std::string notes;
    JSON base = JSON::emptyObject();

    static constexpr std::size_t notesLimit = 500;
    static constexpr std::size_t titleLimit = 60;

    // A draft for editing `project`.
    static ProjectDraft fromProject(const AgentProject& project);
    // A draft of a board: its panes' addresses and the address-bar text (http and https only,
    // no built-in pages, each once), the themes its panes show ("system" as `theme`, "dark" or
    // "light"), and one target per distinct selection of its panes.
    static ProjectDraft fromBoard(const Board& board, std::string_view address, std::string_view theme);

    std::vector<std::string> urls() const;
    bool canSave() const;
    // The project object to save under `name`.
    JSON projectJSON(std::string_view name) const;

    bool operator==(const ProjectDraft&) const = default;
};

// The project file: compact JSON, keys sorted, slashes unescaped, no line break at the end.
std::string encodeProjectFile(const JSON& project);

}
