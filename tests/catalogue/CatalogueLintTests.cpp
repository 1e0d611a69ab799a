// Data checks of the shipped catalogue that need no resolver: every layout is complete, every
// bar has a height, every record says where its values come from, and every user agent has the
// shape its platform sends.

#include "tests/catalogue/ShippedResources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

using lumora::JSON;
using lumora::test::shippedCatalogue;
using lumora::test::shippedDefaultBrowsers;

namespace {

struct Record {
    std::string where; // "device iphone-17 / posture default" and the like
    JSON value;
};

std::vector<Record> layouts(const JSON& catalogue)
{
    std::vector<Record> out;
    for (auto& browser : catalogue["browsers"].array())
        for (auto& version : browser["versions"].array())
            for (auto& layout : version["layouts"].array())
                out.push_back({ "browser " + browser["id"].string() + " / version " + version["id"].string()
                                    + " / layout " + layout["id"].string(),
                    layout });
    return out;
}

// Every record that carries catalogue values of its own, with the member that holds its provenance.
std::vector<Record> recordsWithProvenance(const JSON& catalogue)
{
    std::vector<Record> out;
    for (auto& device : catalogue["devices"].array()) {
        std::string where = "device " + device["id"].string();
        out.push_back({ where, device });
        if (device["desktopSystem"].exists())
            out.push_back({ where + " / desktopSystem", device["desktopSystem"] });
        for (auto& posture : device["postures"].array())
            out.push_back({ where + " / posture " + posture["id"].string(), posture });
    }
    for (auto& browser : catalogue["browsers"].array()) {
        std::string where = "browser " + browser["id"].string();
        out.push_back({ where, browser });
        for (auto& version : browser["versions"].array()) {
            std::string versionWhere = where + " / version " + version["id"].string();
            out.push_back({ versionWhere, version });
            if (version["desktopChrome"].exists())
                out.push_back({ versionWhere + " / desktopChrome", version["desktopChrome"] });
            if (version["navigationPaint"].exists())
                out.push_back({ versionWhere + " / navigationPaint", version["navigationPaint"] });
        }
    }
    for (auto& layout : layouts(catalogue))
        out.push_back(layout);
    return out;
}

bool isHeightReference(const std::string& text)
{
    static const std::set<std::string> references { "safeArea.top", "safeArea.right", "safeArea.bottom",
        "safeArea.left", "systemBars.status", "systemBars.nav" };
    return references.contains(text);
}

}

TEST(ShippedCatalogueLint, EveryLayoutHasBothOrientationsAndBothToolbarStates)
{
    auto catalogue = shippedCatalogue();
    auto all = layouts(catalogue);
    ASSERT_FALSE(all.empty());
    for (auto& [where, layout] : all) {
        for (const char* orientation : { "portrait", "landscape" }) {
            for (const char* state : { "expanded", "collapsed" }) {
                const JSON& geometry = layout[orientation][state];
                EXPECT_TRUE(geometry.isObject()) << where << " lacks " << orientation << "." << state;
                EXPECT_TRUE(geometry["top"].isArray()) << where << " " << orientation << "." << state << ".top";
                EXPECT_TRUE(geometry["bottom"].isArray()) << where << " " << orientation << "." << state << ".bottom";
            }
        }
    }
}

TEST(ShippedCatalogueLint, EveryBarHasAHeight)
{
    auto catalogue = shippedCatalogue();
    std::size_t bars = 0;
    for (auto& [where, layout] : layouts(catalogue)) {
        for (auto& [orientation, states] : layout.object()) {
            if (orientation != "portrait" && orientation != "landscape")
                continue;
            for (auto& [state, geometry] : states.object()) {
                for (const char* edge : { "top", "bottom" }) {
                    for (auto& bar : geometry[edge].array()) {
                        ++bars;
                        std::string at = where + " " + orientation + "." + state + "." + edge + " "
                            + bar["kind"].string();
                        EXPECT_FALSE(bar["kind"].string().empty()) << at << ": bar without a kind";
                        const JSON& height = bar["height"];
                        if (height.isNumber())
                            EXPECT_TRUE(std::isfinite(height.number()) && height.number() >= 0) << at;
                        else
                            EXPECT_TRUE(height.isString() && isHeightReference(height.string()))
                                << at << ": height " << height.encode();
                    }
                }
            }
        }
    }
    EXPECT_GT(bars, 100u);
}

