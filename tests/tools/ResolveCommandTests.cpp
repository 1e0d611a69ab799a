#include "core/base/JSON.h"
#include "tests/core/CatalogueFixture.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <algorithm>

using lumora::JSON;
using lumora::test::binaryPath;
using lumora::test::fixtureResources;
using lumora::test::parseJSON;
using lumora::test::runProcess;

namespace {

lumora::test::ProcessResult resolve(std::vector<std::string> args, const std::string& input = {})
{
    args.insert(args.begin(), { "resolve", "--resources", fixtureResources().string() });
    return runProcess(binaryPath("lumora-core"), args, input);
}

}

TEST(ResolveCommand, PrintsTheDocumentOfAValidPane)
{
    auto result = resolve({ "--device", "iphone-17" });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    JSON document = parseJSON(result.out);
    EXPECT_EQ(document["selection"]["device"].string(), "iphone-17");
    EXPECT_EQ(document["selection"]["layout"].string(), "bottom");
    EXPECT_EQ(document["engine"].string(), "webkit");
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1); // one line

    // The same pane from standard input.
    auto pane = runProcess(binaryPath("lumora-core"), { "pane", "new", "--device", "pixel-9", "--browser", "chrome-android",
                                                          "--version", "140", "--layout", "top", "--os", "16" });
    auto fromPane = resolve({ "--pane", "-" }, pane.out);
    ASSERT_EQ(fromPane.exitCode, 0) << fromPane.err;
    EXPECT_EQ(parseJSON(fromPane.out)["selection"]["browser"].string(), "chrome-android");

    auto accessors = resolve({ "--device", "iphone-17", "--accessors" });
    ASSERT_EQ(accessors.exitCode, 0) << accessors.err;
    JSON values = parseJSON(accessors.out);
    EXPECT_EQ(values["deviceName"].string(), "iPhone 17");
    EXPECT_EQ(values["engineBadge"].string(), "Real engine · WebKit");
    for (const char* key : { "screen", "body", "bars", "small", "large", "current", "layout", "visual", "cssUnits", "safeArea",
             "keyboardHeight", "source", "browserVersionLabel" })
        EXPECT_TRUE(values[key].exists()) << key;
}

TEST(ResolveCommand, ExitsTwoWithEachErrorCode)
{
    struct Case {
        std::vector<std::string> args;
        const char* code;
    } cases[] = {
        { { "--device", "iphone15" }, "unknown_device" },
        { { "--device", "fold-x", "--posture", "fold" }, "unknown_posture" },
        { { "--device", "iphone-17", "--browser", "safary-ios" }, "unknown_browser" },
        { { "--device", "iphone-17", "--version", "28" }, "unknown_version" },
        { { "--device", "iphone-17", "--layout", "botom" }, "unknown_layout" },
        { { "--device", "iphone-17", "--orientation", "sideways" }, "invalid_combination" },
    };
    for (auto& c : cases) {
        auto result = resolve(c.args);
        EXPECT_EQ(result.exitCode, 2) << c.code << ": " << result.err;
        JSON error = parseJSON(result.out)["error"];
        EXPECT_EQ(error["code"].string(), c.code);
        EXPECT_TRUE(error["suggestions"].isArray());
    }
    EXPECT_EQ(parseJSON(resolve({ "--device", "iphone15" }).out)["error"]["suggestions"][0].string(), "iphone-17");
    EXPECT_EQ(resolve({ "--tab-count", "two" }).exitCode, 64);
    EXPECT_EQ(resolve({ "--bogus" }).exitCode, 64);
    EXPECT_EQ(resolve({ "--pane", "-" }, "{}").exitCode, 1);
}

