#pragma once

// The application's own notifications, posted by name with no sender and heard by every open
// board window: `Lumora.runQC` and `Lumora.saveAsProject` (from the toolbar and the menu, for the
// library's active session) and `Lumora.focusLocation` (the address field takes the focus). One
// bus per process; observers hold the connection and drop it with themselves. Main thread only.

#include <sigc++/sigc++.h>

#include <map>
#include <string>
#include <string_view>

namespace lumora {

class NotificationBus {
public:
    static constexpr std::string_view runQC = "Lumora.runQC";
    static constexpr std::string_view saveAsProject = "Lumora.saveAsProject";
    static constexpr std::string_view focusLocation = "Lumora.focusLocation";

    static NotificationBus& shared()
    {
        static NotificationBus bus;
        return bus;
    }

    sigc::connection observe(std::string_view name, sigc::slot<void()> slot)
    {
        return signal(name).connect(std::move(slot));
    }
    void post(std::string_view name) { signal(name).emit(); }

private:
    sigc::signal<void()>& signal(std::string_view name)
    {
        auto found = m_signals.find(name);
        if (found == m_signals.end())
            found = m_signals.emplace(std::string(name), sigc::signal<void()> {}).first;
        return found->second;
    }

    std::map<std::string, sigc::signal<void()>, std::less<>> m_signals;
};

}
