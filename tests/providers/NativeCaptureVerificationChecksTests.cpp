// The screenshot checks on painted Safari screens: first with texts given by hand, so that each
// rule of the toolbar checks shows on its own, then with text recognition, as the render job
// runs them.

#include "tests/providers/ScreenFixtures.h"

#include "providers/verification/NativeCaptureVerificationChecks.h"

#include <gmock/gmock.h>

#include <map>

namespace lumora::test {
namespace {

namespace Preflight = NativePagePreflight;

// Painted screens as PNG, painted once per process: the checks read the same screens again,
// and text recognition remembers screens by their pixels.
const std::string& screen(const JSON& description)
{
    // Keyed by the description's JSON encoding, so equal descriptions paint once; std::map keeps
    // references to its values valid across later inserts, which callers rely on when they hold
    // the returned string by reference.
    static std::map<std::string, std::string> painted;
    std::string key = description.encode();
    auto found = painted.find(key);
    if (found == painted.end())
        found = painted.emplace(key, encode(paint(description).surface.get())).first;
    return found->second;
}

JSON page(std::string_view url = "http://127.0.0.1:8080/ruler.html")
{
    return rulerPage().with("url", std::string(url));
}

// Port 9 on the loopback host gives Safari's error page for the controlled host, used below as the
// reference for controls and page pixels.
JSON errorScreen()
{
    return rulerPage().with("screen", "error").with("url", "http://127.0.0.1:9/");
}

// 2420 by 1668 pixels is twice the 1210 by 834 of tabletLandscape, just as the phone's 1206 by
// 2622 is three times phonePortrait's 402 by 874: hints give the screen size divided by its scale.
JSON tablet(JSON description)
{
    return description.with("width", 2420).with("height", 1668).with("layout", "anchored");
}

// The first field is the tablet flag, read as hint->tablet in the page check.
const NCV::LayoutHint phonePortrait { false, 402, 874, std::nullopt };
// Width and height swapped; on the portrait screens painted here this gives kWrongDimensions.
const NCV::LayoutHint phoneLandscape { false, 874, 402, std::nullopt };
const NCV::LayoutHint tabletLandscape { true, 1210, 834, std::nullopt };

// A rejection gives its reason; any other error is taken as a recognition failure and its message
// gets a prefix, so every outcome compares as one string.
std::string reasonOf(const NCV::VerificationError& error)
{
    if (const NCV::Rejection* rejection = error.rejection())
        return rejection->reason;
    return "recognition failed: " + error.recognition()->message;
}

// Any successful result reads "passed"; the page check uses this form.
template<typename T>
std::string outcome(const Expected<T, NCV::VerificationError>& result)
{
    return result ? "passed" : reasonOf(result.error());
}

// For Evidence this non-template overload wins over the template, so toolbar results name the
// layout: a note mentioning the compact toolbar gives "compact", and any other passing note gives
// "anchored".
std::string outcome(const Expected<NCV::Evidence, NCV::VerificationError>& result)
{
    if (!result)
        return reasonOf(result.error());
    return result->note.find("compact Safari toolbar") != std::string::npos ? "compact" : "anchored";
}

// Turns a painted rectangle in pixels into the image's normalized coordinates; a missing rectangle
// is recorded as a failure and goes on as an empty one, so the remaining cases still run.
NCV::Rect normalized(const NCV::Image& image, const std::optional<Rect>& pixels)
{
    EXPECT_TRUE(pixels);
    Rect r = pixels.value_or(Rect {});
    return image.normalizedRect({ r.x, r.y, r.width, r.height });
}

// Decodes the cached PNG, so the checks see pixels as they come out of a PNG; a decode failure is
// recorded and an empty image returned.
NCV::Image imageOf(const JSON& description)
{
    auto image = NCV::decodeScreen(screen(description));
    EXPECT_TRUE(image);
    return image ? *image : NCV::Image {};
}

TEST(CompactToolbarCheck, EachRuleOnItsOwn)
{
    // The painted rectangles tell where the clock and pill text were drawn, and the texts below
    // are placed there by hand.
    fake::PaintedScreen painted = paint(page());
    NCV::Image image = imageOf(page());
    NCV::Image home = imageOf(page().with("screen", "home"));
    NCV::Rect clock = normalized(image, painted.clock);
    NCV::Rect pill = normalized(image, painted.pillText);
    // Normalized y grows upward: the clock near 0.95 sits at the top of the screen and the page
    // line at 0.8 below it.
    std::vector<NCV::Text> shown {
        { "9:41", clock, 0.9f },
        { "Line 1: amber basil cedar", { 0.06, 0.8, 0.6, 0.02 }, 0.95f },
        { "127.0.0.1", pill, 0.9f },
    };
    // Copies the shown texts with one replaced, so each case departs from the passing set in a
    // single rule.
    auto with = [&](std::size_t index, NCV::Text text) {
        std::vector<NCV::Text> texts = shown;
        texts[index] = std::move(text);
        return texts;
    };
    // Copies the shown texts with one more appended, such as a second host reading or a start-page
    // phrase.
    auto plus = [&](NCV::Text text) {
        std::vector<NCV::Text> texts = shown;
        texts.push_back(std::move(text));
        return texts;
    };
    // Held by reference; the cache's map keeps the string in place.
    const std::string& reference = screen(errorScreen());
    // Port 8 is not the page's 8080, so each pass also shows that the port plays no part.
    std::string url = "http://127.0.0.1:8/ruler.html";

    // image refers to locals above, which outlive the array.
    struct Case {
        const char* name;
        const NCV::Image& image;
        std::vector<NCV::Text> texts;
        std::string url;
        std::optional<std::string_view> reference;
        std::string expected;
    } cases[] = {
        { "the painted page", image, shown, url, std::nullopt, "compact" },
        { "with the error page as reference", image, shown, url, reference, "compact" },
        { "host read in mixed case", image, with(2, { "Example.ORG", pill, 0.9f }), "https://EXAMPLE.org/x", std::nullopt, "compact" },
        { "another host", image, shown, "http://example.org/", std::nullopt, std::string(NCV::kHostNotInPill) },
        { "host read twice", image, plus({ "127.0.0.1", pill, 0.8f }), url, std::nullopt, std::string(NCV::kHostNotInPill) },
        { "host read without confidence", image, with(2, { "127.0.0.1", pill, 0.4f }), url, std::nullopt, std::string(NCV::kHostNotInPill) },
        { "host outside the pill", image, with(2, { "127.0.0.1", { 0.1, 0.5, 0.2, 0.02 }, 0.9f }), url, std::nullopt, std::string(NCV::kHostNotInPill) },
        { "an error phrase with the right host", image, plus({ "Safari cannot open the page", { 0.1, 0.5, 0.8, 0.02 }, 0.9f }), url, std::nullopt, std::string(NCV::kStartOrError) },
        { "start page", image, plus({ "Start Page", { 0.1, 0.85, 0.3, 0.02 }, 0.9f }), url, std::nullopt, std::string(NCV::kStartOrError) },
        // Above the page (the status bar) a phrase does not count.
        { "a phrase above the page", image, plus({ "Privacy Report", { 0.4, 0.95, 0.2, 0.02 }, 0.9f }), url, std::nullopt, "compact" },
        { "clock with more text", image, with(0, { "9:41 AM", clock, 0.9f }), url, std::nullopt, std::string(NCV::kNoToolbar) },
        { "clock too far right", image, with(0, { "9:41", { 0.25, 0.95, 0.06, 0.02 }, 0.9f }), url, std::nullopt, std::string(NCV::kNoToolbar) },
        { "clock too low", image, with(0, { "9:41", { 0.1, 0.92, 0.06, 0.02 }, 0.9f }), url, std::nullopt, std::string(NCV::kNoToolbar) },
        // The clock is needed even when the controls match the reference.
        { "no clock but a reference", image, with(0, { "", clock, 0.9f }), url, reference, std::string(NCV::kNoToolbar) },
        { "controls missing", home, shown, url, std::nullopt, std::string(NCV::kNoToolbar) },
        { "controls missing, reference elsewhere", home, shown, url, reference, std::string(NCV::kNoToolbar) },
        { "no host in the URL", image, shown, "file:///tmp/page.html", std::nullopt, std::string(NCV::kNoHost) },
        { "reference that is no screen", image, shown, url, std::string_view("GIF89a"), std::string(NCV::kNotDecodable) },
    };
    // Some cases pass with no reference, and a reference that does not decode fails with
    // kNotDecodable instead of a toolbar reason.
    for (const Case& c : cases) {
        auto evidence = NCV::verifyCompactToolbar(c.image, c.texts, c.url, c.reference);
        EXPECT_EQ(outcome(evidence), c.expected) << c.name;
        if (evidence) {
            // The evidence carries the URL's host; in the mixed-case case the pill reads
            // Example.ORG and the URL EXAMPLE.org, and the check still passes, so the host
            // comparison ignores case.
            EXPECT_EQ(evidence->host, NCV::requestedHost(c.url)) << c.name;
        }
    }
}

TEST(CompactToolbarCheck, ControlsMatchTheReferenceOnlyAtOneSize)
{
    // Dark controls match a light screen taken as reference, so the theme's colours do not count.
    NCV::Image light = imageOf(page());
    NCV::Image dark = imageOf(rulerPage("dark"));
    NCV::Image home = imageOf(page().with("screen", "home"));
    // 1179 by 2556 is smaller than the 1206 by 2622 a page is painted at; its controls fail
    // against a reference of the other size yet still match the templates.
    NCV::Image narrower = imageOf(page().with("width", 1179).with("height", 2556));
    EXPECT_TRUE(NCV::compactControlsMatchReference(light, dark));
    EXPECT_FALSE(NCV::compactControlsMatchReference(home, light));
    EXPECT_FALSE(NCV::compactControlsMatchReference(narrower, light));
    EXPECT_TRUE(NCV::compactControlsMatchTemplates(narrower));
}

TEST(AnchoredToolbarCheck, ControlsAreSearchedAlongThePillRow)
{
    // The pill rectangle comes from painting the same tablet description that is decoded below, so
    // the coordinates agree.
    fake::PaintedScreen painted = paint(tablet(page()));
    NCV::Image image = imageOf(tablet(page()));
    NCV::Rect pill = normalized(image, painted.pillText);
    std::vector<NCV::Text> shown {
        { "127.0.0.1", pill, 0.9f },
        { "Line 1: amber basil cedar", { 0.03, 0.6, 0.4, 0.02 }, 0.95f },
    };
    std::string url = "http://127.0.0.1:8/ruler.html";
    // Every case runs on the same tablet image without a reference; only the texts and the hint
    // vary.
    struct Case {
        const char* name;
        std::vector<NCV::Text> texts;
        NCV::LayoutHint hint;
        std::string expected;
    } cases[] = {
        { "tablet", shown, tabletLandscape, "anchored" },
        // A landscape phone has no status clock to check either.
        { "landscape phone of the same shape", shown, { false, 1210, 834, std::nullopt }, "anchored" },
        { "another shape", shown, phoneLandscape, std::string(NCV::kWrongDimensions) },
        { "pill text below the band", { { "127.0.0.1", { pill.x, 0.7, pill.width, pill.height }, 0.9f } }, tabletLandscape, std::string(NCV::kHostNotInPill) },
        { "start page below the pill", { shown[0], { "Start Page", { 0.3, 0.7, 0.3, 0.03 }, 0.9f } }, tabletLandscape, std::string(NCV::kStartOrError) },
        // Read with a neighbour, the host is read again from between the bars and the arrow.
        { "pill read with a neighbour", { { "127.0.0.1 Aa", pill.united({ pill.maxX(), pill.y, 0.05, pill.height }), 0.9f } }, tabletLandscape, "anchored" },
        { "neighbour first", { { "Aa 127.0.0.1", pill, 0.9f } }, tabletLandscape, std::string(NCV::kHostNotInPill) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(NCV::verifyAnchoredToolbar(image, c.texts, url, std::nullopt, c.hint)), c.expected) << c.name;

    // A screen without the controls along that row.
    NCV::Image home = imageOf(tablet(page()).with("screen", "home"));
    // The home screen lacks the controls, so even correct texts give kNoToolbar.
    EXPECT_EQ(outcome(NCV::verifyAnchoredToolbar(home, shown, url, std::nullopt, tabletLandscape)), NCV::kNoToolbar);
}

TEST(ScreenVerification, AcceptsSafariOnTheRequestedHostOnly)
{
    std::string url = "http://127.0.0.1:8/ruler.html";
    // A clock of "9:41 AM" breaks the compact rule of a clock alone, as in the first test's "clock
    // with more text".
    JSON amClock = page().with("clock", "9:41 AM");
    struct Case {
        const char* name;
        std::string screenshot;
        std::optional<NCV::LayoutHint> hint;
        std::string expected;
    } cases[] = {
        { "compact page", screen(page()), std::nullopt, "compact" },
        { "compact page, phone hint", screen(page()), phonePortrait, "compact" },
        // The compact check wants the clock alone; the search along the pill row takes it with
        // more text, and decides for a phone in portrait.
        { "clock with more text, no hint", screen(amClock), std::nullopt, std::string(NCV::kNoToolbar) },
        { "clock with more text, phone hint", screen(amClock), phonePortrait, "anchored" },
        { "tablet", screen(tablet(page())), tabletLandscape, "anchored" },
        { "black", screen(page().with("screen", "black")), std::nullopt, std::string(NCV::kEmptyScreen) },
        { "white", screen(page().with("screen", "white")), phonePortrait, std::string(NCV::kEmptyScreen) },
        { "start page", screen(page().with("screen", "start")), std::nullopt, std::string(NCV::kStartOrError) },
        { "another host in the pill", screen(page("http://example.org/")), std::nullopt, std::string(NCV::kHostNotInPill) },
        { "no clock", screen(page().with("clock", "")), std::nullopt, std::string(NCV::kNoToolbar) },
        { "landscape hint on a portrait screen", screen(page()), phoneLandscape, std::string(NCV::kWrongDimensions) },
        { "empty hint", screen(page()), NCV::LayoutHint {}, std::string(NCV::kWrongDimensions) },
        { "no PNG", "GIF89a", std::nullopt, std::string(NCV::kNotDecodable) },
    };
    // verify starts from the PNG bytes and recognizes the text itself; an empty LayoutHint counts
    // as wrong dimensions, not as no hint.
    for (const Case& c : cases) {
        auto evidence = NCV::verify(c.screenshot, url, std::nullopt, c.hint);
        EXPECT_EQ(outcome(evidence), c.expected) << c.name;
        if (evidence) {
            // The URL is fixed, so every pass reports the loopback host.
            EXPECT_EQ(evidence->host, "127.0.0.1") << c.name;
        }
    }
    // The exact note is checked once, on the plain compact page: it names the host and states what
    // the pixels cannot prove.
    auto evidence = NCV::verify(screen(page()), url, std::nullopt, std::nullopt);
    ASSERT_TRUE(evidence);
    EXPECT_EQ(evidence->note, "Native address pixels verified: nonempty page, frontmost compact Safari toolbar, and address-pill host "
                              "127.0.0.1. OCR verifies the displayed host only; final URL, DOM and navigation completion remain unavailable.");
}

TEST(ScreenVerification, ReferencePlacesThePillAndTheClock)
{
    std::string url = "http://127.0.0.1:8/ruler.html";
    // The phone error screen; the tablet case needs the tablet one, since a phone-sized reference
    // gives kReferenceSize.
    const std::string& reference = screen(errorScreen());
    struct Case {
        const char* name;
        std::string screenshot;
        std::string reference;
        NCV::LayoutHint hint;
        std::string expected;
    } cases[] = {
        // The band, the clock and the controls come from the reference's screen.
        { "phone, clock with more text", screen(page().with("clock", "9:41 AM")), reference, phonePortrait, "anchored" },
        { "phone, no clock", screen(page().with("clock", "")), reference, phonePortrait, std::string(NCV::kNoClock) },
        { "tablet", screen(tablet(page())), screen(tablet(errorScreen())), tabletLandscape, "anchored" },
        { "tablet, reference of a phone", screen(tablet(page())), reference, tabletLandscape, std::string(NCV::kReferenceSize) },
        // A reference whose pill shows another host places nothing.
        { "reference of another host", screen(page().with("clock", "9:41 AM")), screen(page("http://example.org/")), phonePortrait, std::string(NCV::kReferenceUnreadable) },
    };
    // Without a reference a missing clock gives kNoToolbar; with one, "phone, no clock" gives the
    // narrower kNoClock.
    for (const Case& c : cases)
        EXPECT_EQ(outcome(NCV::verify(c.screenshot, url, c.reference, c.hint)), c.expected) << c.name;
}

TEST(PageCheck, NeedsThreeOfThePagesWordsAndOtherPixelsThanTheErrorPage)
{
    // Two page lines whose words, lowercased and sorted, are the six in ruler.
    JSON shown = page().with("lines", JSON::Array { "Ruler marker", "Alpha beta GAMMA delta" });
    const std::string& reference = screen(errorScreen());
    // At least three of the fetched page's words must show on the screen; the message reads 2/3
    // when only two do.
    std::vector<std::string> ruler { "alpha", "beta", "delta", "gamma", "marker", "ruler" };
    struct Case {
        const char* name;
        std::string screenshot;
        std::vector<std::string> words; // of the fetched page
        std::optional<NCV::LayoutHint> hint;
        std::string expected;
    } cases[] = {
        { "the page", screen(shown), ruler, std::nullopt, "passed" },
        { "the page, phone hint", screen(shown), ruler, phonePortrait, "passed" },
        { "three shared words", screen(shown), { "ruler", "marker", "alpha", "other" }, std::nullopt, "passed" },
        { "two shared words", screen(shown), { "ruler", "marker", "other", "words" }, std::nullopt,
            "requested HTTP response markers are not visible in the page (2/3 words matched)" },
        { "no shared word", screen(shown), { "other", "words", "entirely" }, std::nullopt,
            "requested HTTP response markers are not visible in the page (0/3 words matched)" },
        // Words in the address pill are not the page's.
        { "a word in the pill", screen(shown.with("url", "http://example.org/")), { "example", "ruler", "marker" }, std::nullopt,
            "requested HTTP response markers are not visible in the page (2/3 words matched)" },
        { "the error page itself", reference, ruler, std::nullopt, std::string(NCV::kMatchesErrorPage) },
        { "tablet", screen(tablet(shown)), ruler, tabletLandscape, "passed" },
    };
    for (const Case& c : cases) {
        // The error page compared against is of the same device as the screenshot: the tablet one
        // for a tablet hint, the phone one otherwise.
        const std::string& against = c.hint && c.hint->tablet ? screen(tablet(errorScreen())) : reference;
        // A fetched page with status 200 and the case's words.
        Preflight::Page fetched { 200, { c.words.begin(), c.words.end() } };
        EXPECT_EQ(outcome(NCV::verifyPage(c.screenshot, fetched, against, c.hint)), c.expected) << c.name;
    }
}

TEST(ErrorPageReference, IsSafarisErrorPageForTheControlledHost)
{
    // Not the error screen itself but a page at the error page's URL showing the error phrase as a
    // line; it still counts, while adding the bookmarks card makes it not count.
    JSON unreachable = page("http://127.0.0.1:9/").with("lines", JSON::Array { "Safari could not reach the server" });
    struct Case {
        const char* name;
        std::string image;
        std::optional<NCV::LayoutHint> hint;
        bool expected;
    } cases[] = {
        { "error page", screen(errorScreen()), std::nullopt, true },
        { "error page, phone hint", screen(errorScreen()), phonePortrait, true },
        { "error page, tablet", screen(tablet(errorScreen())), tabletLandscape, true },
        { "error page, hint of another shape", screen(errorScreen()), phoneLandscape, false },
        { "both words on a page", screen(unreachable), std::nullopt, true },
        { "with the bookmarks card", screen(unreachable.with("lines", JSON::Array { "Safari could not reach the server", "View Bookmarks" })), std::nullopt, false },
        { "tutorial", screen(errorScreen().with("screen", "tutorial")), std::nullopt, false },
        { "another host", screen(errorScreen().with("url", "http://example.org/")), std::nullopt, false },
        { "black", screen(page().with("screen", "black")), std::nullopt, false },
    };
    // Every case here decodes, so the answer is yes or no, never an error; an error would print
    // its description.
    for (const Case& c : cases) {
        auto reference = NCV::isErrorPageReference(c.image, c.hint);
        ASSERT_TRUE(reference) << c.name << ": " << reference.error().describe();
        EXPECT_EQ(*reference, c.expected) << c.name;
    }
    // Undecodable bytes are an error, not a plain false.
    auto notPNG = NCV::isErrorPageReference("GIF89a", std::nullopt);
    ASSERT_FALSE(notPNG);
    EXPECT_EQ(notPNG.error().describe(), "Native Safari verification failed: screenshot is not a decodable screen PNG");
}

TEST(PagePixels, SamePictureWithinAnRMSOfEight)
{
    // A 400 by 800 gray picture with one level in every channel.
    auto uniform = [](int level) { return encode(filledSurface(400, 800, level, level, level).get()); };
    struct Case {
        const char* name;
        std::string first, second;
        bool expected;
    } cases[] = {
        { "two paints of one page", screen(page()), encode(paint(page()).surface.get()), true },
        { "page and error page", screen(page()), screen(errorScreen()), false },
        // A uniform difference of 8 in every channel is an RMS of exactly 8.
        { "8 apart", uniform(100), uniform(108), true },
        { "9 apart", uniform(100), uniform(109), false },
        // Only the page areas are compared, each at the same small size.
        { "one page at two sizes", encode(filledSurface(400, 800, 20, 40, 60).get()), encode(filledSurface(800, 1600, 20, 40, 60).get()), true },
    };
    // 100 against 108 differs by 8 in each channel: mean square 64, RMS 8, accepted, so the bound
    // includes 8; 109 gives RMS 9 and is refused.
    for (const Case& c : cases) {
        auto match = NCV::pagePixelsMatch(c.first, c.second);
        ASSERT_TRUE(match) << c.name;
        EXPECT_EQ(*match, c.expected) << c.name;
    }
    // A second argument that is no PNG is refused with kNotDecodable instead of answering false.
    auto refused = NCV::pagePixelsMatch(screen(page()), "GIF89a");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().reason, NCV::kNotDecodable);
}

}
}
