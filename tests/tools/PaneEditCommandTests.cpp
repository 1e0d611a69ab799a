// lumora-core pane edit and pane options, as a person or a script would chain them.

#include "core/base/JSON.h"
#include "tests/core/CatalogueFixture.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>

using lumora::JSON;
using lumora::test::fixtureResources;
using lumora::test::parseJSON;
using lumora::test::runLumoraCore;

namespace {

std::string shipped()
{
    return (std::filesystem::path(LUMORA_SOURCE_DIR) / "resources").string();
}

std::string editingCatalogue()
{
    return (std::filesystem::path(LUMORA_FIXTURES_DIR) / "editing" / "lumora-catalogue.json").string();
}

std::vector<std::string> withResources(std::vector<std::string> args, const std::string& resources)
{
    args.insert(args.end(), { "--resources", resources });
    return args;
}

std::string defaultPane(const std::string& device, const std::string& resources = shipped())
{
    auto result = runLumoraCore(withResources({ "default-pane", "--device", device }, resources));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

lumora::test::ProcessResult edit(const std::string& pane, std::vector<std::string> edits, const std::string& resources = shipped())
{
    edits.insert(edits.begin(), { "pane", "edit", "--pane", "-" });
    return runLumoraCore(withResources(edits, resources), pane);
}

JSON options(const std::string& pane, const std::string& resources = shipped())
{
    auto result = runLumoraCore(withResources({ "pane", "options", "--pane", "-" }, resources), pane);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return parseJSON(result.out);
}

std::vector<std::string> texts(const JSON& options, const char* list)
{
    std::vector<std::string> result;
    for (auto& option : options["lists"][list].array())
        result.push_back(option["text"].string());
    return result;
}

std::string selection(const JSON& pane)
{
    return pane["postureId"].string() + " " + pane["orientation"].string() + " " + pane["osVersion"].string() + " "
        + pane["browserId"].string() + "/" + pane["browserVersion"].string() + "/" + pane["layoutId"].string();
}

}

TEST(PaneEditCommand, RulesOnTheShippedCatalogue)
{
    struct Case {
        const char* device;
        std::vector<std::string> edits;
        const char* expected;
    } cases[] = {
        // The laptop's landscape stays: the phone's posture allows it.
        { "mb-air-13", { "device=iphone-17" }, "default landscape 27 safari-ios/27/compact" },
        { "iphone-16", { "os=18" }, "default portrait 18 safari-ios/18/bottom" },
        { "galaxy-z-fold7", { "posture=unfolded" }, "unfolded portrait 16 chrome-android/160/tablet" },
        { "galaxy-z-fold7", { "posture=unfolded", "version=124" }, "unfolded portrait 16 chrome-android/124/tablet" },
        { "galaxy-z-flip7", { "orientation=landscape", "posture=folded", "orientation=landscape" },
            "folded portrait 16 chrome-android/160/toolbar-top" },
    };
    for (auto& c : cases) {
        std::string start = defaultPane(c.device);
        auto result = edit(start, c.edits);
        ASSERT_EQ(result.exitCode, 0) << c.device << ": " << result.err;
        JSON pane = parseJSON(result.out);
        EXPECT_EQ(selection(pane), c.expected) << c.device;
        EXPECT_EQ(pane["id"], parseJSON(start)["id"]) << c.device;
        // The edited pane resolves.
        auto resolved = runLumoraCore(withResources({ "resolve", "--pane", "-" }, shipped()), result.out);
        EXPECT_EQ(resolved.exitCode, 0) << c.device << ": " << resolved.err;
    }

    auto flip = edit(defaultPane("galaxy-z-flip7"), { "orientation=landscape", "posture=folded", "orientation=landscape" });
    EXPECT_EQ(flip.err, "lumora-core: edit refused: orientation=landscape (orientation not allowed in this posture)\n");
}

TEST(PaneEditCommand, ADesktopDeviceClosesTheKeyboard)
{
    JSON phone = parseJSON(defaultPane("iphone-17"))
                     .with("keyboardOpen", true)
                     .with("keyboardHeightOverride", 300)
                     .with("interactiveWidget", "resizes-content");
    auto result = edit(phone.encode(), { "device=mb-air-13" });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    JSON pane = parseJSON(result.out);
    EXPECT_EQ(selection(pane), "default landscape 27 safari-desktop/27/separate");
    EXPECT_FALSE(pane["keyboardOpen"].boolean());
    EXPECT_FALSE(pane["keyboardHeightOverride"].exists());
    EXPECT_FALSE(pane["interactiveWidget"].exists());
    EXPECT_EQ(pane["id"], phone["id"]);
}

TEST(PaneEditCommand, PlainEditsChangeOnlyTheirMember)
{
    std::string start = defaultPane("iphone-17");
    struct Case {
        const char* edit;
        const char* member;
        JSON value;
    } cases[] = {
        { "theme=dark", "theme", "dark" },
        { "toolbar=collapsed", "toolbar", "collapsed" },
        { "layout=top", "layoutId", "top" },
        { "keyboardOpen=true", "keyboardOpen", true },
        { "linked=false", "linked", false },
        { "tabCount=2", "tabCount", 2 },
    };
    for (auto& c : cases) {
        auto result = edit(start, { c.edit });
        ASSERT_EQ(result.exitCode, 0) << c.edit << ": " << result.err;
        EXPECT_EQ(parseJSON(result.out), parseJSON(start).with(c.member, c.value)) << c.edit;
    }
    auto cleared = edit(start, { "tabCount=3", "tabCount=none" });
    EXPECT_EQ(parseJSON(cleared.out), parseJSON(start));

    auto refused = edit(start, { "linked=maybe", "theme=dark" });
    EXPECT_EQ(refused.exitCode, 0);
    EXPECT_EQ(refused.err, "lumora-core: edit refused: linked=maybe (linked takes true or false)\n");
    EXPECT_EQ(parseJSON(refused.out), parseJSON(start).with("theme", "dark"));

    for (auto bad : { std::vector<std::string> { "colour=red" }, std::vector<std::string> { "theme" },
             std::vector<std::string> { "--bogus" }, std::vector<std::string> {} })
        EXPECT_EQ(edit(start, bad).exitCode, 64);
    EXPECT_EQ(edit("{}", { "theme=dark" }).exitCode, 1);
}

TEST(PaneEditCommand, EditsThatWouldNotResolveAreRefused)
{
    std::vector<std::string> catalogue { "--catalogue", editingCatalogue() };
    auto run = [&](const std::string& pane, std::vector<std::string> edits) {
        edits.insert(edits.end(), catalogue.begin(), catalogue.end());
        return edit(pane, edits, fixtureResources().string());
    };
    auto start = runLumoraCore(
        { "pane", "new", "--device", "slate", "--posture", "narrow", "--os", "18", "--browser", "mob", "--version", "1", "--layout", "a" });
    ASSERT_EQ(start.exitCode, 0) << start.err;

    struct Case {
        const char* edit;
        bool refused;
    } cases[] = { { "version=2", true }, { "os=19", true }, { "os=17", false }, { "posture=wide", false },
        { "orientation=landscape", true }, { "device=stick", false } };
    for (auto& c : cases) {
        auto result = run(start.out, { c.edit });
        ASSERT_EQ(result.exitCode, 0) << c.edit << ": " << result.err;
        EXPECT_EQ(!result.err.empty(), c.refused) << c.edit << ": " << result.err;
        if (c.refused) {
            EXPECT_EQ(parseJSON(result.out), parseJSON(start.out)) << c.edit;
        }
        std::vector<std::string> resolve { "resolve", "--pane", "-" };
        resolve.insert(resolve.end(), catalogue.begin(), catalogue.end());
        auto resolved = runLumoraCore(withResources(resolve, fixtureResources().string()), result.out);
        EXPECT_EQ(resolved.exitCode, 0) << c.edit << ": " << resolved.err;
    }
    EXPECT_EQ(run(start.out, { "version=2" }).err, "lumora-core: edit refused: version=2 (invalid_combination)\n");
}

TEST(PaneEditCommand, PlainEditsThatWouldNotResolveAreRefusedLikeRules)
{
    // A desktop browser has no "bottom" layout: the edit is refused with the resolver's reason,
    // the pane stays, the other edits still apply, and the status is that of a refused rule.
    std::string desktop = defaultPane("mb-air-13");
    auto result = edit(desktop, { "layout=bottom", "theme=dark" });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "lumora-core: edit refused: layout=bottom (unknown_layout)\n");
    EXPECT_EQ(parseJSON(result.out), parseJSON(desktop).with("theme", "dark"));
    auto resolved = runLumoraCore(withResources({ "resolve", "--pane", "-" }, shipped()), result.out);
    EXPECT_EQ(resolved.exitCode, 0) << resolved.err;
    // A layout the version has is written as chosen.
    EXPECT_EQ(parseJSON(edit(desktop, { "layout=compact" }).out)["layoutId"].string(), "compact");
}

