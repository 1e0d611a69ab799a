// The zoom at which an evidence window shows every card of its board inside the visible canvas,
// and where the cards land at a zoom.
#include "app/evidence/EvidenceFraming.h"

#include <gtest/gtest.h>

using namespace lumora;
namespace Framing = EvidenceFraming;

namespace {

// A portrait phone 430 × 880 CSS pixels, its card adding `chrome` points to its device.
Framing::Card phone(double chrome, bool landscape = false)
{
    Framing::Card card;
    card.shape.resolves = true;
    card.shape.phoneLike = true;
    card.shape.landscape = landscape;
    card.shape.frame = landscape ? Size { 880, 430 } : Size { 430, 880 };
    card.chrome = [chrome](double) { return chrome; };
    return card;
}

constexpr double smallest = 0.25;

}

TEST(EvidenceFraming, TheLargestZoomAtWhichEveryCardFits)
{
    // The board window at 1440 × 960 offers its canvas about 1220 × 790 (940 wide with the
    // inspector shown). Cards fill their columns at 0.65 and widen beyond them above it, so
    // above 0.65 a row wraps; below it only the devices' heights change.
    struct Case {
        const char* name;
        Size offered;
        std::vector<Framing::Card> cards;
        std::optional<double> zoom;
    };
    const Case cases[] = {
        { "two phones side by side", { 1220, 790 }, { phone(150), phone(150) }, 0.65 },
        { "one phone beside the inspector", { 940, 790 }, { phone(150) }, 0.65 },
        { "a card whose captions need room", { 940, 790 }, { phone(400) }, 0.38 },
        { "a landscape phone", { 1220, 790 }, { phone(150, true) }, 0.65 },
        // Wrapped into rows of two and one, still within 1600 points.
        { "three phones in a large window", { 2400, 1600 }, { phone(150), phone(150), phone(150) }, 0.69 },
        { "nothing fits", { 940, 790 }, { phone(800) }, std::nullopt },
        { "no cards", { 940, 790 }, {}, 1.0 },
    };
    for (const Case& c : cases) {
        auto zoom = Framing::fittingZoom(c.offered, c.cards, Framing::largestZoom, smallest);
        ASSERT_EQ(zoom.has_value(), c.zoom.has_value()) << c.name;
        if (zoom) {
            EXPECT_NEAR(*zoom, *c.zoom, 1e-9) << c.name;
        }
    }
}

TEST(EvidenceFraming, CardsLandWhereTheCanvasPlacesThem)
{
    // Two phones at 0.65 in 1220 points: columns of (1220 − 56 − 28) / 2 = 568, the device at
    // the reference scale, 880 × 0.65 = 572 high, under 150 points of card chrome.
    auto bounds = Framing::cardBounds({ 1220, 790 }, 0.65, { phone(150), phone(150) });
    ASSERT_EQ(bounds.size(), 2u);
    EXPECT_DOUBLE_EQ(bounds[0].x, 28);
    EXPECT_DOUBLE_EQ(bounds[0].y, 28);
    EXPECT_DOUBLE_EQ(bounds[0].width, 568);
    EXPECT_NEAR(bounds[0].height, 722, 1e-9);
    EXPECT_DOUBLE_EQ(bounds[1].x, 28 + 568 + 28);
    EXPECT_DOUBLE_EQ(bounds[1].y, 28);
    Rect area = Framing::framed(bounds);
    EXPECT_DOUBLE_EQ(area.x, 0);
    EXPECT_DOUBLE_EQ(area.width, 1220);
    EXPECT_TRUE(Framing::fits(area, { 1220, 790 }));

    // At 1.0 each card is 1.0 / 0.65 of its column: the second wraps below the first, and the
    // pair no longer fits the view.
    bounds = Framing::cardBounds({ 1220, 790 }, 1.0, { phone(150), phone(150) });
    EXPECT_DOUBLE_EQ(bounds[1].x, 28);
    EXPECT_GT(bounds[1].y, bounds[0].y + bounds[0].height);
    EXPECT_FALSE(Framing::fits(Framing::framed(bounds), { 1220, 790 }));
}

TEST(EvidenceFraming, TheChromeIsAskedForAtTheCardsWidth)
{
    // Captions that wrap in a narrower card make it taller: the measure is taken at the width
    // the card would have.
    std::vector<double> asked;
    Framing::Card card = phone(0);
    card.chrome = [&asked](double width) {
        asked.push_back(width);
        return width > 900 ? 150.0 : 400.0;
    };
    auto bounds = Framing::cardBounds({ 940, 790 }, 1.0, { card });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NEAR(asked[0], 884 / 0.65, 1e-9);
    EXPECT_NEAR(bounds[0].height, 880 + 150, 1e-9);
}