TEST(ShippedCatalogueLint, EveryRecordHasAnHonestSource)
{
    auto catalogue = shippedCatalogue();
    for (auto& [where, record] : recordsWithProvenance(catalogue)) {
        const JSON& source = record["source"];
        ASSERT_TRUE(source.isObject()) << where << " has no source";
        const std::string& kind = source["kind"].string();
        // Nothing here was measured by a tool of this repository: documented or estimated only.
        EXPECT_TRUE(kind == "doc" || kind == "seed") << where << ": kind " << source["kind"].encode();
        EXPECT_FALSE(source["note"].string().empty()) << where << ": source without a note";
        if (kind == "doc") {
            EXPECT_FALSE(source["publisher"].string().empty()) << where << ": documented without a publisher";
            EXPECT_TRUE(source["url"].string().starts_with("https://") || source["url"].string().starts_with("http://"))
                << where << ": documented without an address";
        }
        // An estimate may still hold documented facts; each names its publisher, address and what it covers.
        for (auto& reference : source["references"].array()) {
            EXPECT_FALSE(reference["publisher"].string().empty()) << where;
            EXPECT_TRUE(reference["url"].string().starts_with("http")) << where;
            EXPECT_FALSE(reference["covers"].string().empty()) << where;
        }
    }
    // Viewport profiles are measurements; the shipped catalogue has none to claim.
    for (auto& profile : catalogue["viewportProfiles"].array())
        EXPECT_NE(profile["source"]["kind"].string(), "measured");
}

TEST(ShippedCatalogueLint, IdsAreUniqueWithinEveryList)
{
    auto catalogue = shippedCatalogue();
    auto expectUnique = [](const JSON& list, const std::string& where) {
        std::set<std::string> seen;
        for (auto& entry : list.array()) {
            EXPECT_TRUE(entry["id"].isString()) << where << ": entry without a text id";
            EXPECT_TRUE(seen.insert(entry["id"].string()).second) << where << ": " << entry["id"].string() << " twice";
        }
    };
    expectUnique(catalogue["devices"], "devices");
    expectUnique(catalogue["browsers"], "browsers");
    for (auto& device : catalogue["devices"].array())
        expectUnique(device["postures"], "postures of " + device["id"].string());
    for (auto& browser : catalogue["browsers"].array()) {
        expectUnique(browser["versions"], "versions of " + browser["id"].string());
        for (auto& version : browser["versions"].array())
            expectUnique(version["layouts"], "layouts of " + browser["id"].string() + " " + version["id"].string());
    }
}

TEST(ShippedCatalogueLint, NamedDevicesBrowsersAndVersionsExist)
{
    auto catalogue = shippedCatalogue();
    auto find = [](const JSON& list, std::string_view id) -> const JSON* {
        for (auto& entry : list.array())
            if (entry["id"].string() == id)
                return &entry;
        return nullptr;
    };
    // Ids that the starter boards, the default panes and the drawn chrome refer to by name.
    for (const char* id : { "iphone-17", "iphone-se-3", "iphone-duo", "iphone-air", "pixel-9", "pixel-10",
             "pixel-tablet", "galaxy-tab-s10", "surface-pro", "ipad-pro-11", "ipad-pro-13", "ipad-air-11",
             "ipad-air-13", "ipad-mini", "ipad-11", "mb-air-13" })
        EXPECT_NE(find(catalogue["devices"], id), nullptr) << "device " << id;
    struct Named {
        const char* browser;
        std::vector<const char*> versions;
    };
    for (auto& [browser, versions] : std::vector<Named> { { "safari-ios", { "18", "26", "27" } },
             { "safari-ipados", { "18", "26", "27" } }, { "chrome-ios", {} }, { "firefox-ios", {} },
             { "edge-ios", {} }, { "chrome-android", { "124", "133" } }, { "firefox-android", { "157", "160" } },
             { "samsung-internet", {} }, { "desktop-chrome", {} }, { "safari-desktop", { "18", "26" } },
             { "firefox-desktop", { "144", "157" } }, { "edge-desktop", {} } }) {
        const JSON* entry = find(catalogue["browsers"], browser);
        ASSERT_NE(entry, nullptr) << "browser " << browser;
        for (auto* version : versions)
            EXPECT_NE(find((*entry)["versions"], version), nullptr) << browser << " version " << version;
    }
    // The starter board of Safari layouts asks version 27 for these three layouts.
    const JSON* safari27 = find((*find(catalogue["browsers"], "safari-ios"))["versions"], "27");
    ASSERT_NE(safari27, nullptr);
    for (const char* layout : { "compact", "bottom", "top" })
        EXPECT_NE(find((*safari27)["layouts"], layout), nullptr) << "safari-ios 27 layout " << layout;
    // Every family and every operating system has several models.
    std::map<std::string, int> families, systems;
    for (auto& device : catalogue["devices"].array()) {
        ++families[device["family"].string()];
        ++systems[device["os"].string()];
    }
    EXPECT_GE(families["phone"], 3);
    EXPECT_GE(families["tablet"], 3);
    EXPECT_GE(families["foldable"], 2);
    EXPECT_GE(families["laptop"] + families["desktop"], 3);
    for (const char* os : { "ios", "ipados", "android", "macos", "windows", "linux" })
        EXPECT_GE(systems[os], 3) << os;
    EXPECT_GE(catalogue["devices"].array().size(), 25u);
    EXPECT_GE(catalogue["browsers"].array().size(), 12u);
}

