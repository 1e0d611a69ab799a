// Which simulator device type stands for a catalogue device: names reduced to letters and
// numbers, aliases, iPad families by identifier, and the primary display of the device type's
// description against the resolved screen. The descriptions are those of tests/fakes/simulators.

#include "providers/simulator/DeviceTypeMatching.h"
#include "providers/simulator/SimulatorNames.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

namespace provider = lumora::IOSSimulatorProvider;
using lumora::JSON;

namespace {

// Each fake device type lives in a bundle here, and deviceType appends the bundle name plus
// ".simdevicetype"; for example "iPhone 16" gives kBundles + "iPhone 16.simdevicetype".
const std::string kBundles = std::string(LUMORA_SOURCE_DIR) + "/tests/fakes/simulators/";

// Builds one entry of a device type listing, prefixing the identifier with the CoreSimulator
// device type namespace; bundlePath is added only when a bundle is given, so an entry without one
// exercises matching with no description to read.
JSON deviceType(const std::string& name, const std::string& identifier, std::optional<std::string> bundle = std::nullopt)
{
    JSON type { { "name", name }, { "identifier", "com.apple.CoreSimulator.SimDeviceType." + identifier } };
    return bundle ? type.with("bundlePath", kBundles + *bundle + ".simdevicetype") : type;
}

JSON screen(double w, double h)
{
    // A screen size in points, as a resolved catalogue device carries it under "screen".
    return JSON { { "w", w }, { "h", h } };
}

// Wraps display dictionaries in the smallest plist that has capabilities, then displays, then an
// array, which is the path capabilitiesMatchScreen reads.
std::string capabilities(const std::string& displays)
{
    return "<plist><dict><key>capabilities</key><dict><key>displays</key><array>" + displays + "</array></dict></dict></plist>";
}

// Width, height and scale are passed as whole plist value elements, not numbers, so a case can
// give a <string> or a <real> where an <integer> is usual.
std::string display(const std::string& name, const std::string& w, const std::string& h, const std::string& scale)
{
    return "<dict><key>deviceName</key><string>" + name + "</string><key>width</key>" + w + "<key>height</key>" + h + "<key>scale</key>"
        + scale + "</dict>";
}

}

TEST(DeviceTypeNames, LowercaseWordsOfLettersAndNumbers)
{
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        { "iPhone SE (3rd generation)", { "iphone", "se", "3rd", "generation" } },
        { "iPhone 16 Pro", { "iphone", "16", "pro" } },
        { "26.0", { "26", "0" } },
        { "--iPad__Air..", { "ipad", "air" } },
        { "", {} },
        { "Ärger Größe", { "ärger", "größe" } },
        { "Cafe\u0301 \u0661\u0662", { "cafe\u0301", "\u0661\u0662" } }, // a combining mark stays; Arabic-Indic digits are numbers
        { "iPhone\u00a0Air", { "iphone", "air" } },
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(provider::lowercaseWords(text), words) << text;

    // Only white space at both ends goes, Unicode spaces such as U+2003 and U+3000 included; inner
    // spaces and a byte that is not valid UTF-8 are kept.
    const std::pair<std::string, std::string> trims[] = {
        { "  \n\tUDID\r\n", "UDID" },
        { "a b", "a b" },
        { "\u2003x\u3000", "x" },
        { " \xff ", "\xff" },
        { "   ", "" },
    };
    for (const auto& [text, trimmed] : trims)
        EXPECT_EQ(provider::trimmedWhitespace(text), trimmed) << text;
}

TEST(DeviceTypeNames, MatchByReducedNameOrAlias)
{
    // A match needs the same words, not a prefix: "iphone-16" does not match "iPhone 16 Pro";
    // "iphone-se-3" matches the SE's full generation name but not "iPhone SE 3"; and two empty
    // texts match.
    const std::tuple<std::string, std::string, bool> cases[] = {
        { "iphone-16-pro", "iPhone 16 Pro", true },
        { "iphone-16-pro", "iPhone 16 Pro Max", false },
        { "iphone-16", "iPhone 16 Pro", false },
        { "iphone-se-3", "iPhone SE (3rd generation)", true },
        { "iphone-se-3", "iPhone SE 3", false },
        { "ipad-11", "iPad (11th generation)", true },
        { "ipad-pro-11", "iPad Pro 11", true },
        { "ipad-pro-11", "iPad Pro 11-inch (M4)", false },
        { "ipadpro11", "iPad Pro (11)", true },
        { "iphone-16", "", false },
        { "", "", true },
    };
    for (const auto& [requested, name, matches] : cases)
        EXPECT_EQ(provider::nameMatches(requested, name), matches) << requested << " / " << name;
}

