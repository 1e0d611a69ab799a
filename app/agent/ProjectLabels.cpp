/*
 * Turns drafts, targets and the store's presets into the plain strings that the project editor and
 * the projects section show. Each function reads only its arguments and the catalogue, so the
 * words can be checked without any widgets. targetLines builds its lines from presetLine and
 * targetLabel. saveEnabled adds the editor's saving flag to the draft's own rule.
 */
#include "app/agent/ProjectLabels.h"

#include "app/sidecar/agents/AgentText.h"
#include "core/base/Characters.h"

namespace lumora::ProjectLabels {

std::string heading(const ProjectDraft& draft)
{
    return draft.originalName ? "Edit project" : "Save as project";
}

std::string targetLabel(const AgentProject::Target& target, const Catalogue& catalogue)
{
    // An entry whose name is empty falls back to the raw id, so a device the catalogue does not
    // name still gets a readable line.
    auto nameOr = [](const JSON& entry, const std::string& id) {
        const std::string& name = entry["name"].string();
        return name.empty() ? id : name;
    };
    std::vector<std::string> parts { nameOr(catalogue.device(target.device), target.device) };
    parts.push_back(target.browser.empty() ? std::string("Default browser") : nameOr(catalogue.browser(target.browser), target.browser));
    // Only the exact text "landscape" adds a part. For example, parts "Phone", "Default browser"
    // and "Landscape" join to "Phone · Default browser · Landscape".
    if (target.orientation == "landscape")
        parts.emplace_back("Landscape");
    return agenttext::joined(parts, " · ");
}

std::optional<std::string> presetLine(const JSON& base, const std::vector<AgentPreset>& presets)
{
    const std::string& preset = base["preset"].string();
    if (preset.empty())
        return std::nullopt;
    // The first preset with a matching id wins. The count shown is that preset's targetCount, not
    // the number of targets in `base`.
    for (const AgentPreset& candidate : presets) {
        if (candidate.id == preset)
            return "Preset: " + candidate.title + " (" + std::to_string(candidate.targetCount) + ")";
    }
    return "Preset: " + preset;
}

std::vector<std::string> targetLines(const JSON& base, const Catalogue& catalogue, const std::vector<AgentPreset>& presets)
{
    std::vector<std::string> lines;
    if (auto preset = presetLine(base, presets))
        lines.push_back(std::move(*preset));
    // A draft's base is read as a project is: entries with a device only.
    for (const AgentProject::Target& target : AgentProject { base }.targets())
        lines.push_back(targetLabel(target, catalogue));
    return lines;
}

std::optional<std::string> notesWarning(const ProjectDraft& draft)
{
    // The comparison is strict, so notes exactly at the limit give no warning. Only a count above
    // it does.
    if (characterCount(draft.notes, ProjectDraft::notesLimit) > ProjectDraft::notesLimit)
        return std::string(notesTooLong);
    return std::nullopt;
}

bool saveEnabled(const ProjectDraft& draft, bool saving)
{
    // A running save turns Save off even for a valid draft, so a second press cannot start another
    // save.
    return !saving && draft.canSave();
}

std::string deleteHeading(const AgentProject* pending)
{
    return "Delete " + (pending ? pending->title() : std::string("project")) + "?";
}

std::string actionsLabel(const AgentProject& project)
{
    return "Actions for " + project.title();
}

}
