#pragma once

// Converting catalogue numbers to integers. A double from outside (a catalogue, a pane file)
// may be NaN, infinite or far beyond the integer range; converting such a value is undefined
// behaviour in C++, so every conversion goes through here.

#include <cmath>
#include <cstdint>
#include <optional>

namespace lumora {

// The value truncated toward zero, or nullopt when it is not finite or outside the 64-bit
// signed range.
inline std::optional<std::int64_t> truncatedInt64(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    double whole = std::trunc(value);
    // -2^63 is representable; 2^63 is the first value beyond the range.
    if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

}
