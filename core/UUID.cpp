#include "core/UUID.h"

#include <uuid/uuid.h>

#include <cstring>

namespace lumora {

UUID UUID::random()
{
    UUID id;
    uuid_t raw;
    uuid_generate_random(raw);
    std::memcpy(id.m_bytes.data(), raw, id.m_bytes.size());
    return id;
}

std::optional<UUID> UUID::parse(std::string_view text)
{
    // libuuid wants a NUL-terminated string; check the shape ourselves first so that nothing
    // but the exact hyphenated form of hexadecimal digits gets through.
    if (text.size() != 36)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool hyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (hyphenPosition ? c != '-' : !hex)
            return std::nullopt;
    }
    char buffer[37];
    std::memcpy(buffer, text.data(), 36);
    buffer[36] = '\0';
    uuid_t raw;
    if (uuid_parse(buffer, raw) != 0)
        return std::nullopt;
    UUID id;
    std::memcpy(id.m_bytes.data(), raw, id.m_bytes.size());
    return id;
}

std::string UUID::string() const
{
    uuid_t raw;
    std::memcpy(raw, m_bytes.data(), m_bytes.size());
    char buffer[37];
    uuid_unparse_upper(raw, buffer);
    return std::string(buffer, 36);
}

}
