// The words of the projects section and the project editor: the editor's heading, its target
// block against a small catalogue, the notes warning and Save, and the section's labels.

#include "app/agent/ProjectLabels.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// The decoded value is unwrapped with value(), so every text passed here must decode.
JSON parse(std::string_view text)
{
    return JSON::decode(text).value();
}

Catalogue smallCatalogue()
{
    // The catalogue mixes named entries with an entry that has no name and one whose name is
    // empty, so that the fallback to ids can be tested.
    auto catalogue = Catalogue::fromDocument(parse(R"({"schemaVersion":1,
        "devices":[{"id":"iphone-17","name":"iPhone 17"},{"id":"nameless"},{"id":"blank","name":""}],
        "browsers":[{"id":"safari-ios","name":"Safari"},{"id":"quiet"}]})"));
    EXPECT_TRUE(catalogue);
    return *catalogue;
}

}

// Each target is given as device, browser and orientation. Its label is the device name, then the
// browser name or "Default browser" when empty, then "Landscape" only for the exact word
// "landscape".
TEST(ProjectLabels, TargetLabels)
{
    Catalogue catalogue = smallCatalogue();
    struct Case {
        AgentProject::Target target;
        const char* label;
    };
    // For example, "blank" has an empty name, so its id is shown. The label becomes "blank ·
    // Safari · Landscape".
    const Case cases[] = {
        { { "iphone-17", "safari-ios", "portrait", {} }, "iPhone 17 · Safari" },
        { { "iphone-17", "safari-ios", "landscape", {} }, "iPhone 17 · Safari · Landscape" },
        // Only the exact word: a capital letter adds nothing.
        { { "iphone-17", "safari-ios", "Landscape", {} }, "iPhone 17 · Safari" },
        { { "iphone-17", "", "", {} }, "iPhone 17 · Default browser" },
        // Unknown ids, entries without a name and empty names show the id.
        { { "galaxy-s99", "chrome-android", "", {} }, "galaxy-s99 · chrome-android" },
        { { "nameless", "quiet", "", {} }, "nameless · quiet" },
        { { "blank", "safari-ios", "landscape", {} }, "blank · Safari · Landscape" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectLabels::targetLabel(c.target, catalogue), c.label) << c.target.device << " " << c.target.browser;
}

TEST(ProjectLabels, TargetBlock)
{
    Catalogue catalogue = smallCatalogue();
    // Each preset is an id, a name and a count. "tablets" shows as "Preset: Tablets (2)".
    std::vector<AgentPreset> presets { { "phones", "Phones", 3 }, { "tablets", "Tablets", 2 } };
    using Lines = std::vector<std::string>;
    struct Case {
        const char* base;
        Lines lines;
    };
    // A preset line appears only for a non-empty string. Its name and count come from the list,
    // and the bare id is used when the list lacks it. Targets must be an array, and entries
    // without a device give no line.
    const Case cases[] = {
        { R"({})", {} },
        { R"({"preset":"","targets":[]})", {} },
        { R"({"preset":"tablets"})", { "Preset: Tablets (2)" } },
        // A preset the list does not hold (or not yet): its id.
        { R"({"preset":"p"})", { "Preset: p" } },
        { R"({"preset":7})", {} },
        // Targets are read as a project's: entries without a device are left out.
        { R"({"preset":"phones","targets":[{"device":"iphone-17","browser":"safari-ios"},{"browser":"x"},
              {"device":"iphone-17","orientation":"landscape"}]})",
            { "Preset: Phones (3)", "iPhone 17 · Safari", "iPhone 17 · Default browser · Landscape" } },
        { R"({"targets":"iphone-17"})", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectLabels::targetLines(parse(c.base), catalogue, presets), c.lines) << c.base;
    // With no presets at all, even a known id shows bare.
    EXPECT_EQ(ProjectLabels::targetLines(parse(R"({"preset":"phones"})"), catalogue, {}), Lines { "Preset: phones" });
}

// Save needs a name that is not all spaces, a non-blank address line, at least one theme on, notes
// of at most 500 characters, and no save running. The notes warning ignores whether a save runs.
TEST(ProjectLabels, SaveAndTheNotesWarning)
{
    ProjectDraft good;
    good.name = "Shop";
    good.urlsText = "http://127.0.0.1:8/a";
    good.light = true;
    const std::string decomposed = "e\xCC\x81"; // one character of two code points
    struct Case {
        const char* what;
        std::function<void(ProjectDraft&)> change;
        bool saving;
        bool enabled;
        bool warning;
    };
    // Characters are counted as what is seen, not as code points. 499 n plus the decomposed e is
    // 500 characters, though it is 501 code points, and it saves. 500 n plus the e is 501
    // characters and warns.
    const Case cases[] = {
        { "complete", [](ProjectDraft&) {}, false, true, false },
        { "while its save runs", [](ProjectDraft&) {}, true, false, false },
        { "a name of spaces", [](ProjectDraft& d) { d.name = "   "; }, false, false, false },
        { "no address line", [](ProjectDraft& d) { d.urlsText = "  \n"; }, false, false, false },
        { "both themes off", [](ProjectDraft& d) { d.light = d.dark = false; }, false, false, false },
        { "500 characters of notes", [&](ProjectDraft& d) { d.notes = std::string(499, 'n') + decomposed; }, false, true, false },
        { "501 characters of notes", [&](ProjectDraft& d) { d.notes = std::string(500, 'n') + decomposed; }, false, false, true },
        { "501 while saving", [&](ProjectDraft& d) { d.notes = std::string(501, 'n'); }, true, false, true },
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy of the complete draft, so only its own change is tested.
        ProjectDraft draft = good;
        c.change(draft);
        EXPECT_EQ(ProjectLabels::saveEnabled(draft, c.saving), c.enabled) << c.what;
        auto warning = ProjectLabels::notesWarning(draft);
        EXPECT_EQ(warning.has_value(), c.warning) << c.what;
        if (warning) {
            EXPECT_EQ(*warning, "Notes can be up to 500 characters.");
        }
    }
}

TEST(ProjectLabels, HeadingsAndSectionLabels)
{
    ProjectDraft board;
    // A new draft is headed "Save as project". A draft made from an existing project is headed
    // "Edit project".
    EXPECT_EQ(ProjectLabels::heading(board), "Save as project");
    ProjectDraft edited = ProjectDraft::fromProject(AgentProject { parse(R"({"name":"shop","title":"Shop"})") });
    EXPECT_EQ(ProjectLabels::heading(edited), "Edit project");

    AgentProject titled { parse(R"({"name":"shop","title":"Shop"})") };
    AgentProject untitled { parse(R"({"name":"shop-2","title":""})") };
    // The delete heading uses the title, falls back to the name when the title is empty, and falls
    // back to a generic heading when there is no project.
    EXPECT_EQ(ProjectLabels::deleteHeading(&titled), "Delete Shop?");
    EXPECT_EQ(ProjectLabels::deleteHeading(&untitled), "Delete shop-2?");
    EXPECT_EQ(ProjectLabels::deleteHeading(nullptr), "Delete project?");
    EXPECT_EQ(ProjectLabels::actionsLabel(titled), "Actions for Shop");
}
