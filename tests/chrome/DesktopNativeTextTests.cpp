// The live texts of recorded desktop chrome: the address as shown and its colours, and the
// fonts, insets and inks of the address, tab, profile and VPN texts.

#include "tests/chrome/DesktopNativeFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumora;
using test::nativeWindow;
using test::NativeSetup;
using test::parse;

namespace {

// An empty format string gives a descriptor with no textPresentation at all. Otherwise the string
// is spliced in as raw JSON, so "7" becomes a number and "\"host\"" a string.
JSON withFormat(const std::string& format)
{
    if (format.empty())
        return JSON::emptyObject();
    return parse(R"({"textPresentation": {"address": {"format": )" + format + "}}}");
}

// Writes each colour run as "substring=RRGGBB", each followed by a space, so the whole split of
// the address can be compared as one string.
std::string runs(const Text& text)
{
    std::string out;
    for (const TextColorRun& run : text.colorRuns())
        out += text.text().substr(run.start, run.length) + "=" + hexDigits(run.color) + " ";
    return out;
}

// A control at x 100, 300 wide, so its midX is 250; the text frames below are derived from it.
const Rect kControl { 100, 10, 300, 30 };

}

// "full" shows the URL unchanged and "host" shows only the lowercased host. Any other format,
// including "Host" and the number 7, drops the scheme and the "://". A scheme may hold "+", "."
// and "-". Text with no valid scheme is shown whole.
TEST(DesktopNativeText, AddressAsShown)
{
    struct Case {
        std::string url, format, shown;
    } cases[] = {
        { "https://example.com/path?q=1", R"("full")", "https://example.com/path?q=1" },
        { "https://example.com/path?q=1", R"("host")", "example.com" },
        { "https://example.com/path?q=1", "", "example.com/path?q=1" },
        { "https://example.com/path?q=1", R"("Host")", "example.com/path?q=1" },
        { "https://example.com/path?q=1", "7", "example.com/path?q=1" },
        { "ftp+x.y-z://host.test/a", "", "host.test/a" },
        { "https://EXAMPLE.com/", R"("host")", "example.com" },
        { "example.com/path", R"("host")", "example.com/path" }, // no scheme, no host
        { "example.com/path", "", "example.com/path" },
        { "lumora:welcome", R"("host")", "lumora:welcome" },
        { "lumora:welcome", "", "lumora:welcome" },
        { "not a url://x", R"("host")", "not a url://x" },
        { "not a url://x", "", "not a url://x" },   // a scheme cannot hold a space
        { "1http://x.test/", "", "1http://x.test/" }, // nor start with a digit
    };
    for (const Case& c : cases)
        EXPECT_EQ(nativeWindow(withFormat(c.format), { .url = c.url }).addressText(), c.shown) << c.url << " " << c.format;
}

TEST(DesktopNativeText, TheHostStandsOutInLightAppearance)
{
    JSON descriptor = parse(R"({"palette": {"ink": [95, 99, 104]},
        "textPresentation": {"address": {"ink": [32, 33, 36], "hostInk": [0, 0, 0]}}})");
    // In light appearance the host takes hostInk (000000) and the rest takes the address ink
    // (202124).
    EXPECT_EQ(runs(nativeWindow(descriptor).addressAttributedText()), "example.com=000000 /path?q=1=202124 ");
    // Dark appearance inks it all alike, in the palette's ink.
    EXPECT_EQ(runs(nativeWindow(descriptor, { .theme = "dark" }).addressAttributedText()), "example.com=E8EAED /path?q=1=E8EAED ");
    // Without inks of its own the address takes the palette's ink.
    EXPECT_EQ(runs(nativeWindow(parse(R"({"palette": {"ink": [95, 99, 104]}})")).addressAttributedText()),
        "example.com=5F6368 /path?q=1=5F6368 ");
    // A host that does not occur in the shown text as parsed leaves the base ink.
    JSON full = descriptor.merged(withFormat(R"("full")"));
    EXPECT_EQ(runs(nativeWindow(full, { .url = "https://EXAMPLE.com/" }).addressAttributedText()), "https://EXAMPLE.com/=202124 ");
    // "lumora:welcome" has no host, so there is only one run.
    EXPECT_EQ(runs(nativeWindow(descriptor, { .url = "lumora:welcome" }).addressAttributedText()), "lumora:welcome=202124 ");
}

