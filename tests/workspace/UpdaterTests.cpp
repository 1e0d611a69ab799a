// Whether a build may update and from which feed, the controller that mirrors its engine, the
// engine that never finds an update, and the version text of the settings window.

#include "app/workspace/AppIdentity.h"
#include "app/workspace/BuildInfo.h"
#include "app/workspace/NoUpdatesUpdater.h"
#include "app/workspace/UpdaterController.h"
#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

using namespace lumora;
namespace fs = std::filesystem;

namespace {

// The release and test-host identifiers come from AppIdentity, while the QA identifier is written
// out here so that ".dev" and ".attended" can be appended to them.
const std::string release(AppIdentity::releaseID);
const std::string qa = "com.quorvel.lumora.linux.qa";
const std::string testHost(AppIdentity::testHostID);
const std::string goodFeed = "http://127.0.0.1:8089/appcast.xml";

// Sets both the attended variable and the test feed, the pair that a QA build needs to enable
// updates.
ProcessEnvironment attended(std::string feed)
{
    return { { "LUMORA_SPARKLE_ATTENDED_TEST", "1" }, { "LUMORA_SPARKLE_TEST_FEED", std::move(feed) } };
}

}

TEST(Updater, EnableDecisionAndFeed)
{
    struct Case {
        const char* what;
        ProcessEnvironment environment;
        std::optional<std::string> id;
        bool attendedTest;
        bool enabled;
        std::optional<std::string> feed; // the test feed taken, else the default
    };
    const Case cases[] = {
        { "release", {}, release, false, true, {} },
        { "release, no focus", { { "LUMORA_QA_NO_FOCUS", "1" } }, release, false, false, {} },
        { "release, test host variable", { { "LUMORA_TEST_HOST", "1" } }, release, false, false, {} },
        { "release, variables not exactly 1", { { "LUMORA_QA_NO_FOCUS", "true" }, { "LUMORA_TEST_HOST", "" } }, release, false, true, {} },
        { "release ignores a test feed", attended(goodFeed), release, true, true, {} },
        { "no id", {}, std::nullopt, true, false, {} },
        { "development build", {}, release + ".dev", true, false, {} },
        { "QA without the attended build", attended(goodFeed), qa, false, false, goodFeed },
        { "QA without the attended variable", { { "LUMORA_SPARKLE_TEST_FEED", goodFeed } }, qa, true, false, goodFeed },
        { "QA attended", attended(goodFeed), qa, true, true, goodFeed },
        { "QA suffix attended", attended(goodFeed), qa + ".attended", true, true, goodFeed },
        { "query kept", attended(goodFeed + "?x=1"), qa, true, true, goodFeed + "?x=1" },
        { "QA attended, no focus", [] { auto e = attended(goodFeed); e["LUMORA_QA_NO_FOCUS"] = "1"; return e; }(), qa, true, false, goodFeed },
        { "localhost", attended("http://localhost:8089/appcast.xml"), qa, true, false, {} },
        { "https", attended("https://127.0.0.1:8089/appcast.xml"), qa, true, false, {} },
        { "no port", attended("http://127.0.0.1/appcast.xml"), qa, true, false, {} },
        { "empty port", attended("http://127.0.0.1:/appcast.xml"), qa, true, false, {} },
        { "port 0", attended("http://127.0.0.1:0/appcast.xml"), qa, true, false, {} },
        { "port 65536", attended("http://127.0.0.1:65536/appcast.xml"), qa, true, false, {} },
        { "port 65535", attended("http://127.0.0.1:65535/appcast.xml"), qa, true, true, "http://127.0.0.1:65535/appcast.xml" },
        { "huge port", attended("http://127.0.0.1:99999999999999999999/appcast.xml"), qa, true, false, {} },
        { "another path", attended("http://127.0.0.1:8089/feed.xml"), qa, true, false, {} },
        { "path with a suffix", attended("http://127.0.0.1:8089/appcast.xml/"), qa, true, false, {} },
        { "fragment", attended(goodFeed + "#top"), qa, true, false, {} },
        { "empty fragment", attended(goodFeed + "#"), qa, true, false, {} },
        { "user", attended("http://me@127.0.0.1:8089/appcast.xml"), qa, true, false, {} },
        { "user and password", attended("http://me:pw@127.0.0.1:8089/appcast.xml"), qa, true, false, {} },
        { "not a URL", attended("http://127.0.0.1:80 89/appcast.xml"), qa, true, false, {} },
        { "test host id, feed taken", attended(goodFeed), testHost, true, false, goodFeed },
        { "test host run, feed taken", [] { auto e = attended(goodFeed); e["LUMORA_TEST_HOST"] = "1"; return e; }(), testHost, true, false, goodFeed },
    };
    // shouldEnable and testFeed are checked directly, and then through a controller built from the
    // same inputs. The factory counts how often it runs. It is called once when updates are on and
    // never when they are off, and a disabled controller reports the default feed unless a test
    // feed was taken.
    for (const Case& c : cases) {
        EXPECT_EQ(UpdaterController::shouldEnable(c.environment, c.id, c.attendedTest), c.enabled) << c.what;
        EXPECT_EQ(UpdaterController::testFeed(c.environment, c.id), c.feed) << c.what;
        int made = 0;
        UpdaterController controller(c.environment, c.id, c.attendedTest, [&](const std::string& feed) {
            ++made;
            // The preferences path does not exist, so the NoUpdatesUpdater starts from its
            // defaults.
            return std::make_unique<NoUpdatesUpdater>(feed, Preferences(fs::path("/nonexistent/lumora/preferences.ini")));
        });
        EXPECT_EQ(controller.isEnabled(), c.enabled) << c.what;
        EXPECT_EQ(controller.feed(), c.feed.value_or(UpdaterController::defaultFeed())) << c.what;
        EXPECT_EQ(made, c.enabled ? 1 : 0) << c.what << ": the engine is made only when updates are on";
        // A started NoUpdatesUpdater can check, so this property follows whether the engine was
        // made.
        EXPECT_EQ(controller.canCheckForUpdates().get(), c.enabled) << c.what;
    }
    EXPECT_TRUE(UpdaterController::defaultFeed().starts_with("https://"));
}

