#pragma once

// The update engine of this platform's builds: it has no update source, so it never finds an
// update and opens no connection. It can check once started; a check ends at once saying that
// there is no update source. Its automatic-check setting is kept in the preferences key file.

#include "app/workspace/Preferences.h"
#include "app/workspace/Updater.h"

namespace lumora {

class NoUpdatesUpdater final : public Updater {
public:
    NoUpdatesUpdater(std::string feed, Preferences preferences);

    const std::string& feed() const { return m_feed; }

    void start() override;
    bool canCheckForUpdates() const override { return m_started; }
    bool automaticallyChecksForUpdates() const override { return m_automatic; }
    void setAutomaticallyChecksForUpdates(bool value) override;
    void checkForUpdates() override;

private:
    std::string m_feed;
    Preferences m_preferences;
    bool m_started = false;
    bool m_automatic = false;
};

}
