// The pane editing rules on small catalogues: the fixture catalogue, and an editing catalogue
// with one device whose "narrow" posture offers only layout "a", whose version "2" has no
// layout there, whose version "3" is not offered in "narrow", and whose OS version "19"
// no browser version runs on; and a second device that stands only upright.

#include "core/readouts/PaneEditing.h"
#include "core/resolver/Resolver.h"
#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::catalogueFrom;
using lumora::test::fixtureCatalogue;
using lumora::test::fixtureJSON;
using lumora::test::parseJSON;

namespace {

// The function-local static loads the editing catalogue once, on first use, and every test in the
// file shares that const instance.
const Catalogue& editingCatalogue()
{
    static const Catalogue catalogue = catalogueFrom(fixtureJSON("editing/lumora-catalogue.json"));
    return catalogue;
}

// The slate's default pane: wide, portrait, OS 18, version 3, layout c.
Pane slate(std::string posture = "wide", std::string version = "3", std::string layout = "c", std::string orientation = "portrait")
{
    // OS "18" and browser "mob" are fixed, so only posture, version, layout and orientation vary
    // between cases.
    Pane pane("slate", std::move(posture), "18", "mob", std::move(version), std::move(layout));
    pane.orientation = std::move(orientation);
    return pane;
}

// The pane a rule leaves, or the refusal's reason.
struct Outcome {
    // outcomeOf fills exactly one member: pane when the rule succeeded, refusal with the error's
    // reason otherwise.
    std::optional<Pane> pane;
    std::string refusal;
};

// pane is taken by value, and the change is applied to that copy, so the caller's starting pane is
// never altered.
Outcome outcomeOf(const EditResult& result, Pane pane)
{
    if (!result)
        return { std::nullopt, result.error().reason };
    (*result)(pane);
    return { pane, {} };
}

std::string summary(const Pane& pane)
{
    // An unset tab count prints "-", so "tabs -" in the expected strings means no tab count.
    // slate() therefore reads "wide portrait 18 mob/3/c tabs -".
    std::string tabs = pane.tabCount ? std::to_string(*pane.tabCount) : "-";
    return pane.postureId + " " + pane.orientation + " " + pane.osVersion + " " + pane.browserId + "/" + pane.browserVersion
        + "/" + pane.layoutId + " tabs " + tabs;
}

}

TEST(PaneEditing, PostureOrientationsFollowBasedOnLinks)
{
    // flat lists its orientations, and folded inherits them through basedOn. tent has its own list
    // with a non-string entry. loop-a/loop-b and self form cycles, orphan points at no posture,
    // and odd has a string instead of an array.
    JSON device = parseJSON(R"({"postures": [
        {"id": "flat", "orientations": ["portrait", "landscape"]},
        {"id": "folded", "basedOn": "flat"},
        {"id": "tent", "basedOn": "folded", "orientations": ["landscape", 7]},
        {"id": "loop-a", "basedOn": "loop-b"}, {"id": "loop-b", "basedOn": "loop-a"},
        {"id": "self", "basedOn": "self"},
        {"id": "orphan", "basedOn": "missing"},
        {"id": "odd", "orientations": "portrait"}]})");
    using List = std::vector<std::string>;
    struct Case {
        const char* posture;
        List orientations;
    } cases[] = {
        { "flat", { "portrait", "landscape" } },
        { "folded", { "portrait", "landscape" } },
        { "tent", { "landscape", "" } },
        { "loop-a", {} },
        { "self", {} },
        { "orphan", {} },
        { "odd", {} },
        { "nowhere", {} },
        { "default", { "portrait", "landscape" } }, // no "default" posture: the first one
    };
    // The expectations show several rules. A posture's own list wins over basedOn, and a
    // non-string entry becomes an empty string. Cycles, self links, missing bases, non-array lists
    // and unknown ids give an empty list. "default" with no such posture falls back to the first
    // posture, flat.
    for (auto& c : cases)
        EXPECT_EQ(PaneEditing::postureOrientations(device, c.posture), c.orientations) << c.posture;

    // A posture really named "default" is used rather than the first one, and a JSON with no
    // postures gives an empty list.
    JSON withDefault = parseJSON(R"({"postures": [{"id": "other", "orientations": ["landscape"]},
        {"id": "default", "orientations": ["portrait"]}]})");
    EXPECT_EQ(PaneEditing::postureOrientations(withDefault, "default"), List { "portrait" });
    EXPECT_EQ(PaneEditing::postureOrientations(JSON(), "default"), List {});
}