namespace {

// An engine whose values the test moves, recording what the controller asks of it.
class FakeUpdater final : public Updater {
public:
    void start() override { started = true; }
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool value) override
    {
        writes.push_back(value);
        automatic = value;
        announceAutomaticallyChecksForUpdates();
    }
    void checkForUpdates() override { ++checks; }
    // Stands in for the engine changing its own state: it updates the value and announces it, so
    // the controller has to pick it up through the announcement.
    void move(bool canCheckNow)
    {
        canCheck = canCheckNow;
        announceCanCheckForUpdates();
    }

    bool started = false;
    bool canCheck = false;
    bool automatic = true;
    std::vector<bool> writes;
    int checks = 0;
};

}

// Building the controller makes and starts the engine. Its properties take the engine's values at
// once, and changed fires only on real changes, so true, true, false is delivered as true, false.
TEST(Updater, ControllerMirrorsTheEngine)
{
    FakeUpdater* engine = nullptr;
    UpdaterController controller({}, release, false, [&](const std::string&) {
        auto made = std::make_unique<FakeUpdater>();
        engine = made.get();
        return made;
    });
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->started);
    EXPECT_TRUE(controller.automaticallyChecksForUpdates().get()) << "the current value is delivered at once";
    EXPECT_FALSE(controller.canCheckForUpdates().get());

    std::vector<bool> seen;
    controller.canCheckForUpdates().changed().connect([&](bool value) { seen.push_back(value); });
    engine->move(true);
    engine->move(true);
    engine->move(false);
    EXPECT_EQ(seen, (std::vector<bool> { true, false })) << "every change, and only changes";

    // Writing the current value again is not forwarded to the engine. A new value is forwarded
    // once and is mirrored back after the engine announces it.
    controller.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(engine->writes.empty()) << "an unchanged value is not handed on";
    controller.setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(engine->writes, (std::vector<bool> { false }));
    EXPECT_FALSE(controller.automaticallyChecksForUpdates().get());
    controller.checkForUpdates();
    EXPECT_EQ(engine->checks, 1);

    // Off: no engine, and the toggle's value only changes in the controller.
    UpdaterController off({ { "LUMORA_TEST_HOST", "1" } }, release, false);
    EXPECT_EQ(off.updater(), nullptr);
    off.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(off.automaticallyChecksForUpdates().get());
    off.checkForUpdates();
}

// Inside the block, the engine starts with automatic checks off because nothing is stored. A check
// finishes at once with NoUpdateSource, and turning automatic checks on writes them to the
// preferences file. That file is inspected after the controller has been destroyed.
TEST(Updater, NoUpdatesEngineKeepsItsSettingAndFindsNothing)
{
    test::TemporaryFolder temp;
    const fs::path file = temp.path() / "config" / "lumora" / "preferences.ini";
    {
        UpdaterController controller({}, release, false, UpdaterController::noUpdatesEngine(file));
        EXPECT_TRUE(controller.canCheckForUpdates().get()) << "able to check once started";
        EXPECT_FALSE(controller.automaticallyChecksForUpdates().get()) << "off without a stored value";
        std::vector<Updater::CheckResult> results;
        controller.updater()->checkFinished().connect([&](Updater::CheckResult r) { results.push_back(r); });
        controller.checkForUpdates();
        EXPECT_EQ(results, (std::vector<Updater::CheckResult> { Updater::CheckResult::NoUpdateSource })) << "ends at once, with nowhere to look";
        controller.setAutomaticallyChecksForUpdates(true);
    }
    EXPECT_TRUE(Preferences(file).automaticallyChecksForUpdates());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A fresh engine reads the stored setting back but is never started, so it cannot check and a
    // check emits nothing.
    NoUpdatesUpdater engine("feed", Preferences(file));
    EXPECT_TRUE(engine.automaticallyChecksForUpdates()) << "the stored value is read back";
    EXPECT_FALSE(engine.canCheckForUpdates()) << "not before it is started";
    int finished = 0;
    engine.checkFinished().connect([&](Updater::CheckResult) { ++finished; });
    engine.checkForUpdates();
    EXPECT_EQ(finished, 0) << "no check before it is started";
}

TEST(Updater, VersionsText)
{
    // An empty build number and an empty version fall back to the values shown in these
    // expectations, and the catalogue version and engine note are always appended.
    EXPECT_EQ(BuildInfo::versionsText("0.1.0", "", "1.0.0"),
        "Lumora 0.1.0 (2)\nCatalogue 1.0.0\nBuilt-in System WebKit is always available. Manage optional browser engines in Engines.");
    EXPECT_TRUE(BuildInfo::versionsText("", "17", "x").starts_with("Lumora 2.0.2 (17)\n"));
    EXPECT_EQ(BuildInfo::version(), "0.1.0");
    EXPECT_TRUE(BuildInfo::supportURL().starts_with("mailto:"));
}
