// The inspector's edits on the shipped catalogue: from every device's default pane, every
// option its pickers offer gives a pane the resolver accepts, so the rules never have to refuse
// an edit of shipped data (only disabled orientations are refused).

#include "core/base/ResourceBundle.h"
#include "core/catalogue/Catalogue.h"
#include "core/readouts/PaneEditing.h"
#include "core/resolver/Resolver.h"
#include "tests/catalogue/ShippedResources.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::shippedResources;

// Starts every device's default pane and tries every option of every picker list that one of the
// six rules handles. An enabled option must be accepted and a disabled one refused.
TEST(ShippedCatalogueEditing, EveryOfferedEditOfADefaultPaneIsAccepted)
{
    // Both resource roots point at the source tree only for the load. They are cleared before the
    // assertion below can return early, so no later test inherits the override.
    ResourceBundle::overrideApplicationRoot(shippedResources());
    ResourceBundle::overrideLibraryRoot(shippedResources());
    auto loaded = Catalogue::bundled();
    ResourceBundle::overrideApplicationRoot(std::nullopt);
    ResourceBundle::overrideLibraryRoot(std::nullopt);
    ASSERT_TRUE(loaded.has_value());
    const Catalogue& catalogue = *loaded;

    using Rule = EditResult (*)(const Catalogue&, const Pane&, std::string_view);
    // Links each picker list's name to the editing rule for that field. A list with any other name
    // matches no entry and is skipped.
    const std::pair<std::string_view, Rule> rules[] = {
        { "device", &PaneEditing::selectDevice },
        { "posture", &PaneEditing::selectPosture },
        { "orientation", &PaneEditing::selectOrientation },
        { "os", &PaneEditing::selectOSVersion },
        { "browser", &PaneEditing::selectBrowser },
        { "version", &PaneEditing::selectVersion },
    };
    int edits = 0;
    for (auto& device : catalogue.devices()) {
        Pane pane = catalogue.defaultPane(Catalogue::entryID(device));
        for (auto& list : PaneEditing::pickerOptions(catalogue, pane)) {
            for (auto& [name, rule] : rules) {
                if (list.name != name)
                    continue;
                for (auto& option : list.options) {
                    const std::string& value = option.value.string();
                    // Each rule is applied to the unedited default pane, so every option is tested
                    // on its own and never on top of an earlier edit. A refusal carries a reason
                    // that the failure message prints.
                    auto change = rule(catalogue, pane, value);
                    std::string edit = pane.deviceId + ": " + std::string(name) + "=" + value;
                    EXPECT_EQ(change.has_value(), option.enabled) << edit << (change ? "" : " refused: " + change.error().reason);
                    if (!change)
                        continue;
                    ++edits;
                    // The change is applied to a copy, so the next option still starts from the
                    // default pane.
                    Pane edited = pane;
                    (*change)(edited);
                    EXPECT_TRUE(Resolver::resolve(edited, catalogue, 0).has_value()) << edit;
                    // An edit rewrites the pane's fields but must leave its id alone.
                    EXPECT_EQ(edited.id, pane.id) << edit;
                    // The chosen value is what the pane now holds.
                    const std::string& held = name == "device" ? edited.deviceId
                        : name == "posture"                    ? edited.postureId
                        : name == "orientation"                ? edited.orientation
                        : name == "os"                         ? edited.osVersion
                        : name == "browser"                    ? edited.browserId
                                                               : edited.browserVersion;
                    EXPECT_EQ(held, value) << edit;
                }
            }
        }
    }
    // A lower bound on accepted edits, so the test fails if the picker names stop matching the
    // rules and the loops check nothing.
    EXPECT_GT(edits, 1000);
}
