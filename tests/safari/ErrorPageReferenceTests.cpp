// The runtime's error-page reference without a simulator: screens painted in process stand for
// the screenshots, `run` answers openurl and the screenshot command, and sleeping costs nothing.
// A shipped image is used when the checks accept it; otherwise Safari is photographed until two
// shots in a row agree, five shots after the first opening and fifteen after a second.

#include "providers/safari/ErrorPageReference.h"
#include "tests/providers/ScreenFixtures.h"
#include "tests/providers/TempFolder.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include "core/base/ResourceBundle.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace provider = lumora::IOSSimulatorProvider;
using lumora::JSON;
using lumora::ProviderError;
using lumora::ResourceBundle;
using lumora::SimulatorCommandResult;
using lumora::SimulatorProviderError;
using lumora::test::TempFolder;

namespace {

const std::string kUdid = "A0A0A0A0-0000-4000-8000-000000000001";
const std::string kKey = "26.0-light-portrait";

JSON screen(std::string_view kind)
{
    return JSON { { "width", 1206 }, { "height", 2622 }, { "layout", "compact" }, { "screen", kind },
        { "url", "http://127.0.0.1:9/__lumora_closed_reference" } };
}

std::string png(const JSON& description)
{
    lumora::fake::PaintedScreen painted = lumora::test::paint(description);
    return lumora::test::encode(painted.surface.get());
}

// A simulator whose n-th screenshot (from 0) is `shots(n)`; every call is recorded.
struct Simulator {
    std::function<JSON(int)> shots = [](int) { return screen("error"); };
    std::function<std::optional<lumora::Expected<SimulatorCommandResult, ProviderError>>(int)> screenshotFault;
    std::vector<std::string> events; // "openurl <url>", "shot", "prepare", "sleep 2"
    int taken = 0;
    std::map<std::string, std::string> painted; // by description, so that equal screens are painted once

    provider::JobDependencies dependencies()
    {
        provider::JobDependencies d;
        d.run = [this](const std::vector<std::string>& arguments, double) -> lumora::Expected<SimulatorCommandResult, ProviderError> {
            if (arguments.size() == 4 && arguments[1] == "openurl") {
                events.push_back("openurl " + arguments[3]);
                return SimulatorCommandResult { 0, "", "" };
            }
            events.push_back("shot");
            int number = taken++;
            if (screenshotFault) {
                if (auto fault = screenshotFault(number))
                    return *fault;
            }
            std::string description = shots(number).encode();
            if (!painted.count(description))
                painted[description] = png(shots(number));
            lumora::test::writeText(arguments.back(), painted[description]);
            return SimulatorCommandResult { 0, "", "" };
        };
        d.sleep = [this](double seconds) { events.push_back("sleep " + std::to_string(static_cast<int>(seconds))); };
        d.prepare = [this](const std::string& udid, const std::filesystem::path&, const provider::JobDependencies&) -> lumora::Expected<void, ProviderError> {
            events.push_back("prepare " + udid);
            return {};
        };
        return d;
    }

    long count(const std::string& prefix) const
    {
        return std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.starts_with(prefix); });
    }
};

struct NoShippedImages {
    TempFolder folder;
    NoShippedImages() { ResourceBundle::overrideApplicationRoot(folder.path()); }
    ~NoShippedImages() { ResourceBundle::overrideApplicationRoot(std::nullopt); }
};

}

TEST(ErrorPageReference, CapturedWhenTwoShotsInARowAgree)
{
    NoShippedImages resources;
    TempFolder work;
    Simulator simulator;
    // A first shot of another screen (Safari still loading), then the error page twice.
    simulator.shots = [](int n) { return n == 0 ? screen("white") : screen("error"); };
    auto reference = provider::errorPageReference(kUdid, kKey, work.path(), simulator.dependencies());
    ASSERT_TRUE(reference) << reference.error().describe();
    EXPECT_EQ(*reference, lumora::test::readText(work / ("safari-error-ios-" + kKey + ".png")));
    ASSERT_FALSE(simulator.events.empty());
    std::string opened = simulator.events[0];
    EXPECT_TRUE(opened.starts_with("openurl http://127.0.0.1:") && opened.ends_with("/__lumora_closed_reference")) << opened;
    // Two seconds after the opening, a preparation (the tutorial of a first launch), then a shot
    // every two seconds.
    EXPECT_EQ(std::vector<std::string>(simulator.events.begin() + 1, simulator.events.end()),
        (std::vector<std::string> { "sleep 2", "prepare " + kUdid, "sleep 2", "shot", "sleep 2", "shot", "sleep 2", "shot" }));
}

