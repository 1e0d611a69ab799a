// Safari's preparation run without a simulator: the test-run copy (orientation, __TESTROOT__),
// the 17 arguments, one more run only after a time-out, and a missing runner refused before
// anything is written. The runs go to a recording `run`.

#include "providers/safari/SafariPreparation.h"
#include "tests/providers/TempFolder.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include "core/base/ResourceBundle.h"

#include <gtest/gtest.h>

namespace provider = lumora::IOSSimulatorProvider;
using lumora::PropertyList;
using lumora::ProviderError;
using lumora::ResourceBundle;
using lumora::SimulatorCommandResult;
using lumora::SimulatorProviderError;
using lumora::test::TempFolder;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// A test-run file as Xcode writes one: metadata, two test entries (one without environment
// dictionaries, one with them holding other variables) and an entry that is not a dictionary.
const std::string kTestRun = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>__xctestrun_metadata__</key>
	<dict>
		<key>FormatVersion</key>
		<integer>1</integer>
		<key>Note</key>
		<string>__TESTROOT__ stays out of the metadata's edit, not of the replacement</string>
	</dict>
	<key>First</key>
	<dict>
		<key>TestHostPath</key>
		<string>__TESTROOT__/pelliq-host</string>
		<key>DependentProductPaths</key>
		<array>
			<string>__TESTROOT__/a</string>
			<array><string>x__TESTROOT__y__TESTROOT__</string></array>
		</array>
		<key>EnvironmentVariables</key>
		<dict>
			<key>KEEP</key>
			<string>1</string>
		</dict>
		<key>TestingEnvironmentVariables</key>
		<string>not a dictionary</string>
		<key>Timeout</key>
		<real>12.5</real>
	</dict>
	<key>Second</key>
	<dict>
		<key>TestHostPath</key>
		<string>/elsewhere/host</string>
	</dict>
	<key>FormatFlag</key>
	<true/>
</dict>
</plist>
)";

PropertyList parsed(const std::string& text)
{
    auto value = PropertyList::parse(text);
    EXPECT_TRUE(value) << (value ? "" : value.error().message);
    return value ? *value : PropertyList();
}

std::string text(const PropertyList& dictionary, std::initializer_list<std::string_view> path)
{
    const PropertyList* value = &dictionary;
    for (std::string_view key : path) {
        value = value->find(key);
        if (!value)
            return "<missing>";
    }
    return value->text();
}

// Resources for one test: Pelliq/Pelliq.xctestrun (unless told otherwise) in a fresh folder.
struct Resources {
    TempFolder folder;
    explicit Resources(bool withTestRun = true)
    {
        std::filesystem::create_directories(folder / "Pelliq/TestProducts");
        if (withTestRun)
            lumora::test::writeText(folder / "Pelliq/Pelliq.xctestrun", kTestRun);
        ResourceBundle::overrideApplicationRoot(folder.path());
    }
    ~Resources() { ResourceBundle::overrideApplicationRoot(std::nullopt); }
};

}

TEST(SafariPreparationRun, TheCopySetsTheOrientationAndTheTestRoot)
{
    const std::filesystem::path root = "/opt/lumora/share/lumora/Pelliq/TestProducts";
    PropertyList shipped = parsed(kTestRun);

    PropertyList turned = provider::testRunCopy(shipped, "landscape", root);
    for (const char* entry : { "First", "Second" }) {
        EXPECT_EQ(text(turned, { entry, "EnvironmentVariables", "LUMORA_SAFARI_ORIENTATION" }), "landscape") << entry;
        EXPECT_EQ(text(turned, { entry, "TestingEnvironmentVariables", "LUMORA_SAFARI_ORIENTATION" }), "landscape") << entry;
    }
    // Other variables stay; a value of another kind is replaced by a dictionary.
    EXPECT_EQ(text(turned, { "First", "EnvironmentVariables", "KEEP" }), "1");
    EXPECT_EQ(turned.find("First")->find("TestingEnvironmentVariables")->members().size(), 1u);
    // The metadata and what is not a dictionary are not edited; keys keep their order.
    EXPECT_EQ(turned.find("__xctestrun_metadata__")->find("FormatVersion")->integerValue(), 1);
    EXPECT_EQ(turned.find("__xctestrun_metadata__")->find("EnvironmentVariables"), nullptr);
    EXPECT_EQ(*turned.find("FormatFlag"), PropertyList::boolean(true));
    EXPECT_EQ(turned.find("First")->find("Timeout")->number(), 12.5);
    std::vector<std::string> keys;
    for (const auto& [key, value] : turned.members())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "__xctestrun_metadata__", "First", "Second", "FormatFlag" }));

    // Every string at any depth has the test root in place of the placeholder.
    EXPECT_EQ(text(turned, { "First", "TestHostPath" }), root.string() + "/pelliq-host");
    const auto& products = turned.find("First")->find("DependentProductPaths")->elements();
    EXPECT_EQ(products[0].text(), root.string() + "/a");
    EXPECT_EQ(products[1].elements()[0].text(), "x" + root.string() + "y" + root.string());
    EXPECT_EQ(text(turned, { "__xctestrun_metadata__", "Note" }), root.string() + " stays out of the metadata's edit, not of the replacement");
    EXPECT_EQ(turned.xml().find("__TESTROOT__"), std::string::npos);

    // Without an orientation nothing but the placeholder changes.
    PropertyList plain = provider::testRunCopy(shipped, std::nullopt, root);
    EXPECT_EQ(plain, provider::replacingTestRoot(shipped, root));
    EXPECT_EQ(plain.find("Second")->find("EnvironmentVariables"), nullptr);
    EXPECT_EQ(text(plain, { "First", "EnvironmentVariables", "KEEP" }), "1");
    EXPECT_EQ(plain.xml().find("LUMORA_SAFARI_ORIENTATION"), std::string::npos);
}

