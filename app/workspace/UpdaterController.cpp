/*
 * Decides at construction whether updating is allowed and from which feed, and only then builds
 * the engine through the factory, ties its two observed values to the published properties and
 * starts it. The feed is worked out even when updates are off. The command methods do nothing
 * without an engine.
 */
#include "app/workspace/UpdaterController.h"

#include "app/workspace/AppIdentity.h"
#include "app/workspace/NoUpdatesUpdater.h"
#include "core/base/URLComponents.h"

#include <charconv>
#include <utility>

#ifndef LUMORA_DEFAULT_UPDATE_FEED
#define LUMORA_DEFAULT_UPDATE_FEED ""
#endif

namespace lumora {

namespace {

// Only the exact text "1" counts: an unset variable, "true", "01" or " 1" all leave the switch
// off.
bool isExactlyOne(const ProcessEnvironment& environment, std::string_view name)
{
    auto found = environment.find(name);
    return found != environment.end() && found->second == "1";
}

bool isQA(const std::optional<std::string>& applicationID)
{
    return applicationID && applicationID->starts_with(AppIdentity::qaPrefix);
}

}

UpdaterController::UpdaterFactory UpdaterController::noUpdatesEngine(std::filesystem::path preferencesFile)
{
    return [file = std::move(preferencesFile)](const std::string& feed) {
        return std::make_unique<NoUpdatesUpdater>(feed, Preferences(file));
    };
}

std::string UpdaterController::defaultFeed()
{
    return LUMORA_DEFAULT_UPDATE_FEED;
}

// Order matters: a release id with LUMORA_TEST_HOST=1 is still off, because that check returns
// before the release id is compared.
bool UpdaterController::shouldEnable(const ProcessEnvironment& environment,
    const std::optional<std::string>& applicationID, bool attendedTest)
{
    if (isExactlyOne(environment, "LUMORA_QA_NO_FOCUS") || isExactlyOne(environment, "LUMORA_TEST_HOST"))
        return false;
    if (!applicationID)
        return false;
    if (*applicationID == AppIdentity::testHostID || AppIdentity::isTestHost(environment, applicationID))
        return false;
    if (*applicationID == AppIdentity::releaseID)
        return true;
    if (!isQA(applicationID) || !attendedTest)
        return false;
    if (!isExactlyOne(environment, "LUMORA_SPARKLE_ATTENDED_TEST"))
        return false;
    // A QA build is therefore on only with a test feed, and its m_feed is then that loopback feed
    // rather than the default.
    return testFeed(environment, applicationID).has_value();
}

std::optional<std::string> UpdaterController::testFeed(const ProcessEnvironment& environment,
    const std::optional<std::string>& applicationID)
{
    // The test-host id passes here although shouldEnable turns it off, so for it the feed is
    // recorded but no engine is made.
    if (!isQA(applicationID) && applicationID != std::optional<std::string>(AppIdentity::testHostID))
        return std::nullopt;
    auto variable = environment.find("LUMORA_SPARKLE_TEST_FEED");
    if (variable == environment.end())
        return std::nullopt;
    auto parts = URLComponents::parse(variable->second);
    if (!parts || parts->scheme != "http" || parts->host != "127.0.0.1")
        return std::nullopt;
    // The user information holds the user and the password alike.
    if (parts->userinfo || parts->fragment)
        return std::nullopt;
    if (!parts->port || parts->port->empty())
        return std::nullopt;
    const std::string& digits = *parts->port;
    unsigned port = 0;
    // from_chars must consume every character: "8080" gives 8080, "80x" stops early, "0" and
    // "70000" fall outside 1 to 65535, and a sign or an overflowing value is an error.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535)
        return std::nullopt;
    if (parts->path != "/appcast.xml")
        return std::nullopt;
    // The variable's own text is returned, not a rebuilt URL, so any query stays exactly as given.
    return variable->second;
}

UpdaterController::UpdaterController(const ProcessEnvironment& environment,
    const std::optional<std::string>& applicationID, bool attendedTest, UpdaterFactory factory)
    : m_isEnabled(shouldEnable(environment, applicationID, attendedTest))
    , m_feed(testFeed(environment, applicationID).value_or(defaultFeed()))
{
    // Off: no engine, updater() stays null and both properties keep false.
    if (!m_isEnabled)
        return;
    if (!factory)
        factory = noUpdatesEngine(Preferences::defaultFile());
    m_updater = factory(m_feed);
    // Observing delivers the current value at once, so both properties hold the engine's values
    // before start runs.
    m_updater->observeCanCheckForUpdates([this](bool value) { m_canCheckForUpdates.set(value); });
    m_updater->observeAutomaticallyChecksForUpdates(
        [this](bool value) { m_automaticallyChecksForUpdates.set(value); });
    m_updater->start();
}

void UpdaterController::setAutomaticallyChecksForUpdates(bool value)
{
    // The engine hears of the value only when set returns true, and only while an engine exists.
    if (m_automaticallyChecksForUpdates.set(value) && m_updater)
        m_updater->setAutomaticallyChecksForUpdates(value);
}

void UpdaterController::checkForUpdates()
{
    if (m_updater)
        m_updater->checkForUpdates();
}

}