TEST(PaneEditing, RulesRewriteDependentFields)
{
    const Catalogue& catalogue = editingCatalogue();
    struct Case {
        const char* what;
        Pane start;
        // Every select rule shares this shape: catalogue, current pane and the chosen value in,
        // and an EditResult out that is either a change or a refusal.
        EditResult (*rule)(const Catalogue&, const Pane&, std::string_view);
        const char* argument;
        const char* expected; // summary of the rewritten pane, or "refused: REASON"
    } cases[] = {
        // Version 3 is not offered in the narrow posture: the first available version, then
        // the first of its layouts that the posture offers.
        { "posture leaves the version unavailable", slate(), PaneEditing::selectPosture, "narrow",
            "narrow portrait 18 mob/1/a tabs -" },
        // Only a portrait profile is measured in the narrow posture: its orientation and tab
        // count are taken.
        { "posture with a profile in another orientation", slate("wide", "1", "a", "landscape"), PaneEditing::selectPosture,
            "narrow", "narrow portrait 18 mob/1/a tabs 2" },
        { "posture that does not allow the orientation", slate("wide", "3", "c", "landscape"), PaneEditing::selectPosture,
            "narrow", "narrow portrait 18 mob/1/a tabs -" },
        { "posture with nothing measured keeps the rest", slate("narrow", "1", "a"), PaneEditing::selectPosture, "wide",
            "wide portrait 18 mob/1/a tabs -" },
        { "allowed orientation", slate(), PaneEditing::selectOrientation, "landscape", "wide landscape 18 mob/3/c tabs -" },
        { "orientation outside the posture", slate("narrow", "1", "a"), PaneEditing::selectOrientation, "landscape",
            "refused: orientation not allowed in this posture" },
        { "version with its default layout", slate("wide", "1", "a"), PaneEditing::selectVersion, "2",
            "wide portrait 18 mob/2/b tabs -" },
        // Version 2's layouts are all excluded in the narrow posture: the pane would not resolve.
        { "version without a layout in the posture", slate("narrow", "1", "a"), PaneEditing::selectVersion, "2",
            "refused: invalid_combination" },
        // An unknown version has no default layout; settling then finds an available pair.
        { "unknown version", slate(), PaneEditing::selectVersion, "9", "wide portrait 18 mob/1/a tabs -" },
        { "device whose posture allows only portrait", slate("wide", "1", "a", "landscape"), PaneEditing::selectDevice,
            "stick", "upright portrait 18 mob/3/c tabs -" },
        { "device the catalogue lacks", slate(), PaneEditing::selectDevice, "slat", "refused: unknown_device" },
        { "OS version keeping the browser version", slate(), PaneEditing::selectOSVersion, "17",
            "wide portrait 17 mob/3/c tabs -" },
        // No version runs on 19: version and layout would stay, and the pane would not resolve.
        { "OS version no browser version allows", slate(), PaneEditing::selectOSVersion, "19", "refused: invalid_combination" },
        { "browser the device cannot run", slate(), PaneEditing::selectBrowser, "nope", "refused: unknown_browser" },
    };
    // Each rule's change is applied to a copy of its start pane. A refusal is compared as
    // "refused: " followed by the reason.
    for (auto& c : cases) {
        Outcome outcome = outcomeOf(c.rule(catalogue, c.start, c.argument), c.start);
        std::string got = outcome.pane ? summary(*outcome.pane) : "refused: " + outcome.refusal;
        EXPECT_EQ(got, c.expected) << c.what;
        // Whatever pane a rule leaves must itself resolve against the same catalogue at scroll 0,
        // so no accepted edit produces an unresolvable pane.
        if (outcome.pane) {
            EXPECT_TRUE(Resolver::resolve(*outcome.pane, catalogue, 0).has_value()) << c.what;
        }
    }
}

