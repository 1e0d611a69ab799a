/*
 * Implements an update engine with no update source. `start` enables checking only once, and a
 * check answers at once with `NoUpdateSource`. The automatic-check flag is read from the
 * preferences at construction and written back whenever it changes.
 */
#include "app/workspace/NoUpdatesUpdater.h"

#include <glib.h>

#include <utility>

namespace lumora {

NoUpdatesUpdater::NoUpdatesUpdater(std::string feed, Preferences preferences)
    : m_feed(std::move(feed))
    , m_preferences(std::move(preferences))
    , m_automatic(m_preferences.automaticallyChecksForUpdates())
{
}

void NoUpdatesUpdater::start()
{
    // A second `start` announces nothing again.
    if (m_started)
        return;
    m_started = true;
    announceCanCheckForUpdates();
}

void NoUpdatesUpdater::setAutomaticallyChecksForUpdates(bool value)
{
    // An unchanged value neither writes the preferences nor announces anything.
    if (value == m_automatic)
        return;
    m_automatic = value;
    // A failed write is only logged; the in-memory flag and the announcement still take the new
    // value.
    if (auto stored = m_preferences.setAutomaticallyChecksForUpdates(value); !stored)
        g_warning("The update setting could not be stored: %s", stored.error().describe().c_str());
    announceAutomaticallyChecksForUpdates();
}

void NoUpdatesUpdater::checkForUpdates()
{
    // Before `start`, a check is dropped and no signal is emitted.
    if (!m_started)
        return;
    m_checkFinished.emit(CheckResult::NoUpdateSource);
}

}
