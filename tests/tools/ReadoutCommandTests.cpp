// lumora-core readouts on the shipped catalogue: the readout items of a pane against metrics.

#include "core/base/JSON.h"
#include "tests/core/CatalogueFixture.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

using lumora::JSON;
using lumora::test::parseJSON;
using lumora::test::runLumoraCore;

namespace {

// The output lines by item number; the density sample's two items are both under 1.
std::multimap<int, JSON> readouts(std::vector<std::string> args, const std::string& metrics)
{
    args.insert(args.begin(), "readouts");
    args.insert(args.end(), { "--metrics", "-", "--resources", (std::filesystem::path(LUMORA_SOURCE_DIR) / "resources").string() });
    auto result = runLumoraCore(args, metrics);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::multimap<int, JSON> items;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        JSON item = parseJSON(line);
        items.emplace(static_cast<int>(item["item"].number()), item);
    }
    return items;
}

JSON item(const std::multimap<int, JSON>& items, int number)
{
    auto it = items.find(number);
    return it == items.end() ? JSON() : it->second;
}

}

TEST(ReadoutCommand, PhoneAgainstItsPrediction)
{
    auto items = readouts({ "--device", "iphone-17", "--browser", "safari-ios", "--locale", "en_US" },
        R"({"width":402,"clientWidth":402,"visualWidth":402,"height":716,"clientHeight":716,"visual":716,"vh":716,"svh":716,
            "lvh":748,"dvh":716,"dpr":1,"safe":[0,0,0,0],"dark":false,"ua":"UA-X"})");
    EXPECT_EQ(items.count(1), 0u);
    EXPECT_EQ(item(items, 2), parseJSON(R"({"item":2,"label":"innerWidth × innerHeight","measured":"402 × 716",
        "expected":"Expected 402 × 716"})"));
    EXPECT_EQ(item(items, 5), parseJSON(R"({"item":5,"label":"100vh","measured":"716","expected":"Expected 748",
        "differs":true,"note":"not settable while expanded on WebKitGTK"})"));
    EXPECT_EQ(item(items, 10), parseJSON(R"({"item":10,"label":"devicePixelRatio","measured":"1","expected":"Expected 3",
        "differs":true,"note":"host display"})"));
    EXPECT_EQ(item(items, 11)["text"].string(), "screen.orientation: portrait-primary · 0° · emulated per pane");
    EXPECT_EQ(item(items, 13)["text"].string(), "viewport meta: applied by Lumora (layout width —)");
    EXPECT_EQ(item(items, 14)["text"].string(), "UA: UA-X");

    auto waiting = readouts({ "--device", "iphone-17", "--locale", "en_US" }, "{}");
    for (int number = 2; number <= 10; ++number) {
        EXPECT_EQ(item(waiting, number)["measured"].string(), "Waiting…") << number;
        EXPECT_TRUE(item(waiting, number)["differs"].boolean()) << number;
    }
    EXPECT_EQ(item(waiting, 12)["text"].string(), "light");
    EXPECT_FALSE(item(waiting, 12)["differs"].exists());
    EXPECT_EQ(item(waiting, 14)["text"].string(), "UA: Waiting…");

    auto laidOut = readouts({ "--device", "iphone-17", "--layout-width", "980", "--theme", "dark", "--locale", "en_US" }, R"({"dark":false})");
    EXPECT_EQ(item(laidOut, 13)["text"].string(), "viewport meta: applied by Lumora (layout width 980)");
    EXPECT_TRUE(item(laidOut, 12)["differs"].boolean());
}

TEST(ReadoutCommand, DesktopScrollBarLandscapeInsetsAndDensitySample)
{
    const std::string desktop = R"({"width":1470,"clientWidth":1455,"scrollbarWidth":15,"clientHeight":837,"visualWidth":1455,
        "visual":837})";
    for (auto [locale, text] : { std::pair { "en_US", "1,455 (scroll bar 15) × 837" }, std::pair { "de_DE", "1.455 (scroll bar 15) × 837" } }) {
        auto items = readouts({ "--device", "mb-air-13", "--browser", "safari-desktop", "--locale", locale }, desktop);
        for (int number : { 3, 4 }) {
            EXPECT_EQ(item(items, number)["measured"].string(), text) << locale << " " << number;
            EXPECT_FALSE(item(items, number)["differs"].exists()) << locale << " " << number;
        }
    }
    auto english = readouts({ "--device", "mb-air-13", "--browser", "safari-desktop", "--locale", "en_US" }, desktop);
    EXPECT_EQ(item(english, 3)["expected"].string(), "Expected 1,470 × 837");
    auto noBar = readouts({ "--device", "mb-air-13", "--browser", "safari-desktop", "--locale", "en_US" },
        parseJSON(desktop).with("scrollbarWidth", 0).encode());
    EXPECT_EQ(item(noBar, 3)["measured"].string(), "1,455 × 837");
    EXPECT_TRUE(item(noBar, 3)["differs"].boolean());

    auto landscape = readouts({ "--device", "iphone-17", "--orientation", "landscape", "--locale", "en_US" },
        R"({"safe":[0,62,21,62]})");
    EXPECT_EQ(item(landscape, 9), parseJSON(R"({"item":9,"label":"env(safe-area-inset-*) · T / R / B / L",
        "measured":"0 × 62 × 21 × 62","expected":"Expected 0 × 62 × 21 × 62","note":"not settable on WebKitGTK"})"));
    EXPECT_EQ(item(landscape, 11)["text"].string(), "screen.orientation: landscape-primary · 90° · emulated per pane");

    auto pixel = readouts({ "--device", "pixel-9", "--locale", "en_US" }, "{}");
    auto [first, end] = pixel.equal_range(1);
    ASSERT_EQ(std::distance(first, end), 2);
    EXPECT_EQ(first->second["text"].string(), "Device screen: 360 × 808.");
    EXPECT_EQ(std::next(first)->second["text"].string(),
        "Android Emulator density and browser CSS rounding can differ from the device preset. The page viewport below "
        "excludes browser bars.");
    EXPECT_EQ(readouts({ "--device", "pixel-10", "--locale", "en_US" }, "{}").count(1), 0u);
}

TEST(ReadoutCommand, RefusesWhatItCannotRead)
{
    auto run = [](std::vector<std::string> args, const std::string& input = "{}") {
        args.insert(args.begin(), "readouts");
        return runLumoraCore(args, input);
    };
    EXPECT_EQ(run({ "--device", "iphone-17" }).exitCode, 64);                          // no metrics
    EXPECT_EQ(run({ "--pane", "-", "--metrics", "-" }).exitCode, 64);                   // one standard input
    EXPECT_EQ(run({ "--device", "iphone-17", "--metrics", "-", "--layout-width", "wide" }).exitCode, 64);
    EXPECT_EQ(run({ "--device", "iphone-17", "--metrics", "-" }, "[1]").exitCode, 1);   // not an object
    EXPECT_EQ(run({ "--device", "iphone-17", "--metrics", "-" }, "{").exitCode, 1);
    auto refused = run({ "--device", "iphone15", "--metrics", "-" });
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(parseJSON(refused.out)["error"]["code"].string(), "unknown_device");
}