TEST(ErrorPageReference, GivesUpAfterTwoOpeningsWithoutAStableScreen)
{
    NoShippedImages resources;
    TempFolder work;
    Simulator simulator;
    // A screen that changes with every shot never agrees with the one before it (small plain
    // screens: no check but the pixel comparison looks at them).
    simulator.shots = [](int n) { return JSON { { "width", 400 }, { "height", 870 }, { "screen", n % 2 ? "black" : "white" } }; };
    auto reference = provider::errorPageReference(kUdid, kKey, work.path(), simulator.dependencies());
    ASSERT_FALSE(reference);
    EXPECT_EQ(reference.error().describe(), "Could not establish this runtime's stable Safari error-page reference");
    EXPECT_EQ(simulator.count("openurl"), 2);
    EXPECT_EQ(simulator.count("prepare"), 1);
    EXPECT_EQ(simulator.count("shot"), 20);
    // The second opening goes to the same address.
    std::vector<std::string> openings;
    std::copy_if(simulator.events.begin(), simulator.events.end(), std::back_inserter(openings),
        [](const std::string& e) { return e.starts_with("openurl"); });
    EXPECT_EQ(openings[0], openings[1]);
}

TEST(ErrorPageReference, ScreenshotFailuresAndUnsafePlaces)
{
    NoShippedImages resources;
    TempFolder work;

    // A time-out gets one more run; a failing status ends the call with the tool's output.
    Simulator slow;
    slow.screenshotFault = [](int n) -> std::optional<lumora::Expected<SimulatorCommandResult, ProviderError>> {
        if (n == 0)
            return lumora::Unexpected(ProviderError(SimulatorProviderError { "xcrun simctl io timed out after 30.0 seconds", true }));
        return std::nullopt;
    };
    EXPECT_TRUE(provider::errorPageReference(kUdid, kKey, work.path(), slow.dependencies()));
    EXPECT_EQ(slow.count("shot"), 3);

    Simulator broken;
    broken.screenshotFault = [](int) -> std::optional<lumora::Expected<SimulatorCommandResult, ProviderError>> {
        return SimulatorCommandResult { 2, "", "Invalid device state\n" };
    };
    auto failed = provider::errorPageReference(kUdid, kKey, work.path(), broken.dependencies());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().describe(), "xcrun simctl io failed (2): Invalid device state\n");

    // A link in the reference's place is refused and left alone; a key that could name another
    // folder is refused before anything happens.
    TempFolder linked;
    std::filesystem::create_symlink("/etc/passwd", linked / ("safari-error-ios-" + kKey + ".png"));
    Simulator unused;
    auto link = provider::errorPageReference(kUdid, kKey, linked.path(), unused.dependencies());
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().describe(), "Error reference destination is a symlink");
    EXPECT_TRUE(std::filesystem::is_symlink(linked / ("safari-error-ios-" + kKey + ".png")));
    for (const char* key : { "../26.0-light-portrait", "", ".hidden", "26.0/light" }) {
        auto refused = provider::errorPageReference(kUdid, key, work.path(), unused.dependencies());
        ASSERT_FALSE(refused) << key;
        EXPECT_EQ(refused.error().describe(), "Invalid error reference key") << key;
    }
    EXPECT_EQ(unused.events, std::vector<std::string> {});
}

TEST(ErrorPageReference, AShippedImageTheChecksAcceptIsUsedAfterOnePreparation)
{
    TempFolder resources;
    std::filesystem::create_directories(resources / "NativeSafariErrorSignatures");
    ResourceBundle::overrideApplicationRoot(resources.path());
    TempFolder work;

    const std::string shipped = png(screen("error"));
    lumora::test::writeText(resources / ("NativeSafariErrorSignatures/ios-" + kKey + ".png"), shipped);
    Simulator simulator;
    auto reference = provider::errorPageReference(kUdid, kKey, work.path(), simulator.dependencies());
    ASSERT_TRUE(reference) << reference.error().describe();
    EXPECT_EQ(*reference, shipped);
    EXPECT_EQ(lumora::test::readText(work / ("safari-error-ios-" + kKey + ".png")), shipped);
    EXPECT_EQ(simulator.events, std::vector<std::string> { "prepare " + kUdid });

    // One the checks refuse (a page, not the error page) is passed over for a capture.
    lumora::test::writeText(resources / ("NativeSafariErrorSignatures/ios-" + kKey + ".png"), png(lumora::test::rulerPage()));
    Simulator capturing;
    EXPECT_TRUE(provider::errorPageReference(kUdid, kKey, work.path(), capturing.dependencies()));
    EXPECT_EQ(capturing.count("openurl"), 1);
    ResourceBundle::overrideApplicationRoot(std::nullopt);
}

TEST(ErrorPageReference, TheReservedPortRefusesConnections)
{
    auto port = provider::reserveClosedPort();
    ASSERT_TRUE(port) << port.error().describe();
    EXPECT_GT(*port, 0);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(*port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(errno, ECONNREFUSED);
    ::close(fd);
}
