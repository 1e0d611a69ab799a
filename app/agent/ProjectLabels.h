#pragma once

// The words of the projects section and the project editor, decided without a display: the
// editor's heading, the lines of its read-only target block, the notes warning and when Save
// can be pressed, and the section's dialog and menu labels. The widgets only show these.

#include "app/sidecar/agents/AgentProject.h"
#include "core/catalogue/Catalogue.h"

#include <optional>
#include <string>
#include <vector>

namespace lumora::ProjectLabels {

inline constexpr std::string_view noTargets = "None";
inline constexpr std::string_view notesTooLong = "Notes can be up to 500 characters.";
inline constexpr std::string_view emptyTitle = "No projects yet.";
inline constexpr std::string_view emptyHint = "Ask your agent: \"set up a Lumora project for this site\".";
inline constexpr std::string_view deleteBody = "Your agent can no longer run it. Its saved runs stay on this computer.";

// "Edit project" for a draft of an existing project, else "Save as project".
std::string heading(const ProjectDraft& draft);

// One target as people read it: the device's catalogue name (else its id), the browser's name
// ("Default browser" without one, else its id), and "Landscape" for a landscape target, joined
// by " · ".
std::string targetLabel(const AgentProject::Target& target, const Catalogue& catalogue);

// "Preset: TITLE (COUNT)" for a "preset" that names one of `presets`, "Preset: ID" for one
// that names none, nothing without a "preset" text.
std::optional<std::string> presetLine(const JSON& base, const std::vector<AgentPreset>& presets);

// The target block of a draft's `base`: the preset line, then one line a target (entries with
// a device, in order). Empty when there is neither: the block then reads `noTargets`.
std::vector<std::string> targetLines(const JSON& base, const Catalogue& catalogue, const std::vector<AgentPreset>& presets);

// The warning under the form, while the notes are too long.
std::optional<std::string> notesWarning(const ProjectDraft& draft);

// Save can be pressed: the draft can be saved and no save of this editor runs.
bool saveEnabled(const ProjectDraft& draft, bool saving);

// "Delete TITLE?", with "project" in place of the title when none is pending.
std::string deleteHeading(const AgentProject* pending);

// The accessible label of a row's Actions menu.
std::string actionsLabel(const AgentProject& project);

}