TEST(SafariPreparationRun, RunsXcodebuildOnceMoreOnlyAfterATimeOut)
{
    Resources resources;
    TempFolder work;
    Calls calls;
    std::vector<double> timeouts;
    std::vector<lumora::Expected<SimulatorCommandResult, ProviderError>> answers;
    provider::JobDependencies dependencies;
    dependencies.run = [&](const std::vector<std::string>& arguments, double timeout) -> lumora::Expected<SimulatorCommandResult, ProviderError> {
        calls.push_back(arguments);
        timeouts.push_back(timeout);
        return answers.at(calls.size() - 1);
    };
    const lumora::Expected<SimulatorCommandResult, ProviderError> timedOut = lumora::Unexpected(
        ProviderError(SimulatorProviderError { "xcrun xcodebuild test-without-building timed out after 120.0 seconds", true }));
    const std::string udid = "A0A0A0A0-0000-4000-8000-000000000001";

    // Succeeds the first time: one run with the 17 arguments.
    answers = { SimulatorCommandResult { 0, "", "" } };
    ASSERT_TRUE(provider::prepareSafari(udid, "portrait", work.path(), dependencies));
    ASSERT_EQ(calls.size(), 1u);
    const auto& args = calls[0];
    ASSERT_EQ(args.size(), 17u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 3), (std::vector<std::string> { "xcodebuild", "test-without-building", "-xctestrun" }));
    EXPECT_TRUE(args[3].starts_with((work / "native-prepare-").string()) && args[3].ends_with(".xctestrun")) << args[3];
    EXPECT_EQ(args[5], "platform=iOS Simulator,id=" + udid);
    EXPECT_EQ(std::vector<std::string>(args.begin() + 6, args.begin() + 15),
        (std::vector<std::string> { "-parallel-testing-enabled", "NO", "-test-timeouts-enabled", "NO", "-collect-test-diagnostics", "never",
            "-jobs", "6", "-resultBundlePath" }));
    EXPECT_TRUE(args[15].starts_with((work / "native-safari-prepare-").string()) && args[15].ends_with(".xcresult")) << args[15];
    EXPECT_EQ(args[16], "COMPILER_INDEX_STORE_ENABLE=NO");
    EXPECT_EQ(timeouts, std::vector<double> { 120 });
    PropertyList copy = parsed(lumora::test::readText(args[3]));
    EXPECT_EQ(text(copy, { "First", "TestingEnvironmentVariables", "LUMORA_SAFARI_ORIENTATION" }), "portrait");
    EXPECT_EQ(text(copy, { "First", "TestHostPath" }), (resources.folder / "Pelliq/TestProducts/pelliq-host").lexically_normal().string());

    // A time-out: once more, with another result bundle; a second time-out is the answer.
    calls.clear();
    answers = { timedOut, timedOut };
    auto twice = provider::prepareSafari(udid, std::nullopt, work.path(), dependencies);
    ASSERT_FALSE(twice);
    EXPECT_TRUE(twice.error().isTimeout());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][3], calls[1][3]);
    EXPECT_NE(calls[0][15], calls[1][15]);

    // A failed test is not run again: the runner's message names the status and the output.
    calls.clear();
    answers = { SimulatorCommandResult { 65, "", "Test Case failed\n" } };
    auto failed = provider::prepareSafari(udid, std::nullopt, work.path(), dependencies);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().describe(), "xcrun xcodebuild test-without-building failed (65): Test Case failed\n");
    EXPECT_EQ(calls.size(), 1u);
}

TEST(SafariPreparationRun, AMissingRunnerIsRefusedBeforeAnythingIsWritten)
{
    Resources resources(false);
    TempFolder work;
    provider::JobDependencies dependencies;
    bool ran = false;
    dependencies.run = [&](const std::vector<std::string>&, double) -> lumora::Expected<SimulatorCommandResult, ProviderError> {
        ran = true;
        return SimulatorCommandResult {};
    };
    auto missing = provider::prepareSafari("A0A0A0A0-0000-4000-8000-000000000001", "landscape", work.path(), dependencies);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().describe(), "Bundled native Safari preparation runner is missing");
    EXPECT_FALSE(ran);
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));

    // A file that is no test-run dictionary is refused the same way, before any run.
    lumora::test::writeText(resources.folder / "Pelliq/Pelliq.xctestrun", "<plist><array/></plist>");
    auto notDictionary = provider::prepareSafari("A0A0A0A0-0000-4000-8000-000000000001", std::nullopt, work.path(), dependencies);
    ASSERT_FALSE(notDictionary);
    EXPECT_EQ(notDictionary.error().describe(), "Bundled native Safari preparation runner is not a test-run file");
    lumora::test::writeText(resources.folder / "Pelliq/Pelliq.xctestrun", "<plist><dict>");
    EXPECT_FALSE(provider::prepareSafari("A0A0A0A0-0000-4000-8000-000000000001", std::nullopt, work.path(), dependencies));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}
