/*
 * Each observe method connects the slot to its change signal first, then calls it once with the
 * current value, and returns the connection.
 */
#include "app/workspace/Updater.h"

namespace lumora {

sigc::connection Updater::observeCanCheckForUpdates(const sigc::slot<void(bool)>& slot)
{
    auto connection = m_canCheckChanged.connect(slot);
    slot(canCheckForUpdates());
    return connection;
}

sigc::connection Updater::observeAutomaticallyChecksForUpdates(const sigc::slot<void(bool)>& slot)
{
    auto connection = m_automaticChanged.connect(slot);
    slot(automaticallyChecksForUpdates());
    return connection;
}

}
