/*
 * Checks the provenance wording helpers and the one-line source summary of a ResolvedPane. Runtime
 * labels are reformatted from compact names, measurement dates become day, short month and year,
 * and the keyboard derivation wording varies by layout. sourceLine picks its sentence from the
 * kinds recorded under source: an open inferred keyboard first, then measured sections, then
 * documentation. Anything else reports the pane as not yet verified.
 */
#include "core/base/JSON.h"
#include "core/catalogue/Provenance.h"
#include "core/resolver/ResolvedPane.h"

#include <gtest/gtest.h>

using namespace lumora;

TEST(ProvenanceRuntimeLabel, Table)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        { "iOS17.4", "iOS 17.4" },
        { "iOS17.4Simulator", "iOS 17.4 Simulator" },
        { "iPadOS17.2Simulator", "iPadOS 17.2 Simulator" },
        { "ios  18", "ios 18" },
        { "Android 14 API34", "Android 14, API 34" },
        { "Pixel 8 Android 14 API 34 Emulator", "Android Emulator (Pixel 8 Android 14, API 34)" },
        { "Android 14 AVD", "Android Emulator (Android 14 AVD)" },
        { "Android Emulator 14", "Android Emulator 14" },
        { "Android 14", "Android 14" },
        { "Android 14 avd", "Android 14 avd" },
        { "Pixel 8 API34", "Pixel 8, API 34" },
        { "", "" },
    };
    // Version numbers are split from platform names and from API, a trailing Simulator word is
    // spaced off, doubled spaces collapse, and a device name followed by Emulator or an upper-case
    // AVD suffix is wrapped in an emulator label; strings without these patterns pass through
    // unchanged, the empty one included.
    for (auto& c : cases)
        EXPECT_EQ(Provenance::runtimeLabel(c.in), c.out) << c.in;
}

TEST(ProvenanceKeyboardDerivation, SeparateLayoutIsCalculated)
{
    // Only the separate layout adds the word calculated; any other layout, the empty one included,
    // gets the plain sentence.
    EXPECT_EQ(Provenance::inferredKeyboardDerivation("separate"), "calculated from this iPad's Compact four-tab measurement");
    EXPECT_EQ(Provenance::inferredKeyboardDerivation(""), "from this iPad's Compact four-tab measurement");
    EXPECT_EQ(Provenance::inferredKeyboardDerivation("compact"), "from this iPad's Compact four-tab measurement");
}

TEST(ProvenanceMeasurementDate, Table)
{
    struct Case {
        JSON record;
        const char* out;
    } cases[] = {
        { JSON { { "date", "2024-03-05" } }, "5 Mar 2024" },
        { JSON { { "date", "2024-03-05T10:11:12Z" } }, "5 Mar 2024" },
        { JSON { { "date", "2024-12-31 23:59" } }, "31 Dec 2024" },
        { JSON { { "date", "2024-13-05" } }, "2024-13-05" },
        { JSON { { "date", "yesterday" } }, "yesterday" },
        { JSON { { "date", 20240305 } }, "" },
        { JSON(), "" },
    };
    // A string that starts with a valid year-month-day becomes day without a leading zero, short
    // month name and year, whatever follows; an impossible month or a non-date string is returned
    // as written, and a non-string or missing date gives an empty string.
    for (auto& c : cases)
        EXPECT_EQ(Provenance::measurementDate(c.record), c.out) << c.record.encode();
}

namespace {

ResolvedPane paneWith(const char* rawText, const char* browser = "Safari")
{
    // Bad JSON records a failure here and falls back to a null document, so the case still runs
    // and reports its own mismatch.
    auto raw = JSON::decode(rawText);
    EXPECT_TRUE(raw) << rawText;
    return ResolvedPane(raw ? *raw : JSON(), "iPhone", browser, JSON());
}

}

