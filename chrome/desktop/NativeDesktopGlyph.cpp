#include "chrome/desktop/NativeDesktopGlyph.h"

#include "chrome/desktop/DesktopNativeResources.h"
#include "chrome/kit/CairoGuard.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace lumora {

namespace {

// Runs closer than this to the lightest one are the recorded backdrop.
constexpr double kBackdropLightness = 0.07;
// The least lightness span; below it a recording has runs of one lightness only.
constexpr double kLeastSpan = 0.01;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads an unsigned decimal ("12", "12.5", ".5") that ends right before `terminator` at `at`;
// moves `at` past the terminator. The number is the whole run of digits and dots there, so a
// second dot or a trailing dot is no number, as in the pattern the recorder's paths follow.
std::optional<double> numberBefore(std::string_view d, std::size_t& at, char terminator)
{
    std::size_t start = at, end = at;
    while (end < d.size() && (isDigit(d[end]) || d[end] == '.'))
        ++end;
    std::string_view text = d.substr(start, end - start);
    if (text.empty() || !isDigit(text.back()) || std::count(text.begin(), text.end(), '.') > 1)
        return std::nullopt;
    if (end >= d.size() || d[end] != terminator)
        return std::nullopt;
    double value = 0;
    auto [parsedEnd, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || parsedEnd != text.data() + text.size())
        return std::nullopt;
    at = end + 1;
    return value;
}

// The rectangle whose "M" is at `at`; on a match `at` moves past its close command.
std::optional<Rect> rectangleAt(std::string_view d, std::size_t& at)
{
    std::size_t i = at + 1; // past "M"
    auto x = numberBefore(d, i, ' ');
    if (!x)
        return std::nullopt;
    auto y = numberBefore(d, i, 'h');
    if (!y)
        return std::nullopt;
    auto w = numberBefore(d, i, 'v');
    if (!w)
        return std::nullopt;
    // The height ends at the line back: "h-" or "H".
    std::size_t end = i;
    while (end < d.size() && (isDigit(d[end]) || d[end] == '.'))
        ++end;
    char back = end < d.size() ? d[end] : '\0';
    if (back != 'h' && back != 'H')
        return std::nullopt;
    auto h = numberBefore(d, i, back);
    if (!h)
        return std::nullopt;
    if (back == 'h') {
        if (i >= d.size() || d[i] != '-')
            return std::nullopt;
        ++i;
    }
    // The line back's length is not used: one or more digits or dots.
    std::size_t lengthStart = i;
    while (i < d.size() && (isDigit(d[i]) || d[i] == '.'))
        ++i;
    if (i == lengthStart || i >= d.size() || (d[i] != 'Z' && d[i] != 'z'))
        return std::nullopt;
    at = i + 1;
    return Rect { *x, *y, *w, *h };
}

Color runColor(const std::string& fill)
{
    if (auto css = NativeChromeCapture::color(fill))
        return *css;
    std::string digits;
    std::copy_if(fill.begin(), fill.end(), std::back_inserter(digits), [](char c) { return c != '#'; });
    return Color::hex(digits);
}

double lightness(const Color& color)
{
    return (color.red + color.green + color.blue) / 3;
}

double side(const JSON& value)
{
    return value.isNumber() && value.number() >= 1 ? value.number() : 1;
}

}

std::vector<Rect> desktopGlyphRectangles(std::string_view d)
{
    std::vector<Rect> rectangles;
    std::size_t at = 0;
    while ((at = d.find('M', at)) != std::string_view::npos) {
        std::size_t next = at;
        if (auto rect = rectangleAt(d, next)) {
            rectangles.push_back(*rect);
            at = next;
        } else {
            ++at;
        }
    }
    return rectangles;
}

std::vector<NativeDesktopGlyph::Fill> NativeDesktopGlyph::fills(Size canvas) const
{
    double sx = canvas.width / side(glyph["width"]);
    double sy = canvas.height / side(glyph["height"]);
    const JSON::Array& paths = glyph["paths"].array();

    // The colour of every run, and the lightness range of the recording.
    std::vector<Color> colors;
    colors.reserve(paths.size());
    for (const JSON& path : paths)
        colors.push_back(runColor(path["fill"].string()));
    double lightest = 1, darkest = 0;
    if (!colors.empty()) {
        lightest = darkest = lightness(colors.front());
        for (const Color& color : colors) {
            lightest = std::max(lightest, lightness(color));
            darkest = std::min(darkest, lightness(color));
        }
    }
    bool oneLightness = lightest - darkest < kLeastSpan;
    double span = std::max(lightest - darkest, kLeastSpan);
    auto inkOpacity = [&](double runLightness) {
        return oneLightness ? 1.0 : std::clamp((lightest - runLightness) / span, 0.0, 1.0);
    };

    Color tint = inkOverride.value_or(Color::black());
    if (transparentBackdrop && !inkOverride) {
        for (const Color& color : colors) {
            if (lightness(color) == darkest) {
                tint = darkAdaptedColor(color, darkAppearance);
                break;
            }
        }
    }

    std::vector<Fill> result;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Path shape;
        for (const Rect& r : desktopGlyphRectangles(paths[i]["d"].string()))
            shape.addRect({ r.x * sx, r.y * sy, r.width * sx, r.height * sy });
        if (shape.isEmpty())
            continue;
        const Color& color = colors[i];
        if (hidesRecordedProgress && color.blue > color.red + 0.12 && color.blue > color.green + 0.12)
            continue;
        double runLightness = lightness(color);
        if (transparentBackdrop) {
            if (!oneLightness && !(lightest - runLightness > kBackdropLightness))
                continue;
            result.push_back({ std::move(shape), tint.opacity(inkOpacity(runLightness)) });
        } else if (inkOverride) {
            result.push_back({ std::move(shape), inkOverride->opacity(inkOpacity(runLightness)) });
        } else {
            result.push_back({ std::move(shape), darkAdaptedColor(color, darkAppearance) });
        }
    }
    return result;
}

void NativeDesktopGlyph::draw(cairo_t* cr, const Rect& frame) const
{
    if (!isFinite(frame) || !(frame.width > 0) || !(frame.height > 0))
        return;
    CairoGuard guard(cr);
    if (!translate(cr, frame.x, frame.y))
        return;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    for (const Fill& run : fills(frame.size()))
        fill(cr, run.shape, run.color, CAIRO_FILL_RULE_WINDING);
}

}
