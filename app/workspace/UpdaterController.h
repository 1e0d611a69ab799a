#pragma once

// Connects the application to its update engine. It decides once, when made, whether this build
// in this environment may update at all and from which feed; only then does it make and start
// the engine, and it mirrors the engine's two observed values into published properties for the
// "Check for Updates…" command and the General settings tab.
//
// The release build updates from the default feed; QA builds only in the attended test and only
// from a loopback feed; the integration-test host and runs that ask for it never update.

#include "app/common/Published.h"
#include "app/workspace/Updater.h"
#include "core/base/TestOrQARun.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumora {

class UpdaterController {
public:
    // Makes the engine for a feed; called only when updates are on.
    using UpdaterFactory = std::function<std::unique_ptr<Updater>(const std::string& feed)>;

    // This platform's engine, a NoUpdatesUpdater keeping its setting in that preferences file.
    static UpdaterFactory noUpdatesEngine(std::filesystem::path preferencesFile);

    // The build's own feed; never fetched by this build's engine.
    static std::string defaultFeed();

    // The first rule that applies wins: LUMORA_QA_NO_FOCUS or LUMORA_TEST_HOST exactly "1", no
    // id, or the test-host id → off; the release id → on; otherwise only a QA id of a build made
    // for the attended test, with LUMORA_SPARKLE_ATTENDED_TEST exactly "1" and a valid test feed.
    static bool shouldEnable(const ProcessEnvironment& environment, const std::optional<std::string>& applicationID,
        bool attendedTest);
    // LUMORA_SPARKLE_TEST_FEED unchanged, for a QA or test-host id, when it is an http URL on
    // 127.0.0.1 with a port from 1 to 65535, the path "/appcast.xml", no user, password or
    // fragment (any query).
    static std::optional<std::string> testFeed(const ProcessEnvironment& environment,
        const std::optional<std::string>& applicationID);

    // Without a factory the engine is a NoUpdatesUpdater keeping its setting in the default
    // preferences file.
    UpdaterController(const ProcessEnvironment& environment, const std::optional<std::string>& applicationID,
        bool attendedTest, UpdaterFactory factory = {});
    UpdaterController(const UpdaterController&) = delete;
    UpdaterController& operator=(const UpdaterController&) = delete;

    bool isEnabled() const { return m_isEnabled; }
    const std::string& feed() const { return m_feed; }
    // Present only while updates are on.
    Updater* updater() const { return m_updater.get(); }

    Published<bool>& canCheckForUpdates() { return m_canCheckForUpdates; }
    Published<bool>& automaticallyChecksForUpdates() { return m_automaticallyChecksForUpdates; }
    // Stores the value; a changed value goes on to the engine when there is one.
    void setAutomaticallyChecksForUpdates(bool value);

    // The "Check for Updates…" command: asks the engine, when there is one, to check.
    void checkForUpdates();

private:
    // The engine is declared after the properties it writes to, so it goes first.
    Published<bool> m_canCheckForUpdates { false };
    Published<bool> m_automaticallyChecksForUpdates { false };
    std::unique_ptr<Updater> m_updater;
    bool m_isEnabled = false;
    std::string m_feed;
};

}