TEST(DeviceTypeMatching, PrimaryDisplayAgainstTheScreenInEitherOrientation)
{
    // 1179 x 2556 pixels at scale 3 is 393 x 852 points; the cases show that either orientation
    // matches, a difference of 0.4 point still matches and 0.5 point does not.
    const std::string iPhone16 = capabilities(display("primary", "<integer>1179</integer>", "<integer>2556</integer>", "<integer>3</integer>"));
    const std::tuple<std::string, double, double, bool> cases[] = {
        { iPhone16, 393, 852, true },
        { iPhone16, 852, 393, true },
        { iPhone16, 393.4, 852.4, true },
        { iPhone16, 393.5, 852, false },
        { iPhone16, 390, 844, false },
        { iPhone16, 402, 874, false },
        // The primary display wins over an earlier one; without one the first is used.
        { capabilities(display("external", "<integer>1920</integer>", "<integer>1080</integer>", "<integer>1</integer>")
              + display("primary", "<integer>1668</integer>", "<integer>2420</integer>", "<real>2.0</real>")),
            834, 1210, true },
        { capabilities(display("external", "<integer>1920</integer>", "<integer>1080</integer>", "<integer>1</integer>")
              + display("other", "<integer>1668</integer>", "<integer>2420</integer>", "<integer>2</integer>")),
            1920, 1080, true },
        // Incomplete or unusable descriptions never match.
        { capabilities(display("primary", "<integer>1179</integer>", "<string>2556</string>", "<integer>3</integer>")), 393, 852, false },
        { capabilities(display("primary", "<integer>1179</integer>", "<integer>2556</integer>", "<integer>0</integer>")), 393, 852, false },
        { capabilities(""), 393, 852, false },
        { "<plist><dict><key>capabilities</key><array/></dict></plist>", 393, 852, false },
        { "<plist><array/></plist>", 393, 852, false },
        { "not a plist", 393, 852, false },
    };
    // The file text and the expected result are printed on failure, since most cases differ only
    // inside the plist.
    for (const auto& [file, w, h, matches] : cases)
        EXPECT_EQ(provider::capabilitiesMatchScreen(file, w, h), matches) << file << " " << w << "x" << h;
}

TEST(DeviceTypeMatching, FirstListedTypeThatMatchesByNameOrFamilyAndScreen)
{
    // Order matters: matchingDeviceType returns the first match. The iPhone 15 bundle holds a
    // binary description, iPhone Air has no bundlePath, and iPhone 16 Pro's bundle path does not
    // exist.
    const std::vector<JSON> types = {
        deviceType("iPhone 17", "iPhone-17", "iPhone 17"),
        deviceType("iPhone 16", "iPhone-16", "iPhone 16"),
        deviceType("iPhone SE (3rd generation)", "iPhone-SE-3rd-generation", "iPhone SE (3rd generation)"),
        deviceType("iPad Pro 11-inch (M4)", "iPad-Pro-11-inch-M4-8GB", "iPad Pro 11-inch (M4)"),
        deviceType("Tablet Thirteen", "iPad-Pro-13-inch-M4-8GB", "iPad Pro 13-inch (M4)"),
        deviceType("iPhone 15", "iPhone-15", "iPhone 15"), // a binary description
        deviceType("iPhone Air", "iPhone-Air"),             // no bundlePath
        deviceType("iPhone 16 Pro", "iPhone-16-Pro", "missing"),
    };
    // Without a screen the device gets the string "393x852" rather than an object; the cases show
    // that the name alone then decides, while a family match by identifier is refused
    // ("ipad-pro-13" with no screen).
    auto resolved = [](std::optional<JSON> screen) {
        return screen ? JSON { { "screen", *screen } } : JSON { { "screen", "393x852" } };
    };
    // Where the name matches and a screen is given, the description must agree: "iphone-17" at 393
    // x 852 finds nothing because its description is 402 x 874. "iphone-air" matches any screen,
    // having no description to compare.
    const std::tuple<std::string, std::optional<JSON>, std::string> cases[] = {
        { "iphone-se-3", std::nullopt, "iPhone-SE-3rd-generation" },
        { "iphone-se-3", screen(375, 667), "iPhone-SE-3rd-generation" },
        { "iphone-16", screen(852, 393), "iPhone-16" },
        { "iphone-16", screen(390, 844), "" },
        { "iphone-17", screen(393, 852), "" },
        { "iphone-17", screen(402, 874), "iPhone-17" },
        // A family matches by identifier whatever the name, when the screen agrees.
        { "ipad-pro-13", screen(1032, 1376), "iPad-Pro-13-inch-M4-8GB" },
        { "ipad-pro-13", screen(834, 1210), "" },
        { "ipad-pro-13", std::nullopt, "" },
        { "ipad-pro-11", screen(1210, 834), "iPad-Pro-11-inch-M4-8GB" },
        { "iphone-air", screen(1, 1), "iPhone-Air" },
        // A binary description reads as its XML twin would.
        { "iphone-15", screen(393, 852), "iPhone-15" },
        { "iphone-15", screen(402, 874), "" },
        { "iphone-15", std::nullopt, "iPhone-15" },
        { "iphone-16-pro", screen(402, 874), "" }, // its description cannot be read
        { "pixel-9", std::nullopt, "" },
    };
    for (const auto& [requested, screenObject, identifier] : cases) {
        auto found = provider::matchingDeviceType(types, requested, resolved(screenObject));
        std::string label = requested + " " + (screenObject ? screenObject->encode() : "no screen");
        // An empty expected identifier means no device type may be returned; the found entry is
        // printed when one is.
        if (identifier.empty()) {
            EXPECT_FALSE(found) << label << " gave " << (found ? found->encode() : "");
        } else {
            ASSERT_TRUE(found) << label;
            EXPECT_EQ((*found)["identifier"].string(), "com.apple.CoreSimulator.SimDeviceType." + identifier) << label;
        }
    }

    // The listing's order breaks ties.
    std::vector<JSON> twice = { deviceType("iPhone 16", "First"), deviceType("iPhone 16", "Second") };
    // Both entries are named "iPhone 16" and JSON() carries no screen, so only the listing order
    // can pick "First".
    EXPECT_EQ((*provider::matchingDeviceType(twice, "iphone-16", JSON()))["identifier"].string(), "com.apple.CoreSimulator.SimDeviceType.First");
}
