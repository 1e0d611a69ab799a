// The provenance summary, the warnings that come from it, the user agent and client hints.
#include "core/resolver/Resolver.h"

#include "tests/core/MiniCatalogue.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::MiniCatalogue;
using lumora::test::parseJSON;
using lumora::test::warningsOf;

namespace {

using Strings = std::vector<std::string>;

// Tests how the resolver sums up where a resolved pane's values come from, and what follows from
// that summary. It covers the weakest source among device, version, layout and posture, the
// chrome, viewport and safe-area sources taken from profiles, merged fidelity notes, the user
// agent with its client hints, and the warnings. withKinds gives each of the four records a source
// of a chosen kind whose note names the record, so source.note shows which record was judged
// weakest, and warns looks for one exact warning. unverified holds the warning expected whenever
// the summary is not verified.
constexpr const char* unverified = "Not yet verified: one or more device/chrome values are seed or app-1.3.";

// A catalogue whose device, version, layout and posture carry sources of the given kinds
// (nullptr: no source).
MiniCatalogue withKinds(const char* device, const char* version, const char* layout, const char* posture)
{
    MiniCatalogue mini;
    // A null kind leaves the record with no source member, and such records drop out of the
    // ranking: with only device and version sourced, the version is the weakest.
    auto add = [](JSON& record, const char* kind, const char* name) {
        if (kind)
            record = record.with("source", JSON { { "kind", kind }, { "note", name } });
    };
    add(mini.device, device, "device");
    add(mini.version, version, "version");
    add(mini.layout, layout, "layout");
    add(mini.posture, posture, "posture");
    // The user agent is set because the empty catalogue at the end of this file resolves to an
    // empty ua and warns "Exact user agent not verified.".
    mini.version = mini.version.with("ua", "UA");
    return mini;
}

bool warns(const JSON& document, std::string_view text)
{
    // Only an exact, whole-string match counts; a warning that merely contains the text is not
    // found.
    auto warnings = warningsOf(document);
    return std::find(warnings.begin(), warnings.end(), text) != warnings.end();
}

}

TEST(ResolverProvenance, SummaryOfTheComponents)
{
    // Each case gives the four source kinds, the note of the component expected to be weakest, and
    // whether the summary counts as verified.
    struct Case {
        const char* device;
        const char* version;
        const char* layout;
        const char* posture;
        const char* base; // the note of the weakest component, empty: none
        bool verified;
    } cases[] = {
        { "measured", "doc", "measured", "seed", "posture", false },
        { "measured", "doc", nullptr, nullptr, "version", true },
        { nullptr, nullptr, nullptr, nullptr, "", true },
        { "doc", "doc", "measured", nullptr, "device", true },          // ties keep the earlier
        { "seed", "surveyed", "measured", "app-1.3", "version", false }, // an unknown kind ranks below seed
        { "measured", "measured", "measured", "app-1.3", "posture", false },
    };
    // In the second case, version "doc" ranks below device "measured" and the other two have no
    // source, so the note is "version" and, no seed or unknown kind being present, the summary
    // stays verified.
    for (auto& c : cases) {
        JSON document = withKinds(c.device, c.version, c.layout, c.posture).resolve(MiniCatalogue::pane());
        const JSON& source = document["source"];
        EXPECT_EQ(source["note"].string(), c.base) << c.base;
        EXPECT_EQ(source["verified"].boolean(), c.verified) << c.base;
        // Unverified components, of whatever kind other than measured or documented, warn.
        EXPECT_EQ(warns(document, unverified), !c.verified) << c.base;
    }

    // With no source at all, the summary still carries a device entry, a seed default, but no
    // top-level kind.
    JSON none = withKinds(nullptr, nullptr, nullptr, nullptr).resolve(MiniCatalogue::pane())["source"];
    EXPECT_EQ(none["components"], JSON::array({}));
    EXPECT_EQ(none["device"], parseJSON(R"({"kind":"seed","confidence":"seed","note":"No provenance supplied."})"));
    EXPECT_FALSE(none["kind"].exists());
    EXPECT_FALSE(none["chromeGeometry"].exists()); // no profile

    JSON all = withKinds("measured", "doc", "measured", "seed").resolve(MiniCatalogue::pane())["source"];
    // All four sources are listed in components, and the version's sits at index 1.
    ASSERT_EQ(all["components"].array().size(), 4u);
    EXPECT_EQ(all["components"][1]["note"].string(), "version");
    EXPECT_EQ(all["device"]["note"].string(), "posture"); // the weaker of device and posture
    // With no profile to supply chrome geometry, the chrome summary comes from the layout's
    // source.
    EXPECT_EQ(all["chrome"]["note"].string(), "layout");
}