TEST(ShippedCatalogueLint, DefaultBrowsersNameBrowsersOfTheirPlatform)
{
    auto catalogue = shippedCatalogue();
    auto defaults = shippedDefaultBrowsers();
    ASSERT_TRUE(defaults.isObject());
    std::map<std::string, std::string> expectedPlatform { { "ios", "ios" }, { "ipados", "ipados" },
        { "android", "android" }, { "macos", "desktop" }, { "windows", "desktop" }, { "linux", "desktop" } };
    EXPECT_EQ(defaults.object().size(), expectedPlatform.size());
    for (auto& [os, platform] : expectedPlatform) {
        const JSON& id = defaults[os];
        ASSERT_TRUE(id.isString()) << os;
        const JSON* browser = nullptr;
        for (auto& entry : catalogue["browsers"].array())
            if (entry["id"] == id)
                browser = &entry;
        ASSERT_NE(browser, nullptr) << os << " -> " << id.string();
        EXPECT_EQ((*browser)["platform"].string(), platform) << os;
    }
}

TEST(ShippedCatalogueLint, UserAgentsParseAsThePlatformsFormat)
{
    // The shapes each platform sends: an iPhone names its frozen OS token, iPad Safari and every
    // Mac browser the frozen "Intel Mac OS X 10_15_7" (10.15 for Firefox), Android either the
    // reduced "Android 10; K" form of Chromium or Firefox's "Android N; Mobile".
    const std::regex iphone(R"(^Mozilla/5\.0 \(iPhone; CPU iPhone OS \d+_\d+(_\d+)? like Mac OS X\) AppleWebKit/[\d.]+ \(KHTML, like Gecko\)( Version/[\d.]+| CriOS/[\d.]+| FxiOS/[\d.]+| EdgiOS/[\d.]+) Mobile/\w+ Safari/[\d.]+$)");
    const std::regex android(R"(^Mozilla/5\.0 \((Linux; Android \d+(\.\d+)*; [^)]+|Android \d+(\.\d+)*; (Mobile|Tablet); rv:[\d.]+)\) (AppleWebKit/537\.36 \(KHTML, like Gecko\)( SamsungBrowser/[\d.]+)? Chrome/\d+\.0\.0\.0 (Mobile )?Safari/537\.36( EdgA/[\d.]+)?|Gecko/[\d.]+ Firefox/[\d.]+)$)");
    const std::map<std::string, std::regex> desktop {
        { "macos", std::regex(R"(^Mozilla/5\.0 \(Macintosh; Intel Mac OS X 10[_.]15(_7)?(; rv:[\d.]+)?\) .+$)") },
        { "windows", std::regex(R"(^Mozilla/5\.0 \(Windows NT 10\.0; Win64; x64(; rv:[\d.]+)?\) .+$)") },
        { "linux", std::regex(R"(^Mozilla/5\.0 \(X11; Linux x86_64(; rv:[\d.]+)?\) .+$)") },
    };
    const std::regex desktopEngine(R"(\) (AppleWebKit/[\d.]+ \(KHTML, like Gecko\) (Chrome/\d+\.0\.0\.0 Safari/537\.36( Edg/[\d.]+)?|Version/[\d.]+ Safari/[\d.]+)|Gecko/20100101 Firefox/[\d.]+)$)");

    auto catalogue = shippedCatalogue();
    std::size_t checked = 0;
    for (auto& browser : catalogue["browsers"].array()) {
        const std::string& platform = browser["platform"].string();
        for (auto& version : browser["versions"].array()) {
            std::string where = browser["id"].string() + " " + version["id"].string();
            std::vector<std::pair<std::string, std::string>> agents { { "", version["ua"].string() } };
            for (auto& [os, ua] : version["uaByOs"].object())
                agents.emplace_back(os, ua.string());
            for (auto& [os, ua] : agents) {
                ++checked;
                EXPECT_FALSE(ua.empty()) << where << " has no user agent";
                if (platform == "ios") {
                    EXPECT_TRUE(std::regex_match(ua, iphone)) << where << ": " << ua;
                } else if (platform == "ipados") {
                    EXPECT_TRUE(std::regex_match(ua, desktop.at("macos"))) << where << ": " << ua;
                    EXPECT_TRUE(std::regex_search(ua, desktopEngine)) << where << ": " << ua;
                } else if (platform == "android") {
                    EXPECT_TRUE(std::regex_match(ua, android)) << where << ": " << ua;
                } else if (platform == "desktop") {
                    bool any = false;
                    for (auto& [name, form] : desktop)
                        any = any || ((os.empty() || os == name) && std::regex_match(ua, form));
                    EXPECT_TRUE(any) << where << " (" << os << "): " << ua;
                    EXPECT_TRUE(std::regex_search(ua, desktopEngine)) << where << ": " << ua;
                } else {
                    ADD_FAILURE() << where << ": unknown platform " << platform;
                }
            }
            // A desktop browser names a user agent for every OS it runs on.
            if (platform == "desktop" && !version["uaByOs"].object().empty()) {
                for (auto& os : browser["supportedOs"].array())
                    EXPECT_TRUE(version["uaByOs"][os.string()].isString()) << where << " lacks " << os.string();
            }
        }
    }
    EXPECT_GT(checked, 25u);
}