TEST(ResolveCommand, ANamedVersionBringsItsOSAndDefaultLayout)
{
    // The shipped catalogue: iPhone 16's default pane is Safari 27 "compact" on iOS 27; Safari 18
    // has no "compact" and runs on iOS 18 only. Flags that name the OS or the layout keep them.
    struct Case {
        std::vector<std::string> args;
        const char* layout; // nullptr: refused with `code`
        const char* os;
        const char* code;
    } cases[] = {
        { { "--version", "18" }, "bottom", "18", nullptr },
        { { "--version", "18", "--layout", "single-tab-top" }, "single-tab-top", "18", nullptr },
        { { "--version", "26" }, "compact", "26", nullptr },
        { { "--version", "18", "--os", "26" }, nullptr, nullptr, "invalid_combination" },
        { { "--version", "18", "--layout", "compact" }, nullptr, nullptr, "unknown_layout" },
        { { "--version", "17" }, nullptr, nullptr, "unknown_version" },
    };
    for (auto& c : cases) {
        std::vector<std::string> args = { "resolve", "--device", "iphone-16", "--browser", "safari-ios" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto result = runProcess(binaryPath("lumora-core"), args);
        std::string what = c.args[1] + (c.args.size() > 2 ? " " + c.args[2] + " " + c.args[3] : "");
        JSON document = parseJSON(result.out);
        if (!c.layout) {
            EXPECT_EQ(result.exitCode, 2) << what;
            EXPECT_EQ(document["error"]["code"].string(), c.code) << what;
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << what << ": " << result.err;
        EXPECT_EQ(document["selection"]["layout"].string(), c.layout) << what;
        EXPECT_EQ(document["selection"]["os"].string(), c.os) << what;
    }
    // The render tool reads its pane the same way.
    auto drawn = runProcess(binaryPath("lumora-chrome-render"), { "--device", "iphone-16", "--browser", "safari-ios", "--version", "18", "--bars" });
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_NE(drawn.out.find(" toolbar SafariBars "), std::string::npos) << drawn.out;
}

TEST(ResolveCommand, ANamedPostureIsChosenAsTheInspectorChoosesIt)
{
    // The shipped catalogue: a named posture brings a layout it has, as the inspector's posture
    // edit does, so the pane resolves and both tools agree with "pane edit posture=…"; flags
    // after it still name their own, and an unknown posture is still named by the resolver.
    struct Case {
        std::vector<std::string> args;
        const char* posture; // nullptr: refused with `code`
        const char* code;
    } cases[] = {
        { { "--device", "galaxy-z-fold7", "--browser", "chrome-android", "--posture", "unfolded" }, "unfolded", nullptr },
        { { "--device", "galaxy-z-fold7", "--posture", "unfolded" }, "unfolded", nullptr },
        { { "--device", "galaxy-z-fold7", "--browser", "chrome-android", "--posture", "folded" }, "folded", nullptr },
        { { "--device", "iphone-duo", "--posture", "open", "--orientation", "landscape" }, "open", nullptr },
        { { "--device", "galaxy-z-fold7", "--browser", "chrome-android", "--posture", "unfolded", "--layout", "toolbar-top" }, nullptr,
            "invalid_combination" },
        { { "--device", "galaxy-z-fold7", "--posture", "flat" }, nullptr, "unknown_posture" },
    };
    for (auto& c : cases) {
        std::string what;
        for (const std::string& word : c.args)
            what += word + " ";
        std::vector<std::string> args = { "resolve" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto result = runProcess(binaryPath("lumora-core"), args);
        JSON document = parseJSON(result.out);
        auto drawn = runProcess(binaryPath("lumora-chrome-render"), [&] {
            std::vector<std::string> render = c.args;
            render.push_back("--bars");
            return render;
        }());
        if (!c.posture) {
            EXPECT_EQ(result.exitCode, 2) << what;
            EXPECT_EQ(document["error"]["code"].string(), c.code) << what;
            EXPECT_EQ(drawn.exitCode, 2) << what;
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << what << result.err;
        EXPECT_EQ(document["selection"]["posture"].string(), c.posture) << what;
        EXPECT_EQ(drawn.exitCode, 0) << what << drawn.err;

        // The same as the inspector's edit of the device's default pane.
        std::vector<std::string> defaults = { "default-pane", c.args[0], c.args[1] };
        if (c.args[2] == "--browser")
            defaults.insert(defaults.end(), { c.args[2], c.args[3] });
        auto start = runProcess(binaryPath("lumora-core"), defaults);
        auto edited = runProcess(binaryPath("lumora-core"), { "pane", "edit", "--pane", "-", std::string("posture=") + c.posture }, start.out);
        ASSERT_EQ(edited.exitCode, 0) << what << edited.err;
        if (std::find(c.args.begin(), c.args.end(), "--orientation") == c.args.end()) {
            EXPECT_EQ(document["selection"]["layout"].string(), parseJSON(edited.out)["layoutId"].string()) << what;
        }
    }
}

TEST(PaneCommand, ANewPaneTakesTheBrowsersOwnDefaults)
{
    // A new pane is the device's default pane for the browser: the browser's own version and
    // layout, never another browser's; it resolves, and the other flags choose as resolve's do.
    struct Case {
        std::vector<std::string> args;
        const char* posture;
        const char* layout;
    } cases[] = {
        { { "--device", "pixel-9", "--browser", "chrome-android" }, "default", nullptr },
        { { "--device", "pixel-9", "--browser", "samsung-internet" }, "default", nullptr },
        { { "--device", "pixel-9" }, "default", nullptr },
        { { "--device", "iphone-17", "--browser", "safari-ios" }, "default", nullptr },
        { { "--device", "linux-desktop-fhd", "--browser", "firefox-desktop" }, "default", nullptr },
        { { "--device", "galaxy-z-fold7", "--browser", "chrome-android", "--posture", "unfolded" }, "unfolded", "tablet" },
        { { "--device", "iphone-16", "--browser", "safari-ios", "--version", "18" }, "default", "bottom" },
    };
    for (auto& c : cases) {
        std::string what;
        for (const std::string& word : c.args)
            what += word + " ";
        std::vector<std::string> args = { "pane", "new" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto made = runProcess(binaryPath("lumora-core"), args);
        ASSERT_EQ(made.exitCode, 0) << what << made.err;
        JSON pane = parseJSON(made.out);

        std::vector<std::string> defaults = { "default-pane", c.args[0], c.args[1] };
        if (c.args.size() > 2 && c.args[2] == "--browser")
            defaults.insert(defaults.end(), { c.args[2], c.args[3] });
        JSON expected = parseJSON(runProcess(binaryPath("lumora-core"), defaults).out);
        EXPECT_EQ(pane["browserId"], expected["browserId"]) << what;
        EXPECT_EQ(pane["postureId"].string(), c.posture) << what;
        if (c.layout) {
            EXPECT_EQ(pane["layoutId"].string(), c.layout) << what;
        } else {
            for (const char* key : { "browserVersion", "layoutId", "osVersion", "navigationMode", "orientation" })
                EXPECT_EQ(pane[key], expected[key]) << what << key;
        }
        auto resolved = runProcess(binaryPath("lumora-core"), { "resolve", "--pane", "-" }, made.out);
        EXPECT_EQ(resolved.exitCode, 0) << what << resolved.out;
    }
    // Only the flags of a new pane are taken.
    EXPECT_EQ(runProcess(binaryPath("lumora-core"), { "pane", "new", "--device", "pixel-9", "--keyboard" }).exitCode, 64);
    EXPECT_EQ(runProcess(binaryPath("lumora-core"), { "pane", "new", "--browser", "chrome-android" }).exitCode, 64);
}

TEST(ResolveCommand, AdaptsToThePageViewportFit)
{
    auto cover = resolve({ "--device", "pixel-9", "--browser", "firefox-android", "--orientation", "landscape", "--accessors" });
    ASSERT_EQ(cover.exitCode, 0) << cover.err;
    EXPECT_EQ(parseJSON(cover.out)["safeArea"]["left"].number(), 48);
    auto adapted = resolve({ "--device", "pixel-9", "--browser", "firefox-android", "--orientation", "landscape", "--accessors",
        "--adapt-fit", "cover" });
    ASSERT_EQ(adapted.exitCode, 0) << adapted.err;
    EXPECT_EQ(parseJSON(adapted.out)["safeArea"]["left"].number(), 0); // the inset is already applied
    EXPECT_EQ(parseJSON(adapted.out)["current"]["x"].number(), 48);
}

TEST(CheckAllCommand, FixtureMatrixHasNoUnexpectedResult)
{
    auto summary = runProcess(binaryPath("lumora-core"), { "check-all", "--resources", fixtureResources().string() });
    ASSERT_EQ(summary.exitCode, 0) << summary.err;
    JSON counts = parseJSON(summary.out);
    EXPECT_EQ(counts["unexpected"].number(), 0);
    EXPECT_EQ(counts["combinations"].number(), counts["resolved"].number() + counts["unavailable"].number());
    EXPECT_EQ(counts["errors"]["invalid_combination"].number(), counts["unavailable"].number());

    auto matrix = runProcess(binaryPath("lumora-core"), { "check-all", "--matrix", "--resources", fixtureResources().string() });
    ASSERT_EQ(matrix.exitCode, 0) << matrix.err;
    std::size_t lines = static_cast<std::size_t>(std::count(matrix.out.begin(), matrix.out.end(), '\n'));
    EXPECT_EQ(lines, static_cast<std::size_t>(counts["combinations"].number()) + 1);
    JSON first = parseJSON(matrix.out.substr(0, matrix.out.find('\n')));
    EXPECT_EQ(first["device"].string(), "iphone-17");
    EXPECT_TRUE(first["result"].isString());

    // A catalogue whose layout lost its bar heights is reported, and exits 2.
    JSON document = lumora::test::fixtureDocument();
    JSON firefox = document["browsers"][3];
    JSON version = firefox["versions"][0];
    JSON layout = version["layouts"][0].with("portrait", parseJSON(R"({"expanded":{"top":[{"kind":"status"}]},"collapsed":{}})"));
    JSON broken = document.with("browsers", JSON::array({ document["browsers"][0], document["browsers"][1], document["browsers"][2],
                                                 firefox.with("versions", JSON::array({ version.with("layouts", JSON::array({ layout, version["layouts"][1] })) })),
                                                 document["browsers"][4], document["browsers"][5] }));
    lumora::test::TemporaryFolder folder;
    auto file = folder.write("broken.json", broken.encode());
    auto refused = runProcess(binaryPath("lumora-core"), { "check-all", "--catalogue", file.string(), "--resources", fixtureResources().string() });
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_GT(parseJSON(refused.out)["unexpected"].number(), 0);
}
