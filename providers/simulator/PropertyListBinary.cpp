// Binary property lists ("bplist00"), the form device-type descriptions often ship in. Every
// offset, count and reference is checked against the file before it is used: the file comes from
// a folder outside the program, and a damaged one must be refused, never read past its end.
//
// Layout: the 8-byte header, the objects, a table with the offset of each object, and a 32-byte
// trailer naming the size of the table's offsets, the size of object references, the number of
// objects, the top object and where the table starts. Objects refer to each other by index, so a
// damaged file can form a cycle (refused) or share one object many times (read once: containers
// share their members, so a shared object costs no copy).

#include "providers/simulator/PropertyList.h"

#include <glib.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

namespace lumora {

namespace {

constexpr std::string_view binaryHeader = "bplist00";
constexpr std::size_t trailerSize = 32;
// Seconds from 1970-01-01 to 2001-01-01, where binary dates count from.
constexpr double referenceDateOffset = 978307200;

class BinaryReader {
public:
    explicit BinaryReader(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    Expected<PropertyList, PropertyListError> read()
    {
        if (m_bytes.size() < binaryHeader.size() + trailerSize || !m_bytes.starts_with(binaryHeader))
            return failure("the file is too short");
        std::size_t trailer = m_bytes.size() - trailerSize;
        m_offsetSize = byte(trailer + 6);
        m_referenceSize = byte(trailer + 7);
        std::uint64_t objects = unsignedAt(trailer + 8, 8);
        std::uint64_t top = unsignedAt(trailer + 16, 8);
        std::uint64_t table = unsignedAt(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8)
            return failure("the trailer's sizes are wrong");
        if (objects == 0 || top >= objects || table < binaryHeader.size() || table > trailer
            || objects > (trailer - table) / m_offsetSize)
            return failure("the trailer does not fit the file");
        m_objectCount = static_cast<std::size_t>(objects);
        m_tableStart = static_cast<std::size_t>(table);
        m_cache.assign(m_objectCount, std::nullopt);
        m_reading.assign(m_objectCount, false);
        auto value = object(static_cast<std::size_t>(top), 0);
        if (!value)
            return Unexpected(value.error());
        return std::move(*value);
    }

private:
    static Unexpected<PropertyListError> failure(const std::string& why)
    {
        return Unexpected(PropertyListError { "Not a property list: " + why });
    }

    unsigned byte(std::size_t at) const { return static_cast<unsigned char>(m_bytes[at]); }

    // A big-endian unsigned number of `size` bytes at `at` (the caller checked the range).
    std::uint64_t unsignedAt(std::size_t at, std::size_t size) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value = (value << 8) | byte(at + i);
        return value;
    }

    // Whether `size` bytes from `at` lie inside the objects (before the offset table).
    bool fits(std::size_t at, std::size_t size) const { return at <= m_tableStart && size <= m_tableStart - at; }

    // The count of a container, string or data object whose marker is at `at`: the marker's low
    // nibble, or the integer object after it when that is 0xF. Moves `at` past marker and count.
    Expected<std::size_t, PropertyListError> count(std::size_t& at) const
    {
        unsigned low = byte(at) & 0x0F;
        ++at;
        if (low != 0x0F)
            return static_cast<std::size_t>(low);
        if (!fits(at, 1) || (byte(at) & 0xF0) != 0x10)
            return failure("a count is not an integer");
        std::size_t size = std::size_t(1) << (byte(at) & 0x0F);
        ++at;
        if (size > 8 || !fits(at, size))
            return failure("a count does not fit the file");
        std::uint64_t value = unsignedAt(at, size);
        at += size;
        if (value > m_tableStart)
            return failure("a count does not fit the file");
        return static_cast<std::size_t>(value);
    }

    Expected<std::size_t, PropertyListError> reference(std::size_t at) const
    {
        std::uint64_t index = unsignedAt(at, m_referenceSize);
        if (index >= m_objectCount)
            return failure("a reference points past the objects");
        return static_cast<std::size_t>(index);
    }

