// lumora-fake-safari-screen --out PNG [--exif-orientation N] [--describe] < JSON
//
// Paints a Safari-like simulator screen described by a JSON object on standard input and writes
// it as a PNG. With --exif-orientation the picture is stored turned or mirrored, with an eXIf
// chunk naming the orientation that turns it upright. With --describe it prints where the
// clock, the pill, its text, the three controls and the page lines were painted (pixels, origin
// top-left) as one line of JSON.
//
// Exit codes: 0 written, 1 the description is wrong or the file cannot be written, 64 usage.

#include "tests/fakes/safari/FakeSafariScreen.h"
#include "tests/fakes/safari/ScreenPNG.h"

#include "core/base/AtomicFile.h"

#include <charconv>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    using namespace lumora;
    std::string out;
    int orientation = 0;
    bool describe = false;
    auto usage = [] {
        std::cerr << "usage: lumora-fake-safari-screen --out PNG [--exif-orientation 1-8] [--describe] < JSON\n";
        return 64;
    };
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (word == "--exif-orientation" && i + 1 < argc) {
            std::string value = argv[++i];
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), orientation);
            if (error != std::errc() || end != value.data() + value.size() || orientation < 1 || orientation > 8)
                return usage();
        } else if (word == "--describe") {
            describe = true;
        } else {
            return usage();
        }
    }
    if (out.empty())
        return usage();

    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    auto json = JSON::decode(input);
    if (!json) {
        std::cerr << "lumora-fake-safari-screen: the description is not JSON: " << json.error().describe() << "\n";
        return 1;
    }
    auto screen = fake::SafariScreen::fromJSON(*json);
    if (!screen) {
        std::cerr << "lumora-fake-safari-screen: " << screen.error() << "\n";
        return 1;
    }
    auto painted = fake::paintSafariScreen(*screen);
    if (!painted) {
        std::cerr << "lumora-fake-safari-screen: " << painted.error() << "\n";
        return 1;
    }
    fake::PNGOptions options;
    options.exifOrientation = orientation;
    auto png = fake::encodeScreenPNG(painted->surface.get(), options);
    if (!png) {
        std::cerr << "lumora-fake-safari-screen: " << png.error() << "\n";
        return 1;
    }
    if (auto written = writeFileAtomically(out, *png, 0644); !written) {
        std::cerr << "lumora-fake-safari-screen: cannot write " << written.error().describe() << "\n";
        return 1;
    }
    if (describe)
        std::cout << painted->describe().encode() << "\n";
    return 0;
}