TEST(PaneEditing, SettlingReplacesOnlyWhatIsUnavailable)
{
    const Catalogue& catalogue = editingCatalogue();
    struct Case {
        Pane pane;
        const char* expected;
    } cases[] = {
        { slate("narrow", "3", "c"), "narrow portrait 18 mob/1/a tabs -" },
        { slate("narrow", "2", "b"), "narrow portrait 18 mob/2/b tabs -" }, // no layout to move to
        { slate("wide", "2", "a"), "wide portrait 18 mob/2/b tabs -" },
        { slate("wide", "1", "b"), "wide portrait 18 mob/1/b tabs -" },
    };
    // narrow 3/c becomes 1/a because version 3 is not offered there. narrow 2/b stays because
    // version 2 has no narrow layout to move to. wide 2/a moves to layout b, and wide 1/b is kept.
    for (auto& c : cases) {
        Pane pane = c.pane;
        PaneEditing::settleVersionAndLayout(catalogue, pane);
        EXPECT_EQ(summary(pane), c.expected);
    }
    Pane stuck = slate();
    // No browser version runs on OS 19, so settling finds nothing available and leaves version 3
    // and layout c untouched.
    stuck.osVersion = "19";
    PaneEditing::settleVersionAndLayout(catalogue, stuck);
    EXPECT_EQ(summary(stuck), "wide portrait 19 mob/3/c tabs -");
}

TEST(PaneEditing, ChangesApplyToTheBoardsPaneNotTheInspectorsCopy)
{
    // The rule reads the inspector's copy, but settles the pane it is given.
    Pane inspector = slate("wide", "1", "a");
    // The change is computed from the inspector's wide 1/a pane and then applied to a board pane
    // holding wide 3/c with a dark theme.
    auto change = PaneEditing::selectPosture(editingCatalogue(), inspector, "narrow");
    ASSERT_TRUE(change);
    Pane board = slate("wide", "3", "c");
    board.theme = "dark";
    (*change)(board);
    // The tab count 2 comes from the narrow portrait profile, as in the second
    // RulesRewriteDependentFields case. The board-only dark theme survives the change.
    EXPECT_EQ(summary(board), "narrow portrait 18 mob/1/a tabs 2");
    EXPECT_EQ(board.theme, "dark");
}

TEST(PaneEditing, DeviceRuleTakesTheDefaultPaneAndADesktopsKeyboardState)
{
    const Catalogue& catalogue = fixtureCatalogue();
    Pane phone = catalogue.defaultPane("iphone-17");
    phone.orientation = "landscape";
    phone.keyboardOpen = true;
    phone.keyboardHeightOverride = 300;
    phone.interactiveWidget = "resizes-content";
    phone.navigationMode = "3-button";
    // Every field the device rule might carry over or drop is set away from its default before
    // switching.
    phone.tabCount = 3;

    Outcome laptop = outcomeOf(PaneEditing::selectDevice(catalogue, phone, "mb-air-13"), phone);
    ASSERT_TRUE(laptop.pane) << laptop.refusal;
    Pane source = catalogue.defaultPane("mb-air-13");
    // A desktop target gives the desktop's default combination and navigation mode. It closes the
    // keyboard, clears the height override and interactive widget, and keeps the pane id.
    EXPECT_EQ(laptop.pane->deviceId, "mb-air-13");
    EXPECT_EQ(summary(*laptop.pane), summary(source));
    EXPECT_FALSE(laptop.pane->keyboardOpen);
    EXPECT_EQ(laptop.pane->keyboardHeightOverride, std::nullopt);
    EXPECT_EQ(laptop.pane->interactiveWidget, std::nullopt);
    EXPECT_EQ(laptop.pane->navigationMode, source.navigationMode);
    EXPECT_EQ(laptop.pane->id, phone.id);

    // Another phone: its default combination, but the keyboard state and the orientation stay
    // (the SE's posture lists no orientations, so it allows any).
    Outcome se = outcomeOf(PaneEditing::selectDevice(catalogue, phone, "iphone-se-3"), phone);
    ASSERT_TRUE(se.pane) << se.refusal;
    EXPECT_EQ(se.pane->orientation, "landscape");
    EXPECT_TRUE(se.pane->keyboardOpen);
    EXPECT_EQ(se.pane->keyboardHeightOverride, 300);
    // Between phones the tab count is not carried over: it is the new device's default, not the
    // phone's 3.
    EXPECT_EQ(se.pane->tabCount, catalogue.defaultPane("iphone-se-3").tabCount);
}

