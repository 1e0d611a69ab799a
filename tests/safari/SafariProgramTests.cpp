// Safari's preparation and the error-page reference as a render job runs them, through
// lumora-simulator-tool over the fake xcrun: xcodebuild runs Pelliq's stand-in host against the
// Safari model of one booted iPhone 17, and the fake paints its screenshots. The test-run copy is
// read back with Python's plistlib, a reader of its own.

#include "tests/simulator/PoolTestSupport.h"

#include <gtest/gtest.h>

#include <future>

using lumora::JSON;
using lumora::test::ProcessResult;
using lumora::test::SimulatorSandbox;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// Every test runs this one binary through its own sandbox, so the xcrun calls it makes are
// answered by the fake and recorded in calls().
const std::string kTool = lumora::test::binaryPath("lumora-simulator-tool");
// The one device the fake holds carries this UDID, and each prepare or reference call names it, so
// the tool finds a booted match.
const std::string kUdid = "B0B0B0B0-0000-4000-8000-000000000017";
const std::string kIPhone17 = "com.apple.CoreSimulator.SimDeviceType.iPhone-17";
// Every preparation failure checked below must begin with these exact words; the text the failing
// case adds comes after them.
const std::string kFailed = "xcrun xcodebuild test-without-building failed (65): ";

// A sandbox whose fake holds one booted iPhone 17 with the given Safari model (empty: Safari
// never ran there).
struct Simulator {
    // Owns the folder, the fake's device state and the log of calls; work(), tool(), safari() and
    // the checks on calls() all go through it.
    SimulatorSandbox sandbox;

    // The default empty object adds no "safari" key, which is how a device where Safari never ran
    // is modelled.
    explicit Simulator(const JSON& safari = JSON::emptyObject())
    {
        JSON device { { "udid", kUdid }, { "name", "tmp-lumora-mcp-iphone-17-ios-26-0" }, { "state", "Booted" },
            { "deviceTypeIdentifier", kIPhone17 } };
        // Only a non-empty model is attached, so passing JSON::emptyObject() and passing nothing
        // give the same device.
        if (!safari.object().empty())
            device = device.with("safari", safari);
        // The devices map holds a single runtime with a single device, which is why safari() can
        // read the model from fakeDevices(...).at(0).
        sandbox.setState(lumora::test::poolState({}).with("devices", JSON { { lumora::test::kRuntime26, JSON::array({ device }) } }));
        // The job folder has to exist before any test runs: workFiles() and onlyFile() iterate it,
        // and even the failure cases pass it as --dir.
        std::filesystem::create_directories(work());
    }

    std::filesystem::path work() const { return sandbox.folder() / "job"; }

    ProcessResult tool(std::vector<std::string> args) const { return sandbox.run(kTool, args); }

    // The device's Safari model now.
    JSON safari() const { return lumora::test::fakeDevices(sandbox).at(0)["safari"]; }

    // Returns the names sorted so that comparisons do not depend on directory order; a folder with
    // nothing in it gives an empty vector, as AMissingRunnerChangesNothing expects.
    std::vector<std::string> workFiles() const
    {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(work()))
            names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path onlyFile(std::string_view prefix, std::string_view suffix) const
    {
        std::vector<std::filesystem::path> found;
        for (const auto& item : std::filesystem::directory_iterator(work())) {
            std::string name = item.path().filename().string();
            if (name.starts_with(prefix) && name.ends_with(suffix))
                found.push_back(item.path());
        }
        EXPECT_EQ(found.size(), 1u) << prefix << "…" << suffix;
        return found.empty() ? std::filesystem::path() : found[0];
    }
};

// A property-list file as Python's plistlib reads it, written as JSON.
JSON plistlibReading(const std::filesystem::path& file)
{
    // The copy is checked by Python's plistlib rather than by the tool's own reader, and
    // json.dumps turns what plistlib loaded into text that JSON::decode can parse.
    ProcessResult read = lumora::test::runProcess(lumora::test::findOnPath("python3"),
        { "-c", "import json, plistlib, sys; print(json.dumps(plistlib.load(open(sys.argv[1], 'rb'))))", file.string() });
    EXPECT_EQ(read.exitCode, 0) << read.err;
    auto value = JSON::decode(read.out);
    EXPECT_TRUE(value) << read.out;
    // When the output does not decode, the failure is already recorded and an empty JSON value is
    // returned, so the caller's lookups still run.
    return value ? *value : JSON();
}

