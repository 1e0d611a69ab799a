/*
 * Reads the engine's project and preset JSON into lists, counts and one-line summaries, builds
 * editable drafts from a project or from a board, and turns a draft back into the project object
 * to save. Every value is read from the kept JSON when asked for, so AgentProject holds no parsed
 * state of its own. Counts from the engine pass through positiveCount and are combined with
 * saturating arithmetic capped at countLimit. A draft carries its source object in base, and
 * projectJSON overlays the edited keys on it after removing the engine's bookkeeping keys.
 */
#include "app/sidecar/agents/AgentProject.h"

#include "app/sidecar/agents/AgentText.h"
#include "core/base/Characters.h"
#include "core/base/LocalPages.h"
#include "core/base/Truncate.h"
#include "core/base/URLComponents.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace lumora {

namespace {

// The saturation point for every count: the largest int64.
constexpr std::int64_t countLimit = std::numeric_limits<std::int64_t>::max();

// A positive count from the engine, or nothing when `value` is not a number above 0.
std::optional<std::int64_t> positiveCount(const JSON& value)
{
    // Written as !(x > 0) so NaN is rejected too. Note 0.5 passes and truncates to 0. A value too
    // large for int64, such as 1e30, becomes countLimit.
    if (!value.isNumber() || !(value.number() > 0))
        return std::nullopt;
    return truncatedInt64(value.number()).value_or(countLimit);
}

std::int64_t saturatingSum(std::int64_t a, std::int64_t b)
{
    // Expects b ≥ 0, which holds for counts. The comparison detects overflow without computing the
    // overflowing sum.
    return a > countLimit - b ? countLimit : a + b;
}

std::int64_t saturatingProduct(std::int64_t a, std::int64_t b)
{
    // With b > 0, a·b exceeds the limit exactly when a > limit / b (floored). For a = 2^62 and b =
    // 2 the limit / b is 2^62 − 1, so the product saturates.
    if (a == 0 || b == 0)
        return 0;
    return a > countLimit / b ? countLimit : a * b;
}

std::string lowercased(std::string text)
{
    // Bytewise and ASCII-only. The unsigned char parameter keeps tolower defined for bytes above
    // 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Whole grapheme clusters are taken, so a title cut at titleLimit never splits an emoji or a
// combining mark. A count of 0 gives an empty string.
std::string firstCharacters(std::string_view text, std::size_t count)
{
    std::string result;
    std::size_t taken = 0;
    for (const std::string& cluster : graphemeClusters(text)) {
        if (taken++ == count)
            break;
        result += cluster;
    }
    return result;
}

}

AgentPreset AgentPreset::fromJSON(const JSON& preset)
{
    // Precedence: target_count, then a numeric targets, then the length of a targets array, then a
    // sum over groups. For groups {browsers:[a,b], devices:[x,y,z]} and {browsers:[], devices:[w]}
    // the sum is 2×3 + 1×1 = 7.
    AgentPreset result { preset["id"].string(), preset["title"].string(), 0 };
    if (auto count = positiveCount(preset["target_count"])) {
        result.targetCount = *count;
    } else if (auto targets = positiveCount(preset["targets"])) {
        result.targetCount = *targets;
    } else if (!preset["targets"].array().empty()) {
        result.targetCount = std::int64_t(preset["targets"].array().size());
    } else {
        std::int64_t sum = 0;
        for (const JSON& group : preset["groups"].array()) {
            // A group without browsers still counts each device once. A group without devices adds
            // 0.
            std::int64_t browsers = std::max<std::int64_t>(1, std::int64_t(group["browsers"].array().size()));
            sum = saturatingSum(sum, saturatingProduct(browsers, std::int64_t(group["devices"].array().size())));
        }
        result.targetCount = sum;
    }
    return result;
}

std::string AgentProject::name() const
{
    return raw["name"].string();
}

std::string AgentProject::title() const
{
    if (!raw["title"].string().empty())
        return raw["title"].string();
    return raw["name"].string();
}

std::vector<std::string> AgentProject::urls() const
{
    std::vector<std::string> result;
    // Non-string and empty entries are skipped; the order of the rest is kept.
    for (const JSON& url : raw["urls"].array()) {
        if (url.isString() && !url.string().empty())
            result.push_back(url.string());
    }
    return result;
}

std::vector<std::string> AgentProject::themes() const
{
    // The result order is fixed, light then dark, whatever the array's order; duplicates and other
    // names are dropped.
    auto names = [&](std::string_view theme) {
        const auto& themes = raw["themes"].array();
        return std::any_of(themes.begin(), themes.end(), [&](const JSON& value) { return value.isString() && value.string() == theme; });
    };
    std::vector<std::string> result;
    if (names("light"))
        result.emplace_back("light");
    if (names("dark"))
        result.emplace_back("dark");
    return result;
}

std::vector<AgentProject::Target> AgentProject::targets() const
{
    std::vector<Target> result;
    for (const JSON& target : raw["targets"].array()) {
        // Targets without a device are skipped, and an exact value that is not an object becomes
        // an empty object.
        if (target["device"].string().empty())
            continue;
        result.push_back({ target["device"].string(), target["browser"].string(), target["orientation"].string(),
            target["exact"].isObject() ? target["exact"] : JSON::emptyObject() });
    }
    return result;
}

std::int64_t AgentProject::targetCount(const std::vector<AgentPreset>& presets) const
{
    // An explicit count wins. Otherwise the matching preset's count (0 when the preset is absent
    // or unknown) is added to the listed targets: a preset of 6 plus 2 targets gives 8.
    if (auto count = positiveCount(raw["target_count"]))
        return *count;
    if (auto count = positiveCount(raw["targetCount"]))
        return *count;
    std::int64_t fromPreset = 0;
    const std::string& preset = raw["preset"].string();
    for (const AgentPreset& candidate : presets) {
        if (candidate.id == preset) {
            fromPreset = candidate.targetCount;
            break;
        }
    }
    return saturatingSum(fromPreset, std::int64_t(targets().size()));
}

std::string AgentProject::summary(const std::vector<AgentPreset>& presets) const
{
    std::size_t urlCount = urls().size();
    std::int64_t count = targetCount(presets);
    // Singular only for exactly 1: "1 URL · 1 target · light". With no themes the text ends in "·
    // ".
    return std::to_string(urlCount) + (urlCount == 1 ? " URL" : " URLs") + " · " + std::to_string(count)
        + (count == 1 ? " target" : " targets") + " · " + agenttext::joined(themes(), "/");
}

ProjectDraft ProjectDraft::fromProject(const AgentProject& project)
{
    ProjectDraft draft;
    // Setting originalName marks the draft as editing an existing project. The editable name
    // starts as the title, which falls back to the name.
    draft.originalName = project.name();
    draft.originalTitle = project.title();
    draft.name = project.title();
    draft.urlsText = agenttext::joined(project.urls(), "\n");
    auto themes = project.themes();
    draft.light = std::find(themes.begin(), themes.end(), "light") != themes.end();
    draft.dark = std::find(themes.begin(), themes.end(), "dark") != themes.end();
    draft.notes = project.raw["notes"].string();
    draft.base = project.raw;
    return draft;
}

ProjectDraft ProjectDraft::fromBoard(const Board& board, std::string_view address, std::string_view theme)
{
    std::vector<std::string> candidates;
    for (const Pane& pane : board.panes)
        candidates.push_back(pane.url);
    candidates.emplace_back(address);
    std::vector<std::string> taken;
    for (const std::string& candidate : candidates) {
        std::string text = agenttext::trimmedSpaces(candidate);
        if (LocalPages::resource(text))
            continue;
        auto url = URLComponents::parse(text);
        if (!url || !url->scheme)
            continue;
        std::string scheme = lowercased(*url->scheme);
        if (scheme != "http" && scheme != "https")
            continue;
        if (std::find(taken.begin(), taken.end(), text) != taken.end())
            continue;
        taken.push_back(text);
    }

    bool light = false, dark = false;
    JSON::Array targets;
    for (const Pane& pane : board.panes) {
        // A "system" pane takes the theme passed in, and "both" sets light and dark.
        std::string paneTheme = pane.theme == "system" ? std::string(theme) : pane.theme;
        if (paneTheme == "both" || paneTheme == "light")
            light = true;
        if (paneTheme == "both" || paneTheme == "dark")
            dark = true;
        JSON::Object exact { { "os", pane.osVersion }, { "version", pane.browserVersion }, { "layout", pane.layoutId },
            { "posture", pane.postureId }, { "navigationMode", pane.navigationMode } };
        if (pane.tabCount)
            exact.emplace_back("tabCount", JSON(*pane.tabCount));
        JSON target { { "device", pane.deviceId }, { "browser", pane.browserId }, { "orientation", pane.orientation },
            { "exact", JSON(std::move(exact)) } };
        // Whole-object comparison, so only panes identical in every field share one target.
        if (std::find(targets.begin(), targets.end(), target) == targets.end())
            targets.push_back(std::move(target));
    }

    ProjectDraft draft;
    draft.name = board.name;
    draft.urlsText = agenttext::joined(taken, "\n");
    draft.dark = dark;
    // When no pane shows dark, light is set, so a board with no panes still yields a draft with a
    // theme.
    draft.light = light || !dark;
    draft.base = JSON { { "targets", JSON(std::move(targets)) } };
    return draft;
}

std::vector<std::string> ProjectDraft::urls() const
{
    return agenttext::nonEmptyLines(urlsText);
}

bool ProjectDraft::canSave() const
{
    // Needs a non-blank name, at least one URL line, at least one theme, and notes of at most
    // notesLimit characters.
    return !agenttext::trimmed(name).empty() && !urls().empty() && (light || dark)
        && characterCount(notes, notesLimit) <= notesLimit;
}

JSON ProjectDraft::projectJSON(std::string_view projectName) const
{
    // A base that is not an object is treated as empty. The bookkeeping keys are removed so a
    // saved project never carries them.
    JSON project = base.isObject() ? base : JSON::emptyObject();
    for (std::string_view key : { "version", "created", "updated", "target_count", "targetCount", "file" })
        project = project.without(key);
    project = project.with("name", JSON(projectName));
    project = project.with("title", JSON(firstCharacters(agenttext::trimmed(name), titleLimit)));
    JSON::Array urlList;
    for (std::string& url : urls())
        urlList.emplace_back(std::move(url));
    project = project.with("urls", JSON(std::move(urlList)));
    JSON::Array themes;
    if (light)
        themes.emplace_back("light");
    if (dark)
        themes.emplace_back("dark");
    project = project.with("themes", JSON(std::move(themes)));
    std::string trimmedNotes = agenttext::trimmed(notes);
    // Notes are trimmed, and the key is removed altogether when nothing remains.
    project = trimmedNotes.empty() ? project.without("notes") : project.with("notes", JSON(trimmedNotes));
    return project;
}

std::string encodeProjectFile(const JSON& project)
{
    // Compact, with slashes left unescaped.
    return project.encode({ .pretty = false, .escapeSlashes = false });
}

}
