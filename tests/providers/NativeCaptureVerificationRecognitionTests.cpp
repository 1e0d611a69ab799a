// Text recognition of painted Safari screens: the texts the screenshot checks look for are read
// where they are drawn, one text for each thing drawn.

#include "tests/providers/ScreenFixtures.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace lumora::test {
namespace {

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string describe(const std::vector<NCV::Text>& texts)
{
    std::ostringstream all;
    for (const NCV::Text& text : texts) {
        all << "  \"" << text.value << "\" " << text.confidence << " (" << text.bounds.x << ", " << text.bounds.y << ", "
            << text.bounds.width << ", " << text.bounds.height << ")\n";
    }
    return all.str();
}

// The texts whose vertical centre lies strictly between `lower` and `upper`, lowercased and
// joined with line feeds, as the page-word checks see them.
std::string pageWords(const std::vector<NCV::Text>& texts, double lower, double upper)
{
    std::string joined;
    for (const NCV::Text& text : texts) {
        if (text.bounds.midY() > lower && text.bounds.midY() < upper)
            joined += lowercase(text.value) + "\n";
    }
    return joined;
}

class CompactPage : public testing::TestWithParam<const char*> { };

TEST_P(CompactPage, ClockPillHostAndPageLinesAreReadWhereTheyAreDrawn)
{
    NCV::Image image = decodedScreen(rulerPage(GetParam()));
    auto texts = NCV::recognizeText(image);
    ASSERT_TRUE(texts) << texts.error().message;
    SCOPED_TRACE(describe(*texts));

    // The status clock: top 7 %, left 30 %.
    auto clock = std::find_if(texts->begin(), texts->end(), [](const NCV::Text& t) {
        return t.bounds.minY() > 0.93 && t.bounds.maxX() < 0.3 && std::regex_search(t.value, std::regex("^[0-9]{1,2}:[0-9]{2}$"));
    });
    ASSERT_NE(clock, texts->end());
    EXPECT_EQ(clock->value, "9:41");

    // Exactly one confident text inside the compact pill rectangle names the host: the
    // controls on either side of it are texts of their own.
    double a = double(image.width()) / image.height();
    NCV::Rect pill { 0.32, 0.105 * a, 0.37, 0.075 * a };
    int hostTexts = 0;
    for (const NCV::Text& text : *texts) {
        if (text.confidence >= 0.5 && pill.contains(text.bounds) && NCV::hostFromAddressText(text.value) == "127.0.0.1")
            ++hostTexts;
    }
    EXPECT_EQ(hostTexts, 1);

    // Every page line is one text in the page band.
    std::string words = pageWords(*texts, 0.14, 0.91);
    for (const char* line : { "line 1: amber basil cedar", "line 2: delta ember fjord", "line 8: velvet walnut yarrow" })
        EXPECT_THAT(words, testing::HasSubstr(std::string(line) + "\n"));

    // The same screen again comes from memory, with the same answer.
    auto again = NCV::recognizeText(*NCV::decodeScreen(encode(image.surface())));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *texts);
}

INSTANTIATE_TEST_SUITE_P(Themes, CompactPage, testing::Values("light", "dark"));

TEST(ScreenText, SafarisOwnScreensShowTheirPhrasesOnOneLine)
{
    struct Case {
        const char* screen;
        std::vector<std::string> phrases;
    } cases[] = {
        { "error", { "safari cannot open", "server" } },
        // The Start Page stays legible behind the dimmed tutorial card.
        { "tutorial", { "start page", "privacy report", "view bookmarks" } },
    };
    for (const Case& c : cases) {
        JSON description = rulerPage().with("screen", c.screen).with("theme", "dark");
        auto texts = NCV::recognizeText(decodedScreen(description));
        ASSERT_TRUE(texts) << c.screen;
        std::string words = pageWords(*texts, 0.14, 0.91);
        for (const std::string& phrase : c.phrases)
            EXPECT_THAT(words, testing::HasSubstr(phrase)) << c.screen << "\n" << describe(*texts);
    }
}

}
}
