#include "chrome/kit/Color.h"

#include <cairo.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

namespace {

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

double linearised(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The whole text as an unsigned 64-bit hexadecimal number: an optional "+", then digits only.
std::optional<std::uint64_t> parseHex(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Horizontal white space: the Unicode space separators and the tab, in UTF-8.
constexpr std::string_view kSpaces[] = {
    " ", "\t", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
    "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000",
};

// Length of the horizontal white space (Unicode space separators or a tab) that starts `text`,
// or 0. Line breaks are not white space here.
std::size_t leadingSpace(std::string_view text)
{
    for (auto separator : kSpaces) {
        if (text.starts_with(separator))
            return separator.size();
    }
    return 0;
}

std::size_t trailingSpace(std::string_view text)
{
    for (auto separator : kSpaces) {
        if (text.ends_with(separator))
            return separator.size();
    }
    return 0;
}

std::string_view trimmed(std::string_view text)
{
    while (std::size_t n = leadingSpace(text))
        text.remove_prefix(n);
    while (std::size_t n = trailingSpace(text))
        text.remove_suffix(n);
    return text;
}

// A decimal floating-point number filling the whole piece (an optional sign, digits, a point,
// an exponent). Infinities and NaN are refused: a colour component must be a real number.
std::optional<double> parseDecimal(std::string_view piece)
{
    if (piece.starts_with('+')) {
        piece.remove_prefix(1);
        if (piece.starts_with('-') || piece.starts_with('+'))
            return std::nullopt;
    }
    if (piece.empty())
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value, std::chars_format::general);
    if (error != std::errc() || end != piece.data() + piece.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void removeAll(std::string& text, std::string_view what)
{
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

}

Color Color::hex(std::string_view digits)
{
    std::uint64_t value = parseHex(digits).value_or(0);
    return bytes(double((value >> 16) & 0xFF), double((value >> 8) & 0xFF), double(value & 0xFF));
}

void Color::setSource(cairo_t* cr) const
{
    cairo_set_source_rgba(cr, finiteOrZero(red), finiteOrZero(green), finiteOrZero(blue), finiteOrZero(alpha));
}

double Color::luminance() const
{
    return 0.2126 * linearised(red) + 0.7152 * linearised(green) + 0.0722 * linearised(blue);
}

Color contrastingInk(const Color& background)
{
    // A colour that cannot be judged (a non-finite component) is taken as white.
    Color judged = background;
    if (!std::isfinite(judged.red) || !std::isfinite(judged.green) || !std::isfinite(judged.blue))
        judged = Color::white();
    return judged.luminance() > 0.5 ? Color::black() : Color::white();
}

std::optional<Color> NativeChromeCapture::color(std::string_view css)
{
    std::string rest(css);
    removeAll(rest, "rgba(");
    removeAll(rest, "rgb(");
    removeAll(rest, ")");

    std::vector<double> numbers;
    std::string_view remaining = rest;
    while (true) {
        auto comma = remaining.find(',');
        std::string_view piece = remaining.substr(0, comma);
        if (!piece.empty()) {
            if (auto number = parseDecimal(trimmed(piece)))
                numbers.push_back(*number);
        }
        if (comma == std::string_view::npos)
            break;
        remaining.remove_prefix(comma + 1);
    }
    if (numbers.size() < 3)
        return std::nullopt;
    return Color { numbers[0] / 255, numbers[1] / 255, numbers[2] / 255, numbers.size() > 3 ? numbers[3] : 1.0 };
}

}
