/*
 * Converts the resolver's geometry values to and from JSON and derives a few values from them.
 * Each strict fromJSON shares readNumbers, which fills a default-constructed struct in place
 * through pointers to its fields, while the JSON constructor of Insets and Circle::fromJSON read
 * leniently. The CornerRadii helpers return new values and leave the receiver unchanged. ChromeBar
 * reads its visible height and top from its own spec record.
 */
#include "core/resolver/Geometry.h"

#include <algorithm>

namespace lumora {

namespace {

// Reads the members named in `keys` as numbers into `out`, failing on the first missing or
// non-number member.
template<std::size_t N>
std::optional<CodingError> readNumbers(const JSON& value, const char* const (&keys)[N], double* const (&out)[N])
{
    // A value that is not an object fails with an empty key, before any member is read.
    if (!value.isObject())
        return CodingError { "", "expected an object" };
    // Keys are checked in the order given, so when both "w" and "h" are missing the error names
    // "w". Fields before the failing key have already been written, but every caller here discards
    // the struct on error.
    for (std::size_t i = 0; i < N; ++i) {
        const JSON& member = value[keys[i]];
        if (!member.exists())
            return CodingError { keys[i], "missing required member" };
        if (!member.isNumber())
            return CodingError { keys[i], "expected a number" };
        *out[i] = member.number();
    }
    return std::nullopt;
}

}

Insets::Insets(const JSON& value)
    : top(value["top"].number())
    , right(value["right"].number())
    , bottom(value["bottom"].number())
    , left(value["left"].number())
{
}

JSON Insets::toJSON() const
{
    return JSON { { "top", top }, { "right", right }, { "bottom", bottom }, { "left", left } };
}

Expected<Insets, CodingError> Insets::fromJSON(const JSON& value)
{
    Insets insets;
    // The keys and the field pointers pair up by position, so both lists must keep the same order;
    // both arrays deduce the same N, so lists of different lengths do not compile.
    if (auto error = readNumbers(value, { "top", "right", "bottom", "left" },
            { &insets.top, &insets.right, &insets.bottom, &insets.left }))
        return Unexpected(*error);
    return insets;
}

JSON Dimensions::toJSON() const
{
    return JSON { { "w", w }, { "h", h } };
}

Expected<Dimensions, CodingError> Dimensions::fromJSON(const JSON& value)
{
    Dimensions size;
    if (auto error = readNumbers(value, { "w", "h" }, { &size.w, &size.h }))
        return Unexpected(*error);
    return size;
}

JSON Viewport::toJSON() const
{
    return JSON { { "x", x }, { "y", y }, { "w", w }, { "h", h } };
}

Expected<Viewport, CodingError> Viewport::fromJSON(const JSON& value)
{
    Viewport viewport;
    if (auto error = readNumbers(value, { "x", "y", "w", "h" }, { &viewport.x, &viewport.y, &viewport.w, &viewport.h }))
        return Unexpected(*error);
    return viewport;
}

double CornerRadii::minimum() const
{
    // For example, radii of 12, 12, 40 and 40 give 12.
    return std::min({ topLeft, topRight, bottomRight, bottomLeft });
}

bool CornerRadii::isUniform() const
{
    // Exact floating-point equality, so radii of 40 and 40.0001 are not uniform.
    return topLeft == topRight && topRight == bottomRight && bottomRight == bottomLeft;
}

CornerRadii CornerRadii::scaled(double factor) const
{
    return { topLeft * factor, topRight * factor, bottomRight * factor, bottomLeft * factor };
}

CornerRadii CornerRadii::grown(double amount) const
{
    return { topLeft + amount, topRight + amount, bottomRight + amount, bottomLeft + amount };
}

std::optional<BodyGeometry::Circle> BodyGeometry::Circle::fromJSON(const JSON& value)
{
    if (!value.exists())
        return std::nullopt;
    return Circle { value["cx"].number(), value["cy"].number(), value["d"].number() };
}

double ChromeBar::visualHeight() const
{
    const JSON& visual = spec["visualHeight"];
    return visual.exists() ? visual.number() : height;
}

double ChromeBar::visualY() const
{
    const JSON& floating = spec["floating"];
    // Any edge other than "bottom" takes the top formula. Bottom example: y 700, height 80,
    // insetBottom 10 and visualHeight 50 give 700 + 80 − 10 − 50 = 720.
    if (edge == "bottom")
        return y + height - floating["insetBottom"].number() - visualHeight();
    return y + floating["insetTop"].number();
}

}