TEST(PaneEditing, PlainFieldsChangeExactlyOneField)
{
    Pane start = fixtureCatalogue().defaultPane("iphone-17");
    struct Case {
        const char* name;
        PlainValue value;
        void (*expected)(Pane&);
    } cases[] = {
        { "layout", std::string("anything"), [](Pane& p) { p.layoutId = "anything"; } },
        { "layoutId", std::string("top"), [](Pane& p) { p.layoutId = "top"; } },
        { "theme", std::string("dark"), [](Pane& p) { p.theme = "dark"; } },
        { "toolbar", std::string("collapsed"), [](Pane& p) { p.toolbar = "collapsed"; } },
        { "navigationMode", std::string("3-button"), [](Pane& p) { p.navigationMode = "3-button"; } },
        { "keyboardOpen", true, [](Pane& p) { p.keyboardOpen = true; } },
        { "standalone", true, [](Pane& p) { p.standalone = true; } },
        { "showBezel", false, [](Pane& p) { p.showBezel = false; } },
        { "shadeSafeAreas", true, [](Pane& p) { p.shadeSafeAreas = true; } },
        { "linked", false, [](Pane& p) { p.linked = false; } },
        { "tabCount", std::optional<std::int64_t>(2), [](Pane& p) { p.tabCount = 2; } },
    };
    // plainField maps a name to a field, and "layout" and "layoutId" both name the layout. The
    // applied change must equal start with only that field set, and plainValue must read the same
    // value back.
    for (auto& c : cases) {
        auto field = PaneEditing::plainField(c.name);
        ASSERT_TRUE(field) << c.name;
        auto change = PaneEditing::bindingChange(*field, c.value);
        ASSERT_TRUE(change) << c.name;
        Pane changed = start, expected = start;
        (*change)(changed);
        c.expected(expected);
        EXPECT_EQ(changed, expected) << c.name;
        EXPECT_EQ(PaneEditing::plainValue(changed, *field), c.value) << c.name;
    }

    Pane counted = start;
    counted.tabCount = 3;
    (*PaneEditing::bindingChange(PlainField::TabCount, std::optional<std::int64_t>()))(counted);
    EXPECT_EQ(counted, start);

    // A value of the wrong kind is refused with a reason naming the field and the kind it takes.
    // Names such as "url" and "viewportFit" are not plain fields at all.
    EXPECT_EQ(PaneEditing::bindingChange(PlainField::Linked, std::string("yes")).error().reason, "linked takes true or false");
    EXPECT_EQ(PaneEditing::bindingChange(PlainField::Theme, true).error().reason, "theme takes text");
    EXPECT_FALSE(PaneEditing::plainField("url"));
    EXPECT_FALSE(PaneEditing::plainField("viewportFit"));
}

