/*
 * Checks that InternetDate::parse accepts strict RFC 3339 date-times only, returning milliseconds
 * since the Unix epoch as a double, or nothing.
 */
#include "core/base/InternetDate.h"

#include <gtest/gtest.h>

using namespace lumora;

TEST(InternetDate, StrictRFC3339)
{
    struct Case {
        const char* text;
        std::optional<double> milliseconds;
    };
    // Offsets are removed to reach UTC, so 10:05:07+01:00 and 04:35:07-04:30 both equal 09:05:07Z.
    // Lower-case t and z are allowed, and 23:59:60 counts as the next midnight. A missing seconds
    // field, zone or offset colon, an empty fraction, or trailing text fails.
    const Case cases[] = {
        { "1970-01-01T00:00:00Z", 0.0 },
        { "2026-03-01T09:05:07Z", 1772355907000.0 },
        { "2026-03-01T09:05:07.250Z", 1772355907250.0 },
        { "2026-03-01t09:05:07.25z", 1772355907250.0 },
        { "2026-03-01T10:05:07+01:00", 1772355907000.0 },
        { "2026-03-01T04:35:07-04:30", 1772355907000.0 },
        { "2024-02-29T00:00:00Z", 1709164800000.0 },
        { "2016-12-31T23:59:60Z", 1483228800000.0 },
        { "1969-12-31T23:59:59Z", -1000.0 },
        { "2025-02-29T00:00:00Z", std::nullopt },
        { "2026-13-01T00:00:00Z", std::nullopt },
        { "2026-04-31T00:00:00Z", std::nullopt },
        { "2026-03-01 09:05:07Z", std::nullopt },
        { "2026-03-01T09:05Z", std::nullopt },
        { "2026-03-01T09:05:07", std::nullopt },
        { "2026-03-01T09:05:07.Z", std::nullopt },
        { "2026-03-01T24:00:00Z", std::nullopt },
        { "2026-03-01T09:05:07+0100", std::nullopt },
        { "2026-03-01T09:05:07Z ", std::nullopt },
        { "26-03-01T09:05:07Z", std::nullopt },
        { "2026-03-01", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        auto parsed = InternetDate::parse(c.text);
        // Presence is asserted rather than expected, so a mismatch stops before the value is
        // dereferenced.
        ASSERT_EQ(parsed.has_value(), c.milliseconds.has_value()) << c.text;
        if (parsed) {
            EXPECT_DOUBLE_EQ(*parsed, *c.milliseconds) << c.text;
        }
    }
}
