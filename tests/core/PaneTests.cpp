/*
 * Checks the Pane record: what the constructor fills in, the alternative accessors, equality, the
 * toolbar collapse flag and the JSON coding. Each constructed pane gets its own id, and equality
 * compares every field, that id and toolbarState included. Decoding upper-cases the id, ignores a
 * stored toolbarState, accepts missing or null optional members and names the first member that
 * fails. Encoding leaves out toolbarState and unset optionals, and refuses a non-finite keyboard
 * height.
 */
#include "core/boards/Pane.h"

#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumora;
using lumora::test::parseJSON;

namespace {

// Every coded member is set, with the id in lower case and a toolbarState of collapsed, so the
// tests can see the id normalised and the stored toolbar state dropped; 25 members in all.
const char* fullPane = R"({"id":"0b6f0bd4-7c0e-4f7e-9c53-7d8c9e0a1b2c","url":"https://example.com/a","deviceId":"iphone-17",
  "postureId":"default","orientation":"landscape","osVersion":"27","browserId":"safari-ios","browserVersion":"27",
  "layoutId":"bottom","theme":"dark","toolbar":"collapsed","keyboardOpen":true,"navigationMode":"gesture",
  "standalone":false,"showBezel":false,"shadeSafeAreas":true,"linked":false,"keyboardHeightOverride":300.5,
  "viewportFit":"cover","interactiveWidget":"overlays-content","tabCount":3,"capturePath":"/tmp/c.png",
  "captureEngine":"webkit","captureFidelity":"real","toolbarState":"collapsed"})";

}

TEST(PaneRecord, ConstructorDefaultsAndAlternativeNames)
{
    Pane pane("iphone-17", "default", "27", "safari-ios", "27", "bottom");
    EXPECT_EQ(pane.url, "lumora:welcome");
    EXPECT_EQ(pane.orientation, "portrait");
    EXPECT_EQ(pane.theme, "light");
    EXPECT_EQ(pane.toolbar, "auto");
    EXPECT_EQ(pane.navigationMode, "gesture");
    EXPECT_TRUE(pane.showBezel && pane.linked && !pane.keyboardOpen && !pane.standalone && !pane.shadeSafeAreas);
    EXPECT_FALSE(pane.tabCount || pane.keyboardHeightOverride || pane.viewportFit || pane.capturePath);
    EXPECT_EQ(pane.toolbarState, "expanded");
    EXPECT_NE(pane, Pane("iphone-17", "default", "27", "safari-ios", "27", "bottom")); // fresh ids

    // Each alternative accessor hands back a writable reference to the field with the other name,
    // as the checks below show.
    pane.layout() = "top";
    pane.deviceID() = "pixel-9";
    pane.posture() = "flat";
    pane.browserID() = "chrome-android";
    pane.navigation() = "3-button";
    pane.keyboard() = true;
    pane.shadeSafeArea() = true;
    EXPECT_EQ(pane.layoutId, "top");
    EXPECT_EQ(pane.deviceId, "pixel-9");
    EXPECT_EQ(pane.postureId, "flat");
    EXPECT_EQ(pane.browserId, "chrome-android");
    EXPECT_EQ(pane.navigationMode, "3-button");
    EXPECT_TRUE(pane.keyboardOpen && pane.shadeSafeAreas);

    // A copy keeps the id, so it compares equal until any field changes, here toolbarState.
    Pane copy = pane;
    EXPECT_EQ(copy, pane);
    copy.toolbarState = "collapsed";
    EXPECT_NE(copy, pane);
}

TEST(PaneRecord, CollapsedFollowsToolbarState)
{
    Pane pane("d", "p", "1", "b", "1", "l");
    // collapsed() matches only the exact lower-case word, so a capitalised value reads as
    // expanded; setCollapsed overwrites whatever value was there.
    pane.toolbarState = "Collapsed";
    EXPECT_FALSE(pane.collapsed());
    pane.toolbarState = "whatever";
    pane.setCollapsed(true);
    EXPECT_TRUE(pane.collapsed());
    pane.setCollapsed(false);
    EXPECT_EQ(pane.toolbarState, "expanded");
}