TEST(ProvenanceLine, PicksTheSentenceBySectionKinds)
{
    struct Case {
        const char* raw;
        const char* line;
    } cases[] = {
        // The keyboard rule wins over everything else; a number 1 is not "open".
        { R"({"keyboard":{"open":true,"measurementStatus":"inferred"},"selection":{"layout":"separate","version":"18"},
             "source":{"viewport":{"kind":"measured","measuredOn":{"browserVersion":"18.2"}}}})",
            "Keyboard inferred, not measured on Safari 18.2: calculated from this iPad's Compact four-tab measurement" },
        { R"({"keyboard":{"open":true,"measurementStatus":"inferred"},"selection":{"layout":"compact","version":"18.2"}})",
            "Keyboard inferred, not measured on Safari 18.2: from this iPad's Compact four-tab measurement" },
        { R"({"keyboard":{"open":1,"measurementStatus":"inferred"},"selection":{"version":"18"}})", "Not yet verified" },
        // Both measured: runtime label and en_GB date of the viewport's record.
        { R"({"selection":{"version":"17"},"source":{"viewport":{"kind":"measured","measuredOn":{"date":"2024-03-05T09:00:00Z",
             "runtime":"iOS17.4Simulator","browserVersion":"17.4"}},"chrome":{"kind":"measured"}}})",
            "Measured on Safari 17.4, iOS 17.4 Simulator, 5 Mar 2024" },
        { R"({"selection":{"version":"17"},"source":{"viewport":{"kind":"measured","measuredOn":{"date":"sometime",
             "device":"iPhone 15"}},"chrome":{"kind":"measured"}}})",
            "Measured on Safari 17, iPhone 15, sometime" },
        { R"({"selection":{"version":"17"},"source":{"viewport":{"kind":"measured","measuredOn":{"runtime":"iOS17"}},
             "chrome":{"kind":"measured"}}})",
            "Measured on Safari 17, iOS 17, " },
        // A flat measured source counts as both sections.
        { R"({"selection":{"version":"26"},"source":{"kind":"measured","measuredOn":{"date":"2025-10-01","runtime":"iOS26.0"}}})",
            "Measured on Safari 26, iOS 26.0, 1 Oct 2025" },
        // Chrome only; a null chrome falls through to chromeGeometry.
        { R"({"selection":{"version":"140"},"source":{"viewport":{"kind":"doc"},"chrome":null,"chromeGeometry":{"kind":"measured",
             "measuredOn":{"runtime":"Pixel 8 Android 14 API34 Emulator","date":"2024-12-31"}}}})",
            "Browser controls measured on Safari 140, Android Emulator (Pixel 8 Android 14, API 34), 31 Dec 2024; viewport not yet verified" },
        // Viewport only, with and without measured floating controls on a bar.
        { R"({"selection":{"version":"26"},"source":{"viewport":{"kind":"measured"},"chrome":{"kind":"doc"}},
             "bars":[{"edge":"bottom","floating":{"source":{"kind":"measured"}}}]})",
            "Viewport and Compact controls measured on Safari 26; remaining chrome unverified" },
        { R"({"selection":{"version":"26"},"source":{"viewport":{"kind":"measured"},"chrome":{"kind":"doc"}},"bars":[]})",
            "Viewport measured on Safari 26; bar artwork approximate" },
        // Documentation: publisher, else the host of the address, else the word itself.
        { R"({"source":{"viewport":{"kind":"doc","publisher":"Apple"},"chrome":{"kind":"doc"}}})", "From Apple documentation" },
        { R"({"source":{"viewport":{"kind":"doc","publisher":"","url":"https://developer.android.com/x"},"chrome":{"kind":"doc"}}})",
            "From developer.android.com documentation" },
        { R"({"source":{"viewport":{"kind":"doc","url":"not a url"},"chrome":{"kind":"doc"}}})", "From publisher documentation" },
        { R"({"source":{"viewport":{"kind":"doc"},"chrome":{"note":"x"}}})", "Not yet verified" },
        { R"({"source":"measured"})", "Not yet verified" },
    };
    // The version comes from the viewport's measuredOn browserVersion when present and otherwise
    // from the selection, as the first two cases show. The keyboard rule needs open to be exactly
    // true. The both-measured sentence joins the runtime label or device and the date with commas,
    // leaving a trailing separator when the date is missing. A null chrome is skipped in favour of
    // chromeGeometry, and measured floating controls on any bar change the viewport-only wording.
    for (auto& c : cases)
        EXPECT_EQ(paneWith(c.raw).sourceLine(), c.line) << c.raw;
}
