#pragma once

// UUID: the identity of panes and boards. Written in the standard 36-character hyphenated form
// with upper-case hexadecimal; read in either case.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

class UUID {
public:
    // A fresh random (version 4) UUID.
    static UUID random();
    // Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in either case; nullopt for anything else.
    static std::optional<UUID> parse(std::string_view text);

    // The upper-case hyphenated form.
    std::string string() const;
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

    bool operator==(const UUID&) const = default;
    auto operator<=>(const UUID&) const = default;

private:
    UUID() = default;
    std::array<std::uint8_t, 16> m_bytes {};
};

}