// The four flags to controlText select, by their use in these tests, the address, tab, profile and
// VPN text. By default the address is in the 14-point system font, leading-aligned, with 12 points
// held back on the right (300 − 12 = 288).
TEST(DesktopNativeText, AddressFontAlignmentAndInsets)
{
    struct Case {
        std::string address;
        double size;
        TextAlignment alignment;
        Rect frame;
    } cases[] = {
        { "{}", 14, TextAlignment::Leading, { 100, 10, 288, 30 } },
        { R"({"fontSize": 12, "alignment": "center", "leftInset": 30})", 12, TextAlignment::Centre, { 130, 10, 258, 30 } },
        { R"({"fontSize": 0, "alignment": "centre"})", 14, TextAlignment::Leading, { 100, 10, 288, 30 } },
        { R"({"fontSize": -3})", 14, TextAlignment::Leading, { 100, 10, 288, 30 } },
        { R"({"fontSize": "12"})", 14, TextAlignment::Leading, { 100, 10, 288, 30 } },
        { R"({"leftInset": 500})", 14, TextAlignment::Leading, { 600, 10, 0, 30 } },
    };
    for (const Case& c : cases) {
        JSON descriptor = parse(R"({"textPresentation": {"address": )" + c.address + "}}");
        auto text = nativeWindow(descriptor).controlText(true, false, false, false, kControl);
        ASSERT_TRUE(text) << c.address;
        EXPECT_EQ(text->text.font(), Font::system(c.size)) << c.address;
        EXPECT_EQ(text->alignment, c.alignment) << c.address;
        EXPECT_EQ(text->frame, c.frame) << c.address;
        EXPECT_TRUE(text->oneLine);
    }
    // On Windows the address uses the desktop face at the same size.
    auto windows = nativeWindow(JSON(), { .platform = "windows" }).controlText(true, false, false, false, kControl);
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->text.font(), Font::desktop(14));
}

// Tab titles start 32 points in for Chrome and Safari and 12 for Firefox and Edge, and keep 16
// clear at the end. For Chrome that gives x 132 and width 252. The tab's ink is chosen against the
// toolbar colour, which is white here, so it is black.
TEST(DesktopNativeText, TabProfileAndVPN)
{
    JSON descriptor = parse(R"({"palette": {"toolbar": [255, 255, 255], "ink": [95, 99, 104]},
        "textPresentation": {"profile": {"label": "Work", "ink": [1, 2, 3]}, "vpn": {"label": "VPN", "leftInset": 40}}})");

    struct Tab {
        std::string browser;
        double leading;
    } tabs[] = { { "desktop-chrome", 32 }, { "safari-desktop", 32 }, { "firefox-desktop", 12 }, { "edge-desktop", 12 } };
    for (const Tab& c : tabs) {
        auto text = nativeWindow(descriptor, { .browser = c.browser }).controlText(false, true, false, false, kControl);
        ASSERT_TRUE(text) << c.browser;
        EXPECT_EQ(text->text.text(), "Example");
        EXPECT_EQ(text->frame, (Rect { 100 + c.leading, 10, 300 - c.leading - 16, 30 })) << c.browser;
        EXPECT_EQ(text->ink, Color::black()) << "contrasting the white toolbar";
    }
    auto windowsTab = nativeWindow(descriptor, { .platform = "windows" }).controlText(false, true, true, false, kControl);
    ASSERT_TRUE(windowsTab);
    EXPECT_EQ(windowsTab->text.text(), "Example") << "a profile control that is a tab shows the title";
    EXPECT_EQ(windowsTab->text.font(), Font::desktop(13));
    // When both the address and tab flags are set, the address text wins.
    auto addressTab = nativeWindow(descriptor).controlText(true, true, false, false, kControl);
    ASSERT_TRUE(addressTab);
    EXPECT_EQ(addressTab->text.text(), "example.com/path?q=1");

    // The labels keep the system face on Windows too, at their natural size.
    for (std::string platform : { "macos", "windows" }) {
        auto native = nativeWindow(descriptor, { .platform = platform });
        auto profile = native.controlText(false, false, true, false, kControl);
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->text.text(), "Work");
        EXPECT_EQ(profile->text.font(), Font::system(13));
        EXPECT_EQ(profile->ink, Color::bytes(1, 2, 3));
        Size ideal = profile->text.idealSize();
        EXPECT_EQ(profile->frame.size(), ideal);
        // The profile text is sized to its ideal size and centred together with a 22-point inset.
        // With an ideal width of 30, for example, x = 250 − 26 + 22 = 246.
        EXPECT_DOUBLE_EQ(profile->frame.x, kControl.midX() - (ideal.width + 22) / 2 + 22) << "inset 22, both centred";
        EXPECT_FALSE(profile->oneLine);

        auto vpn = native.controlText(false, false, false, true, kControl);
        ASSERT_TRUE(vpn);
        EXPECT_EQ(vpn->text.font(), Font::system(14, FontWeight::Medium));
        // The VPN text's leftInset of 40 gives x 140, and it runs to the control's right edge with
        // no trailing inset. Its ink comes from the palette's ink, since it has none of its own.
        EXPECT_EQ(vpn->frame, (Rect { 140, 10, 260, 30 }));
        EXPECT_EQ(vpn->ink, Color::bytes(95, 99, 104));
    }
    auto darkProfile = nativeWindow(descriptor, { .theme = "dark" }).controlText(false, false, true, false, kControl);
    ASSERT_TRUE(darkProfile);
    // In dark appearance the profile's own ink is replaced by E3E3E3.
    EXPECT_EQ(darkProfile->ink, Color::hex("E3E3E3"));
    // With no flag set there is no text at all.
    EXPECT_FALSE(nativeWindow(descriptor).controlText(false, false, false, false, kControl));
}
