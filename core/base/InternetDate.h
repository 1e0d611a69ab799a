#pragma once

// Internet date-times (RFC 3339), as the QC engine writes them in its run logs: "2026-03-01T
// 09:05:07Z", "2026-03-01T09:05:07.250+01:00". Strict: the full date, "T", the full time with
// seconds, optional fractional seconds, and "Z" or a numeric offset; letters of either case;
// fields in range (a day that the month has, a leap second allowed). Anything else is refused.

#include <optional>
#include <string_view>

namespace lumora::InternetDate {

// Milliseconds since 1970-01-01T00:00:00Z; nothing when `text` is not such a date-time.
std::optional<double> parse(std::string_view text);

}