TEST(PaneEditing, PlainFieldsPassTheResolvesOrIsRefusedGuard)
{
    const Catalogue& catalogue = fixtureCatalogue();
    Pane phone = catalogue.defaultPane("iphone-17");
    // The catalogue overload also resolves the changed pane, so a theme change passes while an
    // unknown layout is refused with the resolver's "unknown_layout" reason.
    EXPECT_TRUE(PaneEditing::bindingChange(catalogue, phone, PlainField::Theme, std::string("dark")));
    EXPECT_EQ(PaneEditing::bindingChange(catalogue, phone, PlainField::Layout, std::string("no-such-layout")).error().reason,
        "unknown_layout");
    // The value's kind is checked first.
    EXPECT_EQ(PaneEditing::bindingChange(catalogue, phone, PlainField::Theme, true).error().reason, "theme takes text");
}

TEST(PaneEditing, BindingsShowTheBoardsPane)
{
    Pane inspector = fixtureCatalogue().defaultPane("iphone-17");
    Pane onBoard = inspector;
    onBoard.theme = "dark";
    Board board("Board", { fixtureCatalogue().defaultPane("pixel-9"), onBoard });
    // The value is read from the board's copy of the pane, dark here, rather than the inspector's.
    // With no such pane on the board, the inspector's own light theme is shown.
    EXPECT_EQ(PaneEditing::bindingValue(board, inspector, PlainField::Theme), PlainValue(std::string("dark")));
    Board without("Board", { fixtureCatalogue().defaultPane("pixel-9") });
    EXPECT_EQ(PaneEditing::bindingValue(without, inspector, PlainField::Theme), PlainValue(std::string("light")));
}

TEST(PaneEditing, PickerOptionsFollowTheCatalogueAndThePane)
{
    const Catalogue& catalogue = editingCatalogue();
    auto lists = PaneEditing::pickerOptions(catalogue, slate("narrow", "1", "a"));
    std::vector<std::string> names;
    for (auto& list : lists)
        names.push_back(list.name);
    // The lists come in this fixed order, with tabContext between orientation and os.
    EXPECT_EQ(names, (std::vector<std::string> { "device", "posture", "orientation", "tabContext", "os", "browser", "version",
                         "layout", "theme", "toolbar", "navigationMode" }));
    auto options = [&](std::string_view name) {
        for (auto& list : lists) {
            if (list.name == name)
                return list.options;
        }
        return std::vector<PickerOption> {};
    };
    // Options are label, value and enabled. Both postures are enabled even though the pane sits in
    // narrow.
    EXPECT_EQ(options("posture"), (std::vector<PickerOption> { { "Wide", "wide", true }, { "narrow", "narrow", true } }));
    // Landscape is listed but disabled because the narrow posture allows only portrait.
    EXPECT_EQ(options("orientation"),
        (std::vector<PickerOption> { { "Portrait", "portrait", true }, { "Landscape", "landscape", false } }));
    // OS versions keep catalogue order, and all are enabled, including 19 although no browser
    // version runs on it.
    EXPECT_EQ(options("os"), (std::vector<PickerOption> { { "17", "17", true }, { "19", "19", true }, { "18", "18", true } }));
    // Versions 1 and 2 run in the narrow posture on 18; only layout "a" of version 1 is offered.
    EXPECT_EQ(options("version"), (std::vector<PickerOption> { { "1", "1", true }, { "2", "2", true } }));
    EXPECT_EQ(options("layout"), (std::vector<PickerOption> { { "a", "a", true } }));
    // The tab contexts are "Default", with a null value, and "2 tabs", with value 2.
    EXPECT_EQ(options("tabContext"), (std::vector<PickerOption> { { "Default", JSON(), true }, { "2 tabs", 2, true } }));
    EXPECT_FALSE(PaneEditing::isDesktop(catalogue, slate()));
    EXPECT_TRUE(PaneEditing::isDesktop(fixtureCatalogue(), fixtureCatalogue().defaultPane("mb-air-13")));
    // An id the catalogue lacks is not a desktop.
    EXPECT_FALSE(PaneEditing::isDesktop(fixtureCatalogue(), Pane("x", "default", "1", "unknown", "1", "a")));
}
