// lumora-chrome-render: draws Lumora's chrome into PNG files without a display, for tests and
// for people checking what the chrome looks like.

#include "chrome/desktop/DesktopFont.h"
#include "chrome/kit/FontLibrary.h"
#include "chrome/kit/PNGFile.h"
#include "tools/common/PaneOptions.h"
#include "tools/lumora-chrome-render/GlyphSheet.h"
#include "tools/lumora-chrome-render/PaneMode.h"

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Exit codes for the glyph-sheet and desktop-font modes; 64 is the same usage code that
// lumora-core's commands return.
enum Exit : int {
    ExitOK = 0,
    ExitFailure = 1, // the picture could not be drawn or written
    ExitUsage = 64,
};

// Only the glyph-sheet and desktop-font modes are described here; both --help and usageError print
// the pane mode's own usage text straight after it.
constexpr std::string_view kUsage = "usage: lumora-chrome-render --glyphs -o FILE.png [--scale N]\n"
                                    "       lumora-chrome-render --desktop-font\n"
                                    "\n"
                                    "Draws chrome into a PNG file without a display.\n"
                                    "  --glyphs           every named glyph, mark and symbol, labelled with its name\n"
                                    "  -o, --output FILE  the PNG file to write\n"
                                    "  --scale N          device pixels per CSS pixel, 1 to 8 (default 2)\n"
                                    "  --desktop-font     print the family Windows chrome text is set in\n"
                                    "Exit codes: 0 ok, 1 drawing or file error, 64 usage error.\n"
                                    "\n";

int usageError(const std::string& message)
{
    std::cerr << "lumora-chrome-render: " << message << "\n" << kUsage << lumora::render::paneModeUsage();
    return ExitUsage;
}

// A command line that names a pane (or a resolved document) and no glyph sheet.
bool namesPane(const std::vector<std::string>& words)
{
    // The Arguments object is built only to ask whether pane options or --resolved are present;
    // the original word list is what gets handed on to pane mode.
    lumora::cli::Arguments args(words);
    // A "--glyphs" anywhere wins: a line with both --glyphs and pane options goes to the
    // glyph-sheet parser below, which then rejects the pane options as unexpected arguments.
    return std::find(words.begin(), words.end(), "--glyphs") == words.end()
        && (lumora::cli::hasPaneOptions(args) || args.has("--resolved"));
}

// Accepts a decimal number from 1 to 8 inclusive, and only when from_chars consumes the whole
// text: "3" gives 3, "8" gives 8, while "8.5", "0.5", "2x" and "" all give nullopt. isfinite turns
// away "inf" and "nan", which from_chars would otherwise read.
std::optional<double> parseScale(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 1 || value > 8)
        return std::nullopt;
    return value;
}

}

int main(int argc, char** argv)
{
    // argv[0] is dropped. If the line names a pane, the whole list is moved into pane mode, which
    // reads standard input itself and returns its own exit code.
    std::vector<std::string> words(argv + 1, argv + argc);
    if (namesPane(words))
        return lumora::render::runPaneMode(std::move(words), std::cin, std::cout, std::cerr);
    bool glyphs = false;
    bool desktopFont = false;
    std::optional<std::string> output;
    double scale = 2;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // value() takes the next word as the option's argument and advances i past it, so that
        // word is never read as a flag; for a trailing option it returns nullopt.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 < words.size())
                return words[++i];
            return std::nullopt;
        };
        // Help returns at once, so arguments after it are never checked; an error before it has
        // already returned.
        if (word == "-h" || word == "--help") {
            std::cout << kUsage << lumora::render::paneModeUsage();
            return ExitOK;
        } else if (word == "--glyphs") {
            glyphs = true;
        } else if (word == "--desktop-font") {
            desktopFont = true;
        } else if (word == "-o" || word == "--output") {
            output = value();
            if (!output || output->empty())
                return usageError(word + " needs a file name");
        } else if (word.starts_with("--output=")) {
            // An empty "--output=" is accepted here and turned away later by the no-output check.
            output = word.substr(9);
        } else if (word == "--scale" || word.starts_with("--scale=")) {
            // For "--scale=3" the first 8 characters are cut, leaving "3"; a bare "--scale" with
            // nothing after it fails in the same way as a bad number.
            auto text = word == "--scale" ? value() : std::optional(word.substr(8));
            auto parsed = text ? parseScale(*text) : std::nullopt;
            if (!parsed)
                return usageError("--scale needs a number from 1 to 8");
            scale = *parsed;
        } else {
            return usageError("unexpected argument '" + word + "'");
        }
    }
    // --desktop-font prints the family name only when --glyphs is absent; with both flags the
    // glyph sheet is drawn and the font request is ignored.
    if (desktopFont && !glyphs) {
        std::cout << lumora::desktopFontName() << "\n";
        return ExitOK;
    }
    if (!glyphs)
        return usageError("nothing to draw: give --glyphs or a pane");
    if (!output || output->empty())
        return usageError("no output file: give -o FILE.png");

    // A font-library problem is only a warning: drawing goes on with the machine's fonts.
    auto& fonts = lumora::FontLibrary::shared();
    if (!fonts.problem().empty())
        std::cerr << "lumora-chrome-render: warning: " << fonts.problem() << "; the machine's fonts stand in\n";

    // The surface returned by drawGlyphSheet is owned here and destroyed whether or not the PNG
    // was written.
    cairo_surface_t* surface = lumora::render::drawGlyphSheet(scale);
    auto written = lumora::writePNG(surface, *output);
    cairo_surface_destroy(surface);
    if (!written) {
        std::cerr << "lumora-chrome-render: " << written.error() << "\n";
        return ExitFailure;
    }
    return ExitOK;
}
