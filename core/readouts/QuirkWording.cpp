#include "core/readouts/QuirkWording.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lumora::QuirkWording {

namespace {

// Whole CSS pixels hidden under the toolbar. A difference beyond what 64 bits hold (or an
// infinite one) is clamped to the largest such number, so the sentence is still produced.
std::string hiddenPixels(double small, double large)
{
    double hidden = large - small;
    if (!(hidden >= 0))
        hidden = 0;
    std::int64_t whole = hidden >= 9223372036854775808.0 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(std::trunc(hidden));
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, whole);
    return std::string(buffer, result.ptr);
}

}

std::string page100vhFinding(std::string_view browser, double small, double large, std::string_view subject)
{
    std::string n = hiddenPixels(small, large);
    std::string out = "On ";
    out += browser;
    out += " this 100vh ";
    out += subject;
    out += " is " + n + " px taller than the visible area, so its bottom " + n
        + " px sit under the toolbar when the page loads. Use 100svh or 100dvh.";
    return out;
}

std::string toolbarModelCaveat(std::string_view kind)
{
    bool measured = kind == "measured";
    std::string out = "Based on the ";
    out += measured ? "measured" : "modelled";
    out += " browser profile; hidden height is modelled";
    if (measured)
        out += " from measurements";
    out += ", not a direct occlusion measurement in this preview.";
    return out;
}

}
