/*
 * Checks the wording of the 100vh finding and of the toolbar caveat. The hidden height is large
 * minus small cut to a whole number: a fraction is dropped, a negative or NaN gap gives 0, and an
 * infinite or enormous gap clamps to the largest signed 64-bit value. The caveat uses the measured
 * wording only for the exact lower-case kind measured.
 */
#include "core/readouts/QuirkWording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumora;

TEST(QuirkWording, FindingStatesWholeHiddenPixels)
{
    EXPECT_EQ(QuirkWording::page100vhFinding("Safari", 664, 750, "hero"),
        "On Safari this 100vh hero is 86 px taller than the visible area, so its bottom 86 px sit under the "
        "toolbar when the page loads. Use 100svh or 100dvh.");

    struct Case {
        double small, large;
        const char* n;
    } cases[] = {
        { 700, 756.9, "56" },
        { 750, 664, "0" },
        { std::nan(""), 100, "0" },
        { 0, std::numeric_limits<double>::infinity(), "9223372036854775807" },
        { 0, 1e30, "9223372036854775807" },
        { 0, 1234567, "1234567" },
    };
    // Each case checks both places where the number appears in the sentence.
    for (auto& c : cases) {
        std::string sentence = QuirkWording::page100vhFinding("B", c.small, c.large, "s");
        std::string expected = std::string("is ") + c.n + " px taller";
        EXPECT_NE(sentence.find(expected), std::string::npos) << sentence;
        EXPECT_NE(sentence.find(std::string("bottom ") + c.n + " px sit"), std::string::npos) << sentence;
    }
}

TEST(QuirkWording, CaveatDependsOnExactMeasuredKind)
{
    EXPECT_EQ(QuirkWording::toolbarModelCaveat("measured"),
        "Based on the measured browser profile; hidden height is modelled from measurements, not a direct "
        "occlusion measurement in this preview.");
    for (auto kind : { "Measured", "", "seed", "doc" }) {
        EXPECT_EQ(QuirkWording::toolbarModelCaveat(kind),
            "Based on the modelled browser profile; hidden height is modelled, not a direct occlusion "
            "measurement in this preview.")
            << kind;
    }
}
