/*
 * Carries either a result or an error, without exceptions. Unexpected wraps an error so that a
 * constructor can tell it from a value; its deduction guide lets callers write Unexpected(error)
 * without naming the type. Expected<T, E> keeps the value at variant index 0 and the error at
 * index 1. The void specialization keeps a failure flag beside a default-made error. The accessors
 * assert the right state before reading.
 */
#pragma once

// A value or an error, in the shape of C++23's std::expected (which GCC 12 lacks).
// Fallible operations of the core return one of these instead of throwing.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace lumora {

template<typename E>
class Unexpected {
public:
    explicit Unexpected(E error)
        : m_error(std::move(error))
    {
    }
    E& error() & { return m_error; }
    E&& error() && { return std::move(m_error); }

private:
    E m_error;
};

template<typename E>
Unexpected(E) -> Unexpected<E>;

template<typename T, typename E>
class Expected {
public:
    Expected(T value)
        : m_storage(std::in_place_index<0>, std::move(value))
    {
    }
    template<typename G>
    Expected(Unexpected<G> error)
        : m_storage(std::in_place_index<1>, E(std::move(error).error()))
    {
    }

    bool has_value() const { return m_storage.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() &
    {
        assert(has_value());
        return std::get<0>(m_storage);
    }
    const T& value() const&
    {
        assert(has_value());
        return std::get<0>(m_storage);
    }
    T&& value() &&
    {
        assert(has_value());
        // An rvalue Expected hands its value out by move, so a large value such as a string is
        // taken without a copy.
        return std::get<0>(std::move(m_storage));
    }
    const E& error() const&
    {
        assert(!has_value());
        return std::get<1>(m_storage);
    }
    E&& error() &&
    {
        assert(!has_value());
        return std::get<1>(std::move(m_storage));
    }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template<typename U>
    T value_or(U&& fallback) const&
    {
        // Copies the value when there is one; otherwise the fallback is converted to T and the
        // error is not touched.
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> m_storage;
};

// For operations that return nothing but may fail.
template<typename E>
class Expected<void, E> {
public:
    Expected() = default;
    template<typename G>
    Expected(Unexpected<G> error)
        : m_error(E(std::move(error).error()))
        , m_failed(true)
    {
    }
    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    const E& error() const&
    {
        assert(m_failed);
        return m_error;
    }

private:
    E m_error {};
    bool m_failed = false;
};

}
