#pragma once

// A published property of an observable object of the application (the workspace, the QC engine
// manager, capture): a value with a change signal.
// Each assignment of a value that differs from the current one stores it and then emits the
// signal with the new value; assigning an equal value emits nothing, so that a view writing a
// property back while it answers the signal does not loop. Main thread only.

#include <sigc++/sigc++.h>

#include <utility>

namespace lumora {

template<typename T>
class Published {
public:
    explicit Published(T initial = T {})
        : m_value(std::move(initial))
    {
    }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return m_value; }
    // Stores `value` and announces it; true when it differed.
    bool set(const T& value)
    {
        if (m_value == value)
            return false;
        m_value = value;
        m_changed.emit(m_value);
        return true;
    }
    sigc::signal<void(const T&)>& changed() { return m_changed; }

private:
    T m_value;
    sigc::signal<void(const T&)> m_changed;
};

}
