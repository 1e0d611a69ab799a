// Projects as the engine prints them, presets, drafts of projects and boards, and the project
// object a save hands to the engine.

#include "app/sidecar/agents/AgentProject.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumora;

namespace {

// Checks how AgentProject reads an engine-printed project, how AgentPreset counts targets, and how
// ProjectDraft is built from a board or a project, down to the project JSON it produces and when
// it may be saved. The helpers decode JSON text, list an object's keys, and build Panes that
// differ only in device, browser, theme and address. Drafts go from board or project to
// ProjectDraft to projectJSON, whose fields the tests compare with parsed expectations. On bad
// text, parse records a failure and yields an empty value, so later checks still run.
JSON parse(std::string_view text)
{
    auto value = JSON::decode(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : JSON();
}

std::vector<std::string> keysOf(const JSON& object)
{
    return object.object().keys();
}

Pane pane(std::string device, std::string browser, std::string theme, std::string url)
{
    Pane result(std::move(device), "default", "27", std::move(browser), "27", "compact");
    result.theme = std::move(theme);
    result.url = std::move(url);
    return result;
}

}

TEST(AgentProjects, DerivedValuesOfAProject)
{
    // urls keep only non-empty strings, themes keep light and dark once each in that order and
    // drop sepia, and a target without a device is dropped. The preset's 4 targets add to the 2
    // listed, giving 6, which the summary shows with the themes joined by a slash.
    AgentProject project { parse(R"({"name":"shop","title":"","urls":["http://a/",3,"","https://b/"],
        "themes":["dark","light","dark","sepia"],"preset":"phones",
        "targets":[{"device":"iphone-17","browser":"safari-ios"},{"browser":"x"},{"device":"pixel-9","exact":{"os":"15"}}]})") };
    EXPECT_EQ(project.title(), "shop");
    EXPECT_EQ(project.urls(), (std::vector<std::string> { "http://a/", "https://b/" }));
    EXPECT_EQ(project.themes(), (std::vector<std::string> { "light", "dark" }));
    ASSERT_EQ(project.targets().size(), 2u);
    EXPECT_EQ(project.targets()[1], (AgentProject::Target { "pixel-9", "", "", parse(R"({"os":"15"})") }));
    std::vector<AgentPreset> presets { { "phones", "Phones", 4 } };
    EXPECT_EQ(project.targetCount(presets), 6);
    EXPECT_EQ(project.summary(presets), "2 URLs · 6 targets · light/dark");

    EXPECT_EQ(AgentProject { parse(R"({"name":"n","title":"T"})") }.title(), "T");
    EXPECT_EQ(AgentProject { parse(R"({})") }.title(), "");
    // With both count keys present, the result is 7.
    EXPECT_EQ(AgentProject { parse(R"({"target_count":0,"targetCount":7})") }.targetCount({}), 7);
    // 2.9 is cut to 2, not rounded.
    EXPECT_EQ(AgentProject { parse(R"({"target_count":2.9})") }.targetCount({}), 2);
    // Counts beyond what a 64-bit integer holds are shown as its largest value.
    EXPECT_EQ(AgentProject { parse(R"({"target_count":1e300})") }.targetCount({}), std::numeric_limits<std::int64_t>::max());
    // Counts of one take the singular word, and with no themes the summary still ends with its
    // separator.
    EXPECT_EQ(AgentProject { parse(R"({"urls":["u"],"targets":[{"device":"d"}]})") }.summary({}), "1 URL · 1 target · ");
}

TEST(AgentProjects, PresetTargetCounts)
{
    struct Case {
        const char* preset;
        std::int64_t count;
    };
    // target_count wins over a targets array, and a numeric targets is used as it is. Otherwise
    // the count is the array's length, or the groups summed: 2 browsers × 3 devices is 6, and a
    // group with no browsers counts its 2 devices, giving 8. A count too big for 64 bits is
    // clamped.
    const Case cases[] = {
        { R"({"id":"p","target_count":3,"targets":[1]})", 3 },
        { R"({"id":"p","targets":5})", 5 },
        { R"({"id":"p","targets":[{},{}]})", 2 },
        { R"({"id":"p","groups":[{"browsers":["a","b"],"devices":[1,2,3]},{"browsers":[],"devices":[1,2]}]})", 8 },
        { R"({"id":"p"})", 0 },
        { R"({"id":"p","targets":1e30,"groups":[]})", std::numeric_limits<std::int64_t>::max() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentPreset::fromJSON(parse(c.preset)).targetCount, c.count) << c.preset;
}

TEST(AgentProjects, DraftOfABoard)
{
    Pane system = pane("iphone-17", "safari-ios", "system", "http://127.0.0.1:8/x");
    Pane light = pane("pixel-9", "chrome-android", "light", "http://127.0.0.1:8/x");
    Pane both = pane("iphone-17", "safari-ios", "both", "lumora:welcome");
    both.tabCount = 3;
    // alike differs from system only in address and theme, and the draft makes one target of the
    // two: four panes, three targets.
    Pane alike = system;
    alike.url = "ftp://x";
    alike.theme = "light";
    Board board("Shop", { system, light, both, alike });

    // Pane addresses come first, each once, then the given address; the ftp and lumora:welcome
    // addresses are left out, and the given one keeps its upper-case scheme.
    ProjectDraft draft = ProjectDraft::fromBoard(board, "HTTP://127.0.0.1:8/y", "dark");
    EXPECT_EQ(draft.urlsText, "http://127.0.0.1:8/x\nHTTP://127.0.0.1:8/y");
    EXPECT_TRUE(draft.light);
    EXPECT_TRUE(draft.dark);
    EXPECT_FALSE(draft.originalName);
    JSON project = draft.projectJSON("Shop");
    EXPECT_EQ(project["themes"], JSON::array({ "light", "dark" }));
    ASSERT_EQ(project["targets"].array().size(), 3u);
    // Only the pane with tabCount 3 carries it, and it is the one field keeping that pane a target
    // apart from the system pane on the same device and browser.
    EXPECT_FALSE(project["targets"][0]["exact"].object().contains("tabCount"));
    EXPECT_EQ(project["targets"][2]["exact"]["tabCount"], JSON(3));
    // A full target spells out orientation and the pane's exact fields, with defaults such as
    // gesture navigation.
    EXPECT_EQ(project["targets"][1], parse(R"({"browser":"chrome-android","device":"pixel-9","orientation":"portrait",
        "exact":{"layout":"compact","navigationMode":"gesture","os":"27","posture":"default","version":"27"}})"));
    // The file text is compact with keys in name order: name comes before urls whatever order they
    // were given in.
    EXPECT_EQ(encodeProjectFile(JSON { { "urls", JSON::array({ "http://a/b" }) }, { "name", "n" } }), R"({"name":"n","urls":["http://a/b"]})");

    // The welcome page as the address, one https pane: that one address. No dark pane: light only.
    ProjectDraft single = ProjectDraft::fromBoard(Board("B", { pane("d", "b", "light", " https://e/ ") }), "lumora:welcome", "dark");
    // Surrounding spaces are trimmed from the pane's address.
    EXPECT_EQ(single.urlsText, "https://e/");
    EXPECT_TRUE(single.light);
    EXPECT_FALSE(single.dark);
    // A board with no panes still starts with light chosen.
    EXPECT_TRUE(ProjectDraft::fromBoard(Board("E", {}), "", "light").light);
}

TEST(AgentProjects, ProjectObjectOfADraft)
{
    ProjectDraft draft = ProjectDraft::fromProject(AgentProject { parse(R"({"name":"shop","title":"Shop",
        "version":1,"created":"c","updated":"u","target_count":4,"targetCount":4,"file":"f","preset":"phones",
        "targets":[{"device":"d"}],"notes":"old","extra":{"k":1}})") });
    // originalName keeps the project's name; a draft from a board leaves it empty.
    EXPECT_EQ(draft.originalName, "shop");
    draft.name = "  " + std::string(70, 'x') + "  ";
    draft.urlsText = "   \n\n\thttp://a/\nhttps://b/";
    draft.notes = " \n ";
    // Only extra, name, preset, targets, themes, title and urls survive: the version, dates,
    // counts and file go, and so do blank notes. The name is the argument, not the draft's, and
    // the title is the trimmed draft name cut to 60 characters. Blank address lines are dropped.
    JSON project = draft.projectJSON("given");
    EXPECT_EQ(keysOf(project), (std::vector<std::string> { "extra", "name", "preset", "targets", "themes", "title", "urls" }));
    EXPECT_EQ(project["name"].string(), "given");
    EXPECT_EQ(project["title"].string(), std::string(60, 'x'));
    EXPECT_EQ(project["urls"], JSON::array({ "http://a/", "https://b/" }));
    EXPECT_EQ(project["themes"], JSON::array({}));
    // A title is cut by characters: "é" written as e and a combining accent is one.
    draft.name = std::string(59, 'a') + "e\xCC\x81" + "zz";
    EXPECT_EQ(draft.projectJSON("n")["title"], JSON(std::string(59, 'a') + "e\xCC\x81"));
}

TEST(AgentProjects, WhenADraftCanBeSaved)
{
    ProjectDraft good;
    good.name = "Shop";
    good.urlsText = "http://a/";
    good.light = true;
    std::string decomposed = "e\xCC\x81";
    struct Case {
        const char* what;
        std::function<void(ProjectDraft&)> change;
        bool canSave;
    };
    // Dark alone meets the theme rule. Notes are counted in characters, so 499 plus the decomposed
    // é is 500 and passes; a trailing space is not trimmed, making 501 and failing.
    const Case cases[] = {
        { "complete", [](ProjectDraft&) {}, true },
        { "blank name", [](ProjectDraft& d) { d.name = "  \t "; }, false },
        { "no address line", [](ProjectDraft& d) { d.urlsText = " \n\t\n"; }, false },
        { "no theme", [](ProjectDraft& d) { d.light = false; }, false },
        { "dark only", [](ProjectDraft& d) { d.light = false; d.dark = true; }, true },
        { "500 characters of notes", [&](ProjectDraft& d) { d.notes = std::string(499, 'n') + decomposed; }, true },
        { "501 with a trailing space", [](ProjectDraft& d) { d.notes = std::string(500, 'n') + " "; }, false },
    };
    // Each row changes a copy of the complete draft, so only its one change can fail it.
    for (const Case& c : cases) {
        ProjectDraft draft = good;
        c.change(draft);
        EXPECT_EQ(draft.canSave(), c.canSave) << c.what;
    }
}
