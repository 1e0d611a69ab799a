/*
 * Runs the native text command: it decodes a JSON job, checks the text and the output path,
 * shrinks the font until the image fits the side and area bounds, renders near-black semibold
 * text, and writes the PNG atomically with mode 0600. Each failure answers a "provider_failed"
 * record with status 2; success answers the path and the pixel size with status 0.
 */
#include "providers/text/TextCommand.h"

#include "chrome/kit/PNGFile.h"
#include "chrome/kit/Text.h"
#include "core/base/AtomicFile.h"
#include "core/base/Characters.h"
#include "providers/base/ProviderOutput.h"
#include "providers/text/TextImage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <memory>

namespace lumora {

namespace {

constexpr int kFailureStatus = 2;
constexpr std::string_view kFailureCode = "provider_failed";
// Near-black ink: sRGB 0.08 in every channel.
constexpr double kInk = 0.08;

ProviderAnswer failure(std::string_view message)
{
    return { failureRecord(message, kFailureCode), kFailureStatus };
}

bool hasPNGExtension(std::string_view path)
{
    constexpr std::string_view extension = ".png";
    if (path.size() < extension.size())
        return false;
    auto tail = path.substr(path.size() - extension.size());
    return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
        // Only ASCII capitals are folded, so ".PNG" and ".Png" are accepted too.
        return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
    });
}

// Where the image may go: an absolute path ending in ".png", in a folder that exists, naming
// nothing yet or a regular file (not a link, folder, device …).
bool acceptableOutPath(const std::string& path)
{
    // Relative paths, embedded NUL characters, which the C calls below would cut short, and other
    // extensions are refused before the file system is consulted.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos || !hasPNGExtension(path))
        return false;
    std::filesystem::path target(path);
    if (!target.has_filename())
        return false;
    struct stat folder {};
    // stat follows links, so the folder itself may be reached through one; the target is checked
    // with lstat, so a link there is refused.
    if (::stat(target.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return false;
    struct stat existing {};
    // Only a missing file passes when lstat fails; any other error, such as denied access, refuses
    // the path.
    if (::lstat(target.c_str(), &existing) != 0)
        return errno == ENOENT;
    return S_ISREG(existing.st_mode);
}

}

std::optional<TextFit> fitText(const std::string& text, double fontSize)
{
    constexpr double margins = 2 * TextImage::inset;
    constexpr double largestSide = TextImage::largestSide;
    // As many pixels as a render's largest viewport: a bound on the memory one image takes.
    constexpr double largestArea = 60'000'000;
    auto imageSize = [](Size text) { return Size { std::ceil(text.width) + margins, std::ceil(text.height) + margins }; };
    auto fits = [](Size image) {
        return std::isfinite(image.width) && std::isfinite(image.height) && image.width <= largestSide
            && image.height <= largestSide && image.width * image.height <= largestArea;
    };
    double size = fontSize;
    // Each smaller size is chosen from the last overshoot; a few rounds settle it.
    for (int round = 0; round < 12 && size > 0.01; ++round) {
        Text line(text, Font::system(size, FontWeight::Semibold));
        Size image = imageSize(line.idealSize());
        std::optional<double> wrap;
        // Only a line that is too wide gets wrapped, to the largest side less the margins, and its
        // wrapped size is checked again.
        if (image.width > largestSide) {
            wrap = largestSide - margins;
            image = imageSize(line.wrappedSize(*wrap));
        }
        if (fits(image))
            return TextFit { size, wrap, image };
        // The tightest of the height bound and the area bound, never above 1; the area bound takes
        // a square root because area grows with the square of the size.
        double shrink = std::min({ largestSide / image.height, std::sqrt(largestArea / (image.width * image.height)), 1.0 });
        if (!std::isfinite(shrink) || shrink <= 0)
            return std::nullopt;
        // Capping at 0.99 and then multiplying by 0.98 shrinks each round by about 3 percent even
        // when the bounds give 1; a shrink of 0.5 takes size 40 to 19.6.
        size *= std::min(shrink, 0.99) * 0.98;
    }
    return std::nullopt;
}

ProviderAnswer TextCommand::run(std::string_view input)
{
    auto decoded = JSON::decode(input);
    if (!decoded)
        return failure(decoded.error().describe());
    const JSON& job = *decoded;
    const JSON& text = job["text"];
    const JSON& outPath = job["outPath"];
    if (!job.isObject() || !text.isString() || !outPath.isString()
        || characterCount(text.string(), maximumCharacters) > maximumCharacters
        || !acceptableOutPath(outPath.string()))
        return failure(refusal);

    // A font size outside the allowed range is clamped, not refused; a missing or non-number size
    // takes the default.
    double fontSize = job["fontSize"].isNumber() ? std::clamp(job["fontSize"].number(), smallestFontSize, largestFontSize) : defaultFontSize;
    auto fit = fitText(text.string(), fontSize);
    if (!fit)
        return failure(TextImage::describe(TextImage::Failure::NoImage));
    Text line(text.string(), Font::system(fit->fontSize, FontWeight::Semibold));
    auto image = TextImage::render(line, Color::rgb(kInk, kInk, kInk), fit->size, 1, fit->wrapWidth);
    if (!image)
        return failure(TextImage::describe(image.error()));

    auto png = encodePNG(image->surface());
    if (!png || png->empty())
        return failure("Could not render native text");
    if (auto written = writeFileAtomically(outPath.string(), *png, 0600); !written)
        return failure(written.error().describe());

    return { JSON { { "path", outPath }, { "width", image->pixelWidth() }, { "height", image->pixelHeight() } }, 0 };
}

}
