#include "core/JSON.h"
#include "core/Provenance.h"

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
    for (auto& c : cases)
        EXPECT_EQ(Provenance::runtimeLabel(c.in), c.out) << c.in;
}

TEST(ProvenanceKeyboardDerivation, SeparateLayoutIsCalculated)
{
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
    for (auto& c : cases)
        EXPECT_EQ(Provenance::measurementDate(c.record), c.out) << c.record.encode();
}
