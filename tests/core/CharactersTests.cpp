/*
 * Tests the grapheme-cluster helpers: splitting text into user-perceived characters, counting them
 * with an optional limit, taking the last N whole characters, and lossy UTF-8 decoding. In each
 * helper's results, an ill-formed byte shows up as the three-byte replacement sequence.
 */
#include "core/base/Characters.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// x + U+0301 has no precomposed form: two code points, one character.
const std::string xAcute = "x\xCC\x81";
const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";             // DE: two regional indicators
const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"; // man ZWJ woman

}

TEST(Characters, AreGraphemeClusters)
{
    struct Case {
        std::string text;
        std::vector<std::string> clusters;
    };
    // CR LF forms one cluster while LF CR stays two. Flags pair their regional indicators two at a
    // time, and the joiner keeps the family whole. A stray invalid byte becomes a single
    // replacement cluster between its neighbours.
    const Case cases[] = {
        { "", {} },
        { "ab", { "a", "b" } },
        { "a\r\nb", { "a", "\r\n", "b" } },
        { "\n\r", { "\n", "\r" } },
        { xAcute + "y", { xAcute, "y" } },
        { flag + flag, { flag, flag } },
        { family, { family } },
        { "\xC3\xA9t\xC3\xA9", { "\xC3\xA9", "t", "\xC3\xA9" } },
        { "a\xFF" "b", { "a", "\xEF\xBF\xBD", "b" } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphemeClusters(c.text), c.clusters) << c.text;
        // The count must always equal the number of clusters the split produces.
        EXPECT_EQ(characterCount(c.text), c.clusters.size()) << c.text;
    }
}

TEST(Characters, CountStopsPastTheLimit)
{
    // Counting stops one past the limit, so 5000 characters against a limit of 1000 report 1001.
    // That is enough to tell "over the limit" apart from an exact count.
    EXPECT_EQ(characterCount(std::string(5000, 'a'), 1000), 1001u);
    std::string accents;
    for (int i = 0; i < 50; ++i)
        accents += xAcute;
    // Fifty two-code-point characters with a limit of 31 report 32. With a limit of 100, the true
    // count of 50 comes back, since the limit was never passed.
    EXPECT_EQ(characterCount(accents, 31), 32u);
    EXPECT_EQ(characterCount(accents, 100), 50u);
}

TEST(Characters, LastCharactersKeepWholeCharacters)
{
    struct Case {
        std::string text;
        std::size_t count;
        std::string expected;
    };
    // Characters are counted from the end and never split: CR LF counts as one, accents stay with
    // their base, 0 gives empty text, and a count above the length gives the whole text.
    const Case cases[] = {
        { "abcdef", 2, "ef" },
        { "abc", 10, "abc" },
        { "abc", 0, "" },
        { "ab\r\n", 1, "\r\n" },
        { "ab\r\n", 2, "b\r\n" },
        { "a" + xAcute + xAcute, 1, xAcute },
        { "a" + xAcute + xAcute, 2, xAcute + xAcute },
        { "z" + flag + family, 2, flag + family },
        { "a\xFF", 1, "\xEF\xBF\xBD" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(lastCharacters(c.text, c.count), c.expected) << c.text << " / " << c.count;
}

TEST(Characters, LossyUTF8ReplacesEachIllFormedPart)
{
    EXPECT_EQ(decodeUTF8Lossily("plain"), "plain");
    EXPECT_EQ(decodeUTF8Lossily("\xC3\xA9"), "\xC3\xA9");
    // A lead byte cut off at the end of the text becomes one replacement sequence, and the "a"
    // before it is kept.
    EXPECT_EQ(decodeUTF8Lossily("a\xC3"), "a\xEF\xBF\xBD");
    EXPECT_EQ(decodeUTF8Lossily("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD") << "a surrogate is three ill-formed bytes";
}
