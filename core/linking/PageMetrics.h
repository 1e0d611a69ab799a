#pragma once

// Reading the page's last probe metrics (the members of the bridge's "probe" message) and
// turning the numbers in them into whole numbers for display.
//
// The metrics come from the page, so every value may be missing or of another kind; a value
// that is not a finite number counts as absent everywhere, so a readout never has to guard
// against NaN or infinities, and the conversions to integers are checked before they happen.

#include "core/base/JSON.h"
#include "core/base/Truncate.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lumora {

// The number under `key`; nullopt when the member is missing, not a number or not finite.
inline std::optional<double> metricNumber(const JSON& metrics, std::string_view key)
{
    const JSON& value = metrics[key];
    if (!value.isNumber() || !std::isfinite(value.number()))
        return std::nullopt;
    return value.number();
}

// Rounded to the nearest whole number, halves away from zero (844.5 → 845, -0.5 → -1); nullopt
// when the value is not finite or lies beyond the 64-bit range.
inline std::optional<std::int64_t> roundedWhole(double value)
{
    return truncatedInt64(std::round(value));
}

// The fraction dropped (truncation toward zero); nullopt as for roundedWhole.
inline std::optional<std::int64_t> truncatedWhole(double value)
{
    return truncatedInt64(value);
}

}