TEST(PaneEditCommand, OptionsOfThePickers)
{
    JSON phone = options(defaultPane("iphone-17"));
    EXPECT_FALSE(phone["isDesktop"].boolean());
    EXPECT_EQ(texts(phone, "browser"), (std::vector<std::string> { "Safari", "Chrome", "Firefox", "Microsoft Edge" }));
    EXPECT_EQ(texts(phone, "layout"), (std::vector<std::string> { "compact", "bottom", "top" }));
    EXPECT_EQ(texts(phone, "tabContext"), (std::vector<std::string> { "Default" }));
    EXPECT_FALSE(phone["lists"]["tabContext"][0]["value"].exists());
    EXPECT_EQ(texts(phone, "theme"), (std::vector<std::string> { "Light", "Dark", "System" }));
    for (auto& option : phone["lists"]["orientation"].array())
        EXPECT_TRUE(option["enabled"].boolean());

    auto folded = edit(defaultPane("galaxy-z-flip7"), { "posture=folded" });
    JSON flip = options(folded.out);
    EXPECT_EQ(flip["lists"]["orientation"], lumora::test::parseJSON(R"([{"enabled":true,"text":"Portrait","value":"portrait"},
        {"enabled":false,"text":"Landscape","value":"landscape"}])"));

    EXPECT_TRUE(options(defaultPane("mb-air-13"))["isDesktop"].boolean());

    std::string fixture = fixtureResources().string();
    std::string fixturePhone = defaultPane("iphone-17", fixture);
    JSON measured = options(fixturePhone, fixture);
    EXPECT_EQ(texts(measured, "tabContext"), (std::vector<std::string> { "Default", "2 tabs", "3 tabs" }));
    EXPECT_EQ(measured["lists"]["tabContext"][1]["value"], JSON(2));
    EXPECT_EQ(texts(measured, "version"), (std::vector<std::string> { "26", "27.0.1" }));
    JSON oneTab = options(parseJSON(fixturePhone).with("tabCount", 1).encode(), fixture);
    EXPECT_EQ(texts(oneTab, "tabContext"), (std::vector<std::string> { "Default", "1 tab", "2 tabs", "3 tabs" }));
    JSON se = options(defaultPane("iphone-se-3", fixture), fixture);
    for (auto& option : se["lists"]["orientation"].array())
        EXPECT_FALSE(option["enabled"].boolean());
}
