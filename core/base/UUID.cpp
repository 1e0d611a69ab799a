/*
 * Creates, reads and writes UUID values through their 16 raw bytes. random() fills the bytes from
 * libuuid. parse() packs 32 hexadecimal digits into them, two per byte, and requires hyphens at
 * fixed offsets. string() writes the bytes back as upper-case hex, with hyphens before bytes 4, 6,
 * 8 and 10.
 */
#include "core/base/UUID.h"

#include <uuid/uuid.h>

#include <cstring>

namespace lumora {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(std::size_t i)
{
    // These are the text offsets of the hyphens in the 8-4-4-4-12 form.
    return i == 8 || i == 13 || i == 18 || i == 23;
}

}

UUID UUID::random()
{
    uuid_t raw;
    uuid_generate_random(raw);
    Bytes bytes;
    static_assert(sizeof raw == sizeof bytes);
    std::memcpy(bytes.data(), raw, bytes.size());
    return UUID(bytes);
}

std::optional<UUID> UUID::parse(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    // The bytes start at zero so that each digit can be ORed into its half of a byte.
    Bytes bytes {};
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-')
                return std::nullopt;
            continue;
        }
        int value = hexValue(text[i]);
        if (value < 0)
            return std::nullopt;
        // Even nibbles fill the high half of a byte and odd nibbles the low half: "A" followed by
        // "3" gives the byte 0xA3.
        bytes[nibble / 2] |= static_cast<std::uint8_t>(nibble % 2 ? value : value << 4);
        ++nibble;
    }
    return UUID(bytes);
}

std::string UUID::string() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        // Byte indexes 4, 6, 8 and 10 fall at text offsets 8, 13, 18 and 23, so parse accepts what
        // string writes.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[m_bytes[i] >> 4];
        text += digits[m_bytes[i] & 0xF];
    }
    return text;
}

}