std::string errorMessage(const ProcessResult& result)
{
    auto answer = JSON::decode(result.out);
    // Reads error.message from the tool's JSON answer on stdout; output that is not JSON gives an
    // empty string, so the starts_with checks then fail with the raw message shown.
    return answer ? (*answer)["error"]["message"].string() : "";
}

bool mentionsTestRoot(const JSON& value)
{
    // Searches the whole encoded document, so a __TESTROOT__ token left in any nested key or value
    // counts.
    return value.encode().find("__TESTROOT__") != std::string::npos;
}

}

TEST(SafariPreparationProgram, TurnsToLandscapeAndDismissesTheTutorial)
{
    // Safari never ran on this simulator: its launch shows the tutorial, here without a button.
    Simulator simulator;
    ProcessResult result = simulator.tool({ "prepare", kUdid, "--orientation", "landscape", "--dir", simulator.work().string() });
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // Exact match, trailing newline included: the answer holds nothing beyond prepared=true.
    EXPECT_EQ(result.out, "{\"prepared\":true}\n");

    std::filesystem::path copy = simulator.onlyFile("native-prepare-", ".xctestrun");
    std::filesystem::path bundle = simulator.onlyFile("native-safari-prepare-", ".xcresult");
    EXPECT_TRUE(std::filesystem::is_directory(bundle));
    // Only the xctestrun copy and the result bundle are left in the job folder.
    EXPECT_EQ(simulator.workFiles().size(), 2u);
    JSON read = plistlibReading(copy);
    const JSON& entry = read["PelliqUITests"];
    // Comparing the whole object means the orientation and OS_ACTIVITY_DT_MODE are the only two
    // environment variables.
    EXPECT_EQ(entry["EnvironmentVariables"], (JSON { { "LUMORA_SAFARI_ORIENTATION", "landscape" }, { "OS_ACTIVITY_DT_MODE", "YES" } }));
    EXPECT_EQ(entry["TestingEnvironmentVariables"]["LUMORA_SAFARI_ORIENTATION"].string(), "landscape");
    // The orientation plus exactly one other testing variable.
    EXPECT_EQ(entry["TestingEnvironmentVariables"].object().size(), 2u);
    EXPECT_EQ(read["__xctestrun_metadata__"], (JSON { { "FormatVersion", 1 } }));
    EXPECT_FALSE(mentionsTestRoot(read));
    // The host path in the copy is absolute and ends at the bundled pelliq-host.
    EXPECT_TRUE(entry["TestHostPath"].string().ends_with("/Pelliq/TestProducts/pelliq-host")) << entry["TestHostPath"].string();

    // The tool made exactly one external call, xcodebuild, pointed at the copy and the result
    // bundle found above and aimed at the device by its UDID.
    EXPECT_EQ(simulator.sandbox.calls(),
        (Calls { { "xcodebuild", "test-without-building", "-xctestrun", copy.string(), "-destination", "platform=iOS Simulator,id=" + kUdid,
            "-parallel-testing-enabled", "NO", "-test-timeouts-enabled", "NO", "-collect-test-diagnostics", "never", "-jobs", "6",
            "-resultBundlePath", bundle.string(), "COMPILER_INDEX_STORE_ENABLE=NO" } }));
    JSON safari = simulator.safari();
    EXPECT_TRUE(safari["running"].boolean() && safari["foreground"].boolean());
    EXPECT_FALSE(safari["tutorial"].boolean());
    EXPECT_EQ(safari["orientation"].string(), "landscape");
    // No Close button: the tap beside the card at (0.905, 0.709) of Safari's frame.
    EXPECT_EQ(safari["taps"], JSON::array({ JSON { { "x", 0.905 }, { "y", 0.709 } } }));
}