    Expected<PropertyList, PropertyListError> object(std::size_t index, std::size_t depth)
    {
        if (m_cache[index])
            return *m_cache[index];
        if (m_reading[index])
            return failure("an object contains itself");
        if (depth >= PropertyList::maxDepth)
            return failure("the property list is nested too deeply");
        std::uint64_t offset = unsignedAt(m_tableStart + index * m_offsetSize, m_offsetSize);
        if (offset < binaryHeader.size() || offset >= m_tableStart)
            return failure("an object's offset is outside the file");
        m_reading[index] = true;
        auto value = parse(static_cast<std::size_t>(offset), depth);
        m_reading[index] = false;
        if (value)
            m_cache[index] = *value;
        return value;
    }

    Expected<PropertyList, PropertyListError> parse(std::size_t at, std::size_t depth)
    {
        unsigned marker = byte(at);
        unsigned high = marker >> 4, low = marker & 0x0F;
        switch (high) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09)
                return PropertyList::boolean(marker == 0x09);
            return failure("an object of a kind XML cannot hold");
        case 0x1: {
            // 1, 2 and 4 bytes are unsigned, 8 bytes signed; 16 bytes hold values past 64 bits.
            std::size_t size = std::size_t(1) << low;
            if (size > 16 || !fits(at + 1, size))
                return failure("an integer does not fit the file");
            if (size == 16) {
                if (unsignedAt(at + 1, 8) != 0 || unsignedAt(at + 9, 8) > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                    return failure("an integer is too large");
                return PropertyList::integer(static_cast<std::int64_t>(unsignedAt(at + 9, 8)));
            }
            std::uint64_t value = unsignedAt(at + 1, size);
            return PropertyList::integer(static_cast<std::int64_t>(value));
        }
        case 0x2: {
            if (low != 2 && low != 3)
                return failure("a real has an odd size");
            std::size_t size = std::size_t(1) << low;
            if (!fits(at + 1, size))
                return failure("a real does not fit the file");
            return PropertyList::real(realAt(at + 1, size));
        }
        case 0x3: {
            if (marker != 0x33 || !fits(at + 1, 8))
                return failure("a date does not fit the file");
            auto text = dateText(realAt(at + 1, 8));
            if (!text)
                return failure("a date is out of range");
            return PropertyList::date(std::move(*text));
        }
        case 0x4: {
            auto size = count(at);
            if (!size)
                return Unexpected(size.error());
            if (!fits(at, *size))
                return failure("data does not fit the file");
            gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(m_bytes.data() + at), *size);
            std::string text(encoded);
            g_free(encoded);
            return PropertyList::data(std::move(text));
        }
        case 0x5: {
            auto size = count(at);
            if (!size)
                return Unexpected(size.error());
            if (!fits(at, *size))
                return failure("a string does not fit the file");
            // ASCII by the format's rule; a byte above 0x7F is read as Latin-1 rather than
            // trusted to be UTF-8.
            icu::UnicodeString text;
            for (std::size_t i = 0; i < *size; ++i)
                text.append(static_cast<char16_t>(byte(at + i)));
            return PropertyList::string(utf8(text));
        }
        case 0x6: {
            auto units = count(at);
            if (!units)
                return Unexpected(units.error());
            if (*units > m_tableStart / 2 || !fits(at, *units * 2))
                return failure("a string does not fit the file");
            icu::UnicodeString text;
            for (std::size_t i = 0; i < *units; ++i)
                text.append(static_cast<char16_t>(unsignedAt(at + 2 * i, 2)));
            // A lone surrogate cannot be written as UTF-8; ICU writes U+FFFD in its place.
            return PropertyList::string(utf8(text));
        }
        case 0x8: {
            // A keyed archiver's UID, as XML writes it: a dictionary {"CF$UID": number}.
            std::size_t size = std::size_t(low) + 1;
            if (!fits(at + 1, size) || size > 8)
                return failure("a UID does not fit the file");
            auto number = static_cast<std::int64_t>(unsignedAt(at + 1, size) & std::uint64_t(std::numeric_limits<std::int64_t>::max()));
            return PropertyList::dictionary({ { "CF$UID", PropertyList::integer(number) } });
        }
        case 0xA: {
            auto size = count(at);
            if (!size)
                return Unexpected(size.error());
            if (*size > m_tableStart / m_referenceSize || !fits(at, *size * m_referenceSize))
                return failure("an array does not fit the file");
            PropertyList::Array elements;
            elements.reserve(*size);
            for (std::size_t i = 0; i < *size; ++i) {
                auto index = reference(at + i * m_referenceSize);
                if (!index)
                    return Unexpected(index.error());
                auto element = object(*index, depth + 1);
                if (!element)
                    return element;
                elements.push_back(std::move(*element));
            }
            return PropertyList::array(std::move(elements));
        }
        case 0xD: {
            auto size = count(at);
            if (!size)
                return Unexpected(size.error());
            if (*size > m_tableStart / (2 * m_referenceSize) || !fits(at, *size * 2 * m_referenceSize))
                return failure("a dictionary does not fit the file");
            PropertyList::Dictionary members;
            members.reserve(*size);
            for (std::size_t i = 0; i < *size; ++i) {
                auto keyIndex = reference(at + i * m_referenceSize);
                auto valueIndex = reference(at + (*size + i) * m_referenceSize);
                if (!keyIndex)
                    return Unexpected(keyIndex.error());
                if (!valueIndex)
                    return Unexpected(valueIndex.error());
                auto key = object(*keyIndex, depth + 1);
                if (!key)
                    return key;
                if (!key->isString())
                    return failure("a dictionary's key is not a string");
                auto value = object(*valueIndex, depth + 1);
                if (!value)
                    return value;
                // As in XML, a repeated key takes the later value in the place of the first.
                bool replaced = false;
                for (auto& member : members) {
                    if (member.first == key->text()) {
                        member.second = std::move(*value);
                        replaced = true;
                        break;
                    }
                }
                if (!replaced)
                    members.emplace_back(key->text(), std::move(*value));
            }
            return PropertyList::dictionary(std::move(members));
        }
        default:
            return failure("an object of a kind XML cannot hold");
        }
    }