TEST(ResolverProvenance, ChromeViewportAndSafeAreaSources)
{
    // The posture has no source, so only measured components remain in the ranking.
    MiniCatalogue mini = withKinds("measured", "measured", "measured", nullptr);
    // The profile's source names the browser version and device it was measured on; geometrySource
    // adds a measured chrome geometry.
    mini.profiles.push_back(MiniCatalogue::profile(R"("source":{"kind":"measured","browserVersion":"17.1","device":"phone"},
        "geometrySource":{"kind":"measured","note":"geometry"},"keyboardHeight":300)"));
    JSON closed = mini.resolve(MiniCatalogue::pane());
    // A profile geometry source replaces the layout's note in the chrome summary.
    EXPECT_EQ(closed["source"]["chrome"]["note"].string(), "geometry");
    EXPECT_EQ(closed["source"]["chromeGeometry"]["note"].string(), "geometry");
    // Not certified (no observations): the viewport source says so and keeps the profile's.
    EXPECT_EQ(closed["source"]["viewport"]["kind"].string(), "seed");
    EXPECT_EQ(closed["source"]["viewport"]["note"].string(),
        "The full viewport/safe-area value group is not measured for this state or override.");
    // The viewport entry nests the profile's own source under layout, so its browserVersion
    // survives the drop to seed.
    EXPECT_EQ(closed["source"]["viewport"]["layout"]["browserVersion"].string(), "17.1");

    // Keyboard open without keyboard chrome measured in this state: the measured normal
    // geometry does not certify it.
    Pane open = MiniCatalogue::pane();
    open.keyboardOpen = true;
    JSON keyboard = mini.resolve(open);
    // With the keyboard open the chrome summary drops to seed but keeps the measured normal
    // geometry under layout.
    EXPECT_EQ(keyboard["source"]["chrome"]["kind"].string(), "seed");
    EXPECT_EQ(keyboard["source"]["chrome"]["layout"]["note"].string(), "geometry");
    MiniCatalogue keyboardMeasured = mini;
    // A keyboardGeometrySource certifies the open-keyboard chrome, whose note becomes "keys".
    keyboardMeasured.profiles[0] = mini.profiles[0].with("keyboardGeometrySource", parseJSON(R"({"kind":"measured","note":"keys"})"));
    EXPECT_EQ(keyboardMeasured.resolve(open)["source"]["chrome"]["note"].string(), "keys");
    open.setCollapsed(true); // observed with the toolbar expanded
    // Collapsing the toolbar loses that certification, so the chrome is seed again.
    EXPECT_EQ(keyboardMeasured.resolve(open)["source"]["chrome"]["kind"].string(), "seed");

    // A native safe area under viewport-fit=auto: agreed when it is all zeros.
    MiniCatalogue native = withKinds("measured", "measured", "measured", nullptr);
    // The native profile is keyed to the MiniCatalogue pane's device, posture, browser, version
    // and layout, with one safe area per state.
    native.nativeProfiles.push_back(parseJSON(R"({"device":"phone","postures":["p"],"orientation":"portrait","osVersions":["17"],
        "browser":"mob","version":"1","layouts":["l"],"safeAreaByState":{"expanded":{"top":0,"right":0,"bottom":0,"left":0}},
        "source":{"kind":"measured","note":"native"}})"));
    Pane fitted = MiniCatalogue::pane();
    fitted.viewportFit = "auto";
    // Under viewport-fit=auto with every inset zero, the native record is accepted as the
    // safe-area source.
    JSON zeros = native.resolve(fitted);
    EXPECT_EQ(zeros["source"]["safeArea"]["note"].string(), "native");
    // The replaced state has a top inset of 47, which breaks that agreement.
    native.nativeProfiles[0] = native.nativeProfiles[0].with("safeAreaByState", parseJSON(R"({"expanded":{"top":47}})"));
    JSON exposed = native.resolve(fitted);
    EXPECT_EQ(exposed["source"]["safeArea"]["kind"].string(), "seed");
    EXPECT_EQ(exposed["source"]["safeArea"]["layout"]["note"].string(), "native");
    EXPECT_EQ(exposed["source"]["viewport"]["kind"].string(), "seed");
    // The viewport entry embeds the very same safe-area entry, so both report the seed downgrade
    // and the native layout note.
    EXPECT_EQ(exposed["source"]["viewport"]["safeArea"], exposed["source"]["safeArea"]);
    EXPECT_TRUE(exposed["source"]["viewport"]["note"].string().starts_with("State safe-area mapping is inferred"));
}

TEST(ResolverProvenance, NotesAndExtraMembers)
{
    MiniCatalogue mini;
    // Fidelity notes come from the device, posture and layout sources and, for the version,
    // straight from the record; the device also gets a display source.
    mini.device = mini.device.with("source", parseJSON(R"({"kind":"measured","fidelityNotes":["a","b"]})"))
                      .with("display", parseJSON(R"({"source":{"kind":"doc"}})"));
    mini.posture = mini.posture.with("source", parseJSON(R"({"kind":"measured","fidelityNotes":["b","c"]})"));
    mini.version = mini.version.with("fidelityNotes", JSON::array({ "c", "d" }));
    // The layout's portrait expanded state gains a homeIndicatorSource, merged into the existing
    // portrait member.
    mini.layout = mini.layout.with("source", parseJSON(R"({"kind":"measured","fidelityNotes":["a","e"],"copiedFrom":"other/l"})"))
                      .with("portrait", mini.layout["portrait"].merged(parseJSON(R"({"expanded":{"homeIndicatorSource":{"kind":"doc"}}})")));
    JSON source = mini.resolve(MiniCatalogue::pane())["source"];
    // Notes are joined with each duplicate kept once: a,b with b,c, c,d and a,e gives a,b,c,d,e.
    EXPECT_EQ(source["fidelityNotes"], JSON::array({ "a", "b", "c", "d", "e" }));
    EXPECT_EQ(source["copiedFrom"].string(), "other/l");
    // deviceDisplay and homeIndicator copy the nested sources as stored; copiedFrom comes from the
    // layout's source.
    EXPECT_EQ(source["deviceDisplay"], parseJSON(R"({"kind":"doc"})"));
    EXPECT_EQ(source["homeIndicator"], parseJSON(R"({"kind":"doc"})"));
    // With no notes anywhere the member is left out rather than set to an empty array.
    EXPECT_FALSE(MiniCatalogue().resolve(MiniCatalogue::pane())["source"]["fidelityNotes"].exists());
}

TEST(ResolverProvenance, ProfileWarningUserAgentAndClientHints)
{
    MiniCatalogue mini;
    // The version carries a plain user agent, an OS-keyed one for Android only, and client hints.
    mini.version = mini.version.with("ua", "version UA")
                       .with("uaByOs", parseJSON(R"({"android":"other UA"})"))
                       .with("uaCH", parseJSON(R"({"mobile":true})"));
    // The android entry does not apply to this pane (the ios key below does), so the plain user
    // agent and hints pass through with no warnings.
    JSON plain = mini.resolve(MiniCatalogue::pane());
    EXPECT_EQ(plain["ua"].string(), "version UA");
    EXPECT_EQ(plain["uaCH"], parseJSON(R"({"mobile":true})"));
    EXPECT_EQ(warningsOf(plain), Strings {});

    MiniCatalogue byOS = mini;
    // An entry for the pane's OS beats the plain ua, and uaCHByOs likewise replaces uaCH.
    byOS.version = byOS.version.with("uaByOs", parseJSON(R"({"ios":"iOS UA"})")).with("uaCHByOs", parseJSON(R"({"ios":{"platform":"iOS"}})"));
    EXPECT_EQ(byOS.resolve(MiniCatalogue::pane())["ua"].string(), "iOS UA");
    EXPECT_EQ(byOS.resolve(MiniCatalogue::pane())["uaCH"], parseJSON(R"({"platform":"iOS"})"));
    // A posture user agent beats even the OS-keyed one.
    byOS.posture = byOS.posture.with("ua", "posture UA");
    EXPECT_EQ(byOS.resolve(MiniCatalogue::pane())["ua"].string(), "posture UA");

    MiniCatalogue profiled = mini;
    // A profile's ua beats the version's, and a null uaCH removes the member instead of storing
    // null.
    profiled.profiles.push_back(MiniCatalogue::profile(R"("ua":"profile UA","uaCH":null)"));
    JSON suppressed = profiled.resolve(MiniCatalogue::pane());
    EXPECT_EQ(suppressed["ua"].string(), "profile UA");
    EXPECT_FALSE(suppressed.object().contains("uaCH"));
    // The generated sentence, with nothing known about the measurement.
    EXPECT_EQ(warningsOf(suppressed),
        Strings { "Viewport measured on  / ; individual chrome sizes and bar split may remain inferred." });
    // A profile's own warning replaces the generated sentence.
    profiled.profiles[0] = MiniCatalogue::profile(R"("warning":"Own caveat.","source":{"browserVersion":"17.2","device":"phone"})");
    EXPECT_EQ(warningsOf(profiled.resolve(MiniCatalogue::pane())), Strings { "Own caveat." });
    // Without its own warning, the sentence fills in the source's browserVersion and device as
    // "17.2 / phone".
    profiled.profiles[0] = MiniCatalogue::profile(R"("source":{"browserVersion":"17.2","device":"phone"})");
    EXPECT_EQ(warningsOf(profiled.resolve(MiniCatalogue::pane())),
        Strings { "Viewport measured on 17.2 / phone; individual chrome sizes and bar split may remain inferred." });

    // A bare MiniCatalogue resolves to an empty ua with no client hints, and its only warning
    // concerns the unverified user agent.
    MiniCatalogue empty;
    JSON nothing = empty.resolve(MiniCatalogue::pane());
    EXPECT_EQ(nothing["ua"].string(), "");
    EXPECT_FALSE(nothing.object().contains("uaCH"));
    EXPECT_EQ(warningsOf(nothing), Strings { "Exact user agent not verified." });
}
