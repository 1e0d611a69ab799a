// What the simulator controls offer: the pickers' choices and labels, where a stored value stands
// among them, and which guard-command texts the field may hand to the Sidecar.

#include "app/agent/SimulatorChoices.h"

#include <gtest/gtest.h>

using namespace lumora;
using SimulatorChoices::Choice;

namespace {

std::vector<std::string> labels(const std::vector<Choice>& choices)
{
    std::vector<std::string> found;
    for (const Choice& choice : choices)
        found.push_back(choice.label);
    return found;
}

}

TEST(SimulatorChoices, OfferTheRangesTheProviderAccepts)
{
    using Labels = std::vector<std::string>;
    EXPECT_EQ(labels(SimulatorChoices::keptChoices()), (Labels { "1", "2", "3", "4", "5", "6", "7", "8" }));
    EXPECT_EQ(labels(SimulatorChoices::bootedChoices()), (Labels { "1", "2", "3", "4" }));
    EXPECT_EQ(SimulatorChoices::idleChoices(), (std::vector<Choice> { { 60, "1 min" }, { 120, "2 min" }, { 300, "5 min" },
        { 600, "10 min" }, { 900, "15 min" }, { 1800, "30 min" }, { 3600, "60 min" } }));
    EXPECT_EQ(SimulatorChoices::keptChoices()[2].value, 3);
}

TEST(SimulatorChoices, PlaceAStoredValueOrNone)
{
    struct Case {
        std::vector<Choice> choices;
        int value;
        std::optional<std::size_t> position;
    };
    const Case cases[] = {
        { SimulatorChoices::idleChoices(), 300, 2 }, // "5 min"
        { SimulatorChoices::idleChoices(), 3600, 6 },
        { SimulatorChoices::idleChoices(), 450, std::nullopt }, // from an edited file: no selection
        { SimulatorChoices::idleChoices(), 5, std::nullopt }, // minutes are not seconds
        { SimulatorChoices::keptChoices(), 1, 0 },
        { SimulatorChoices::keptChoices(), 8, 7 },
        { SimulatorChoices::keptChoices(), 9, std::nullopt },
        { SimulatorChoices::bootedChoices(), 0, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimulatorChoices::position(c.choices, c.value), c.position) << c.value;
}

TEST(SimulatorChoices, CommitOnlyEmptyOrAbsoluteChangedGuards)
{
    struct Case {
        const char* draft;
        const char* stored;
        std::optional<std::string> commit;
    };
    const Case cases[] = {
        { "/usr/local/bin/guard", "", "/usr/local/bin/guard" },
        { "/", "", "/" },
        { "", "/usr/local/bin/guard", "" }, // clearing stores no guard
        { "relative", "/usr/local/bin/guard", std::nullopt },
        { " /usr/local/bin/guard", "", std::nullopt }, // taken as typed: no trimming
        { "~/guard", "", std::nullopt },
        { "/usr/local/bin/guard", "/usr/local/bin/guard", std::nullopt }, // nothing new to save
        { "", "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimulatorChoices::guardCommit(c.draft, c.stored), c.commit) << '"' << c.draft << '"';
}
