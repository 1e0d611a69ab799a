#pragma once

// The application's own notifications, posted by name and heard by every observer in the
// process: `Lumora.runQC` and `Lumora.saveAsProject` (from the toolbar and the menu),
// `Lumora.focusLocation` (every board window's address field takes the focus), and the QA
// evidence run's `Lumora.QA.readout` and `Lumora.QA.quirks`. A post may carry the session it is
// for: the toolbar posts with its own window's session, the menu with the focused window's (else
// the library's active one), so that the answer acts on the board that was meant. Delivery is
// synchronous, in the order observers connected. One bus per process; observers hold the
// connection and drop it with their window. Main thread only.

#include <sigc++/sigc++.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace lumora {

class BoardSession;

class NotificationBus {
public:
    static constexpr std::string_view runQC = "Lumora.runQC";
    static constexpr std::string_view saveAsProject = "Lumora.saveAsProject";
    static constexpr std::string_view focusLocation = "Lumora.focusLocation";
    static constexpr std::string_view qaReadout = "Lumora.QA.readout";
    static constexpr std::string_view qaQuirks = "Lumora.QA.quirks";

    using Slot = sigc::slot<void(const std::shared_ptr<BoardSession>&)>;

    static NotificationBus& shared()
    {
        static NotificationBus bus;
        return bus;
    }

    sigc::connection observe(std::string_view name, Slot slot) { return signal(name).connect(std::move(slot)); }
    void post(std::string_view name, const std::shared_ptr<BoardSession>& session = nullptr) { signal(name).emit(session); }

private:
    sigc::signal<void(const std::shared_ptr<BoardSession>&)>& signal(std::string_view name)
    {
        auto found = m_signals.find(name);
        if (found == m_signals.end())
            found = m_signals.emplace(std::string(name), sigc::signal<void(const std::shared_ptr<BoardSession>&)> {}).first;
        return found->second;
    }

    std::map<std::string, sigc::signal<void(const std::shared_ptr<BoardSession>&)>, std::less<>> m_signals;
};

}