TEST(PaneJSON, RoundTripsEveryCodedField)
{
    auto pane = Pane::decode(parseJSON(fullPane));
    ASSERT_TRUE(pane) << pane.error().describe();
    EXPECT_EQ(pane->toolbarState, "expanded"); // a stored toolbarState is ignored
    EXPECT_FALSE(pane->collapsed());
    // The lower-case id from the input comes back upper-cased.
    EXPECT_EQ(pane->id.string(), "0B6F0BD4-7C0E-4F7E-9C53-7D8C9E0A1B2C");
    EXPECT_EQ(pane->tabCount, 3);
    EXPECT_EQ(pane->keyboardHeightOverride, 300.5);

    auto encoded = pane->encode();
    ASSERT_TRUE(encoded);
    // The 25 input members less the dropped toolbarState.
    EXPECT_EQ(encoded->object().size(), 24u);
    EXPECT_FALSE((*encoded)["toolbarState"].exists());
    EXPECT_EQ((*encoded)["id"].string(), "0B6F0BD4-7C0E-4F7E-9C53-7D8C9E0A1B2C");
    // Apart from toolbarState and the id's letter case, the encoding equals the input member for
    // member, so every other value survives unchanged, the fractional keyboard height included.
    EXPECT_EQ(parseJSON(fullPane).without("toolbarState").with("id", pane->id.string()), *encoded);

    auto again = Pane::decode(*encoded);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *pane);

    Pane minimal("d", "p", "1", "b", "1", "l");
    auto plain = minimal.encode();
    ASSERT_TRUE(plain);
    // Unset optional members are left out, so a pane built from only its six constructor arguments
    // encodes 17 members and still decodes back equal.
    EXPECT_EQ(plain->object().size(), 17u);
    EXPECT_EQ(Pane::decode(*plain).value(), minimal);
}

TEST(PaneJSON, DecodeErrorsNameTheFirstBadMember)
{
    JSON full = parseJSON(fullPane);
    struct Case {
        JSON input;
        const char* path; // empty: decodes
    } cases[] = {
        { full.without("theme"), "theme" },
        { full.with("theme", nullptr), "theme" },
        { full.without("id"), "id" },
        { full.with("id", "not-a-uuid"), "id" },
        { full.with("id", "0b6f0bd4-7c0e-4f7e-9c53-7d8c9e0a1b2cX"), "id" },
        { full.with("keyboardOpen", "true"), "keyboardOpen" },
        { full.with("linked", 1), "linked" },
        { full.without("url").without("linked"), "url" }, // table order decides
        { full.with("tabCount", 2.5), "tabCount" },
        { full.with("tabCount", 1e300), "tabCount" },
        { full.with("tabCount", "3"), "tabCount" },
        { full.with("viewportFit", 1), "viewportFit" },
        { full.with("keyboardHeightOverride", "300"), "keyboardHeightOverride" },
        { full.without("tabCount"), "" },
        { full.with("tabCount", nullptr), "" },
        { full.with("capturePath", nullptr).with("extra", 1), "" },
        { full.with("tabCount", -3), "" },
    };
    // Required members fail when missing or null, the id must parse as a whole UUID, booleans must
    // be JSON booleans, and tabCount must be a whole number in range; a negative count, null or
    // missing optionals and unknown members still decode.
    for (auto& c : cases) {
        auto pane = Pane::decode(c.input);
        if (*c.path) {
            ASSERT_FALSE(pane) << c.input.encode();
            EXPECT_EQ(pane.error().path, c.path) << c.input.encode();
        } else {
            EXPECT_TRUE(pane) << c.input.encode() << ": " << pane.error().describe();
        }
    }
    // A value that is not an object is rejected.
    EXPECT_FALSE(Pane::decode(JSON::array({})));
    // A missing tabCount decodes to an empty optional rather than to zero.
    EXPECT_FALSE(Pane::decode(full.without("tabCount")).value().tabCount);
}

TEST(PaneJSON, NonFiniteKeyboardOverrideCannotBeEncoded)
{
    Pane pane("d", "p", "1", "b", "1", "l");
    // Infinity cannot be written as a JSON number, so encode fails and names the member.
    pane.keyboardHeightOverride = std::numeric_limits<double>::infinity();
    auto encoded = pane.encode();
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error().path, "keyboardHeightOverride");
}