    double realAt(std::size_t at, std::size_t size) const
    {
        std::uint64_t bits = unsignedAt(at, size);
        if (size == 4) {
            float value;
            auto narrow = static_cast<std::uint32_t>(bits);
            std::memcpy(&value, &narrow, sizeof value);
            return value;
        }
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A binary date as an XML <date> writes it: whole seconds in UTC, "2026-03-01T08:15:30Z".
    static std::optional<std::string> dateText(double sinceReference)
    {
        double seconds = std::floor(sinceReference + referenceDateOffset);
        // Years 1 to 9999, the range the text form can hold.
        if (!(seconds >= -62135596800.0 && seconds <= 253402300799.0))
            return std::nullopt;
        auto time = static_cast<std::time_t>(seconds);
        std::tm parts {};
        if (!::gmtime_r(&time, &parts))
            return std::nullopt;
        char text[32];
        int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
            parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text)
            return std::nullopt;
        return std::string(text, static_cast<std::size_t>(length));
    }

    static std::string utf8(const icu::UnicodeString& text)
    {
        std::string bytes;
        text.toUTF8String(bytes);
        return bytes;
    }

    std::string_view m_bytes;
    std::size_t m_offsetSize = 0;
    std::size_t m_referenceSize = 0;
    std::size_t m_objectCount = 0;
    std::size_t m_tableStart = 0;
    std::vector<std::optional<PropertyList>> m_cache;
    std::vector<bool> m_reading;
};

}

Expected<PropertyList, PropertyListError> PropertyList::parseBinary(std::string_view bytes)
{
    return BinaryReader(bytes).read();
}

}