TEST(SafariPreparationProgram, WithoutAnOrientationTheDeviceStaysAsItIs)
{
    // tutorialClose gives the tutorial a Close button; the model starts in portrait.
    Simulator simulator(JSON { { "tutorialClose", true }, { "orientation", "portrait" } });
    ProcessResult result = simulator.tool({ "prepare", kUdid, "--dir", simulator.work().string() });
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    JSON read = plistlibReading(simulator.onlyFile("native-prepare-", ".xctestrun"));
    EXPECT_EQ(read["PelliqUITests"]["EnvironmentVariables"], (JSON { { "OS_ACTIVITY_DT_MODE", "YES" } }));
    // Without --orientation the variable is left out entirely, not set to an empty value.
    EXPECT_FALSE(read["PelliqUITests"]["TestingEnvironmentVariables"]["LUMORA_SAFARI_ORIENTATION"].exists());
    EXPECT_FALSE(mentionsTestRoot(read));
    JSON safari = simulator.safari();
    // With a Close button the fake records a tap on the button, not a tap at coordinates as in the
    // landscape test.
    EXPECT_EQ(safari["taps"], JSON::array({ JSON { { "button", "Close" } } }));
    EXPECT_FALSE(safari["tutorial"].boolean());
    EXPECT_EQ(safari["orientation"].string(), "portrait");
    // No deviceOrientation key means the device was never turned.
    EXPECT_FALSE(safari["deviceOrientation"].exists());
}

TEST(SafariPreparationProgram, FailuresOfTheTestReachTheProvider)
{
    struct Case {
        const char* name;
        JSON safari;
        std::optional<std::string> orientation;
        std::string message; // what the error holds after the runner's words
    };
    const Case cases[] = {
        { "tutorialSticky", JSON { { "tutorialSticky", true } }, std::nullopt, "Native Safari tutorial could not be dismissed" },
        { "launchFails", JSON { { "launchFails", true } }, std::nullopt, "Safari is not frontmost" },
        { "rotationIgnored", JSON { { "rotationIgnored", true } }, "landscape", "Safari did not reach the requested native orientation" },
        // Not one of the two words: a failure without a message, and the device is not turned.
        { "LANDSCAPE", JSON { { "orientation", "portrait" } }, "LANDSCAPE", "testPrepareOwnedSafari] : \n" },
    };
    // Each case builds its own Simulator, and so its own sandbox, inside its own async task, so
    // the four runs do not share state. The lambda captures c by reference, which is sound because
    // cases outlives the get() loop below.
    std::vector<std::future<std::tuple<ProcessResult, JSON>>> runs;
    for (const Case& c : cases) {
        runs.push_back(std::async(std::launch::async, [&c] {
            Simulator simulator(c.safari);
            std::vector<std::string> args = { "prepare", kUdid, "--dir", simulator.work().string() };
            if (c.orientation) {
                args.push_back("--orientation");
                args.push_back(*c.orientation);
            }
            ProcessResult result = simulator.tool(args);
            return std::make_tuple(result, simulator.safari());
        }));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Results are taken in case order; get() blocks until that case's run ends.
        auto [result, safari] = runs[i].get();
        EXPECT_EQ(result.exitCode, 1) << cases[i].name;
        std::string message = errorMessage(result);
        EXPECT_TRUE(message.starts_with(kFailed)) << cases[i].name << ": " << message;
        EXPECT_NE(message.find(cases[i].message), std::string::npos) << cases[i].name << ": " << message;
        // All four messages name the failing test method, so the runner's output reaches the error
        // the provider sees.
        EXPECT_NE(message.find("Test Case '-[SafariPreparationTests testPrepareOwnedSafari]' failed"), std::string::npos) << cases[i].name;
        // Only the upper-case value is checked for side effects: it is not one of the accepted
        // words, so the device must keep its portrait orientation.
        if (std::string_view(cases[i].name) == "LANDSCAPE") {
            EXPECT_FALSE(safari["deviceOrientation"].exists());
            EXPECT_EQ(safari["orientation"].string(), "portrait");
        }
    }
}

