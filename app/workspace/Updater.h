#pragma once

// The software-update engine as the application sees it: it is started once, tells whether a
// check may begin now and whether it checks on its own, and answers a check. Each observed value
// is delivered to an observer at once when it connects and again on every change.

#include <sigc++/sigc++.h>

#include <string>

namespace lumora {

class Updater {
public:
    // NoUpdateSource: the engine has nowhere to look (this platform's builds), so a check can
    // never find an update; the user is told that rather than that none is available.
    enum class CheckResult { NoUpdateAvailable, NoUpdateSource };

    virtual ~Updater() = default;

    virtual void start() = 0;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;

    // Begins a check; its end is announced through checkFinished().
    virtual void checkForUpdates() = 0;

    // The slot gets the current value now and every later change.
    sigc::connection observeCanCheckForUpdates(const sigc::slot<void(bool)>& slot);
    sigc::connection observeAutomaticallyChecksForUpdates(const sigc::slot<void(bool)>& slot);

    sigc::signal<void(CheckResult)>& checkFinished() { return m_checkFinished; }

protected:
    // Implementations call these after a value changed.
    void announceCanCheckForUpdates() { m_canCheckChanged.emit(canCheckForUpdates()); }
    void announceAutomaticallyChecksForUpdates() { m_automaticChanged.emit(automaticallyChecksForUpdates()); }

    sigc::signal<void(CheckResult)> m_checkFinished;

private:
    sigc::signal<void(bool)> m_canCheckChanged;
    sigc::signal<void(bool)> m_automaticChanged;
};

}
