#pragma once

// PropertyList: one value of an XML property list, the format of a simulator device type's
// description (Contents/Resources/capabilities.plist) and of Xcode's test-run files.
//
// A value is a dictionary (keys in the order they were written), an array, a string, an integer,
// a real, a boolean, a date or data. Dates and data keep the text they were written with, so a
// file read and written again carries them unchanged; nothing here needs their meaning. Reading
// uses GLib's GMarkup parser, which passes the XML declaration and the DOCTYPE through.
//
// Binary property lists ("bplist00", the form many device-type descriptions ship in) are read
// too, into the same values an XML twin gives: dates as their XML text in whole seconds, data as
// Base64, a keyed archiver's UID as {"CF$UID": number}. Kinds XML cannot hold (sets, null) are
// refused. Writing is XML only.

#include "core/base/Expected.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora {

struct PropertyListError {
    std::string message;

    bool operator==(const PropertyListError&) const = default;
};

class PropertyList {
public:
    enum class Kind : std::uint8_t { Dictionary, Array, String, Integer, Real, Boolean, Date, Data };

    using Dictionary = std::vector<std::pair<std::string, PropertyList>>;
    using Array = std::vector<PropertyList>;

    // Nesting deeper than this is refused when reading, so a hostile file cannot exhaust the stack.
    static constexpr std::size_t maxDepth = 256;

    PropertyList() = default; // an empty string
    static PropertyList dictionary(Dictionary members = {});
    static PropertyList array(Array elements = {});
    static PropertyList string(std::string text);
    static PropertyList integer(std::int64_t value);
    static PropertyList real(double value);
    static PropertyList boolean(bool value);
    // The text of a <date> element, kept as written ("2026-03-01T08:15:30Z").
    static PropertyList date(std::string text);
    // The text of a <data> element (Base64), kept as written.
    static PropertyList data(std::string text);

    Kind kind() const { return m_kind; }
    bool isDictionary() const { return m_kind == Kind::Dictionary; }
    bool isArray() const { return m_kind == Kind::Array; }
    bool isString() const { return m_kind == Kind::String; }
    // An integer or a real.
    bool isNumber() const { return m_kind == Kind::Integer || m_kind == Kind::Real; }

    // Members of a dictionary, elements of an array; empty for other kinds.
    const Dictionary& members() const;
    const Array& elements() const;
    // The member under `key`, or nullptr when this is not a dictionary or has no such key.
    const PropertyList* find(std::string_view key) const;
    // The text of a string, date or data value; empty for other kinds.
    const std::string& text() const { return m_text; }
    // An integer or a real as a double; 0 for other kinds.
    double number() const;
    std::int64_t integerValue() const { return m_integer; }
    bool booleanValue() const { return m_boolean; }

    // A copy of this dictionary with `key` set to `value`: replaced where it stands, else added at
    // the end.
    PropertyList with(std::string_view key, PropertyList value) const;

    // Reads a property list: binary when it begins with "bplist", else XML (a <plist> root holding
    // one value).
    static Expected<PropertyList, PropertyListError> parse(std::string_view bytes);
    // Reads a binary property list of version 00.
    static Expected<PropertyList, PropertyListError> parseBinary(std::string_view bytes);

    // The value as an XML property list with the XML declaration, Apple's DOCTYPE and a <plist>
    // root, indented with tabs.
    std::string xml() const;

    bool operator==(const PropertyList&) const;

private:
    Kind m_kind = Kind::String;
    bool m_boolean = false;
    std::int64_t m_integer = 0;
    double m_real = 0;
    std::string m_text;
    // The members or elements of a dictionary or an array.
    std::shared_ptr<const Dictionary> m_members;
    std::shared_ptr<const Array> m_elements;
};

}
