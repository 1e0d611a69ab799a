#pragma once

// A list of callbacks that one object calls when something happens to it. Main thread only.
// A callback may connect or disconnect others while it runs: emission works on a copy.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace lumora {

template<typename... Arguments>
class Signal {
public:
    using Slot = std::function<void(Arguments...)>;

    // An identifier for `disconnect`; never 0.
    std::size_t connect(Slot slot)
    {
        m_slots.emplace_back(++m_lastID, std::move(slot));
        return m_lastID;
    }
    void disconnect(std::size_t id)
    {
        std::erase_if(m_slots, [id](const auto& entry) { return entry.first == id; });
    }
    bool empty() const { return m_slots.empty(); }

    void emit(Arguments... arguments) const
    {
        auto slots = m_slots;
        for (const auto& [id, slot] : slots)
            slot(arguments...);
    }

private:
    std::vector<std::pair<std::size_t, Slot>> m_slots;
    std::size_t m_lastID = 0;
};

}
