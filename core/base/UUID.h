#pragma once

// A 128-bit universally unique identifier: pane ids, board ids and registration generations.
// Written in the standard 36-character hyphenated form, upper case; read in either case.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    UUID() = default; // the nil UUID, all zero
    explicit UUID(const Bytes& bytes)
        : m_bytes(bytes)
    {
    }

    // A fresh random (version 4) UUID.
    static UUID random();
    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" with hexadecimal digits of either case; nothing else
    // (no braces, no surrounding blanks, no missing hyphens).
    static std::optional<UUID> parse(std::string_view text);

    // The hyphenated form in upper case.
    std::string string() const;

    const Bytes& bytes() const { return m_bytes; }
    bool isNil() const { return m_bytes == Bytes {}; }

    auto operator<=>(const UUID&) const = default;
    bool operator==(const UUID&) const = default;

private:
    Bytes m_bytes {};
};

}

template<>
struct std::hash<lumora::UUID> {
    std::size_t operator()(const lumora::UUID& id) const noexcept
    {
        std::size_t h = 0xcbf29ce484222325ull;
        for (auto byte : id.bytes())
            h = (h ^ byte) * 0x100000001b3ull;
        return h;
    }
};