TEST(SafariPreparationProgram, AMissingRunnerChangesNothing)
{
    Simulator simulator;
    lumora::test::TempFolder empty;
    // --resources comes before the subcommand and points at an empty folder, so the runner cannot
    // be found there.
    ProcessResult result = simulator.tool({ "--resources", empty.path().string(), "prepare", kUdid, "--dir", simulator.work().string() });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(errorMessage(result), "Bundled native Safari preparation runner is missing");
    EXPECT_EQ(simulator.workFiles(), std::vector<std::string> {});
    // Nothing written and no external call made: the missing runner is detected before any work
    // starts.
    EXPECT_EQ(simulator.sandbox.calls(), Calls {});
}

TEST(SafariErrorReferenceProgram, CapturedFromAClosedLoopbackPort)
{
    Simulator simulator;
    // The key becomes part of the output name, safari-error-ios-26.0-light-portrait.png.
    const std::string key = "26.0-light-portrait";
    ProcessResult result = simulator.tool({ "reference", kUdid, key, "--dir", simulator.work().string() });
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    std::filesystem::path reference = simulator.work() / ("safari-error-ios-" + key + ".png");
    EXPECT_EQ(JSON::decode(result.out).value()["reference"].string(), reference.string());
    // The produced file has to pass the tool's own is-reference check.
    ProcessResult checked = simulator.tool({ "is-reference", reference.string() });
    EXPECT_EQ(checked.out, "{\"reference\":true}\n") << checked.err;

    std::size_t openings = 0, preparations = 0, screenshots = 0;
    for (const auto& call : simulator.sandbox.calls()) {
        // An openurl call has four parts; the address is a loopback one on some port, with the
        // closed-reference path.
        if (call.size() == 4 && call[1] == "openurl") {
            ++openings;
            EXPECT_TRUE(call[3].starts_with("http://127.0.0.1:") && call[3].ends_with("/__lumora_closed_reference")) << call[3];
        }
        // The bools add as 0 or 1, so these count matching calls.
        preparations += call[0] == "xcodebuild";
        // Only screenshots written to the reference path count; at least two are required, and
        // more are allowed.
        screenshots += call.size() == 6 && call[1] == "io" && call[3] == "screenshot" && call[5] == reference.string();
    }
    EXPECT_EQ(openings, 1u);
    EXPECT_EQ(preparations, 1u);
    EXPECT_GE(screenshots, 2u);
}

TEST(SafariErrorReferenceProgram, AShippedImageIsCopiedAfterOnePreparation)
{
    Simulator simulator;
    const std::string key = "26.0-light-portrait";
    // The application's resources with Pelliq and one shipped reference painted as Safari's error
    // page for the controlled host.
    lumora::test::TempFolder resources;
    // Pelliq is copied from the installed share folder beside the tool's binary so that the custom
    // resources folder still holds the runner.
    std::filesystem::path shared = std::filesystem::path(lumora::test::binaryPath("lumora-simulator-tool")).parent_path() / "../share/lumora";
    std::filesystem::copy(shared / "Pelliq", resources / "Pelliq", std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(resources / "NativeSafariErrorSignatures");
    std::filesystem::path shipped = resources / ("NativeSafariErrorSignatures/ios-" + key + ".png");
    // The shipped image is painted as the error screen for the closed loopback address and saved
    // where the tool looks for shipped references.
    ProcessResult painted = lumora::test::runProcess(lumora::test::kFakeSafariScreen, { "--out", shipped.string() },
        R"({"screen":"error","url":"http://127.0.0.1:9/__lumora_closed_reference"})");
    ASSERT_EQ(painted.exitCode, 0) << painted.err;

    ProcessResult result = simulator.tool({ "--resources", resources.path().string(), "reference", kUdid, key, "--dir", simulator.work().string() });
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // Byte-for-byte copy of the shipped image.
    EXPECT_EQ(lumora::test::readText(simulator.work() / ("safari-error-ios-" + key + ".png")), lumora::test::readText(shipped));
    Calls calls = simulator.sandbox.calls();
    // One call in all, the preparation: with a shipped image there is no openurl and no
    // screenshot.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], "xcodebuild");
}
