#pragma once

// JSON: the one dynamically typed value of the system.
//
// Catalogue documents, resolved panes, chrome specifications and the output of outside programs
// are all held as JSON and read through accessors that never fail: a missing member, or a value
// of another kind, reads as null, empty text, 0, false, or an empty list or map. Callers chain
// lookups (`device["screen"]["w"].number()`) and take those neutral values as their defaults.
//
// Values are immutable. Copies share their nodes (a copy costs one reference count), so a
// catalogue copied into many panes holds one document. Strings are kept in Unicode Normalization
// Form C, so canonically equivalent texts compare and hash alike and byte comparison suffices.
// Object members are kept sorted by key (byte order of the UTF-8 text, i.e. code point order).

#include "core/base/Expected.h"

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora {

struct JSONError {
    std::size_t offset = 0; // byte offset into the decoded text where the problem was found
    std::string message;

    std::string describe() const; // "<message> at byte <offset>"
    bool operator==(const JSONError&) const = default;
};

struct JSONEncodeOptions {
    bool pretty = false;       // two-space indent, one member or element per line
    bool escapeSlashes = true; // write "/" as "\/"
};

// Feeds bytes into a 64-bit hash; JSON::hash feeds it in a fixed, kind-dependent way.
class JSONHasher {
public:
    void feed(const void* bytes, std::size_t count);
    void feedByte(std::uint8_t byte) { feed(&byte, 1); }
    void feedWord(std::uint64_t word) { feed(&word, sizeof word); }
    std::uint64_t finish() const;

private:
    std::uint64_t m_state = 0xcbf29ce484222325ull;
};

class JSON {
public:
    // Declared in the order the model gives: object, array, string, number, bool, null.
    enum class Kind : std::uint8_t { Object, Array, String, Number, Bool, Null };

    class Members;
    using Array = std::vector<JSON>;
    // Input form of an object for construction: members in any order; a repeated key keeps its
    // last value.
    using Object = std::vector<std::pair<std::string, JSON>>;

    using EncodeOptions = JSONEncodeOptions;

    // Nesting deeper than this is a decode error, so hostile input cannot exhaust the stack.
    static constexpr std::size_t maxDepth = 512;

    JSON() noexcept = default; // null
    JSON(std::nullptr_t) noexcept { }
    JSON(bool flag) noexcept
        : m_kind(Kind::Bool)
        , m_bool(flag)
    {
    }
    JSON(double number) noexcept
        : m_kind(Kind::Number)
        , m_number(number)
    {
    }
    template<std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    JSON(T number) noexcept
        : JSON(static_cast<double>(number))
    {
    }
    JSON(std::string text);
    JSON(std::string_view text)
        : JSON(std::string(text))
    {
    }
    JSON(const char* text)
        : JSON(std::string(text))
    {
    }
    JSON(Array elements);
    JSON(Object members);
    JSON(Members members);
    JSON(std::initializer_list<std::pair<std::string, JSON>> members)
        : JSON(Object(members))
    {
    }

    static JSON array(std::initializer_list<JSON> elements) { return JSON(Array(elements)); }
    static JSON emptyObject() { return JSON(Object {}); }
    static const JSON& null();

    Kind kind() const { return m_kind; }
    bool isObject() const { return m_kind == Kind::Object; }
    bool isArray() const { return m_kind == Kind::Array; }
    bool isString() const { return m_kind == Kind::String; }
    bool isNumber() const { return m_kind == Kind::Number; }
    bool isBool() const { return m_kind == Kind::Bool; }
    bool isNull() const { return m_kind == Kind::Null; }

    // True for every kind but null; a member whose value is null reads like a missing one.
    bool exists() const { return m_kind != Kind::Null; }

    // The member under `key`, or null when this is not an object or has no such member.
    const JSON& operator[](std::string_view key) const;
    const JSON& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    const JSON& operator[](const std::string& key) const { return (*this)[std::string_view(key)]; }
    // The element at `index`, or null when this is not an array or the index is out of range.
    template<std::integral T>
        requires(!std::same_as<T, bool>)
    const JSON& operator[](T index) const
    {
        if constexpr (std::is_signed_v<T>) {
            if (index < 0)
                return null();
        }
        return element(static_cast<std::uint64_t>(index));
    }

    const Array& array() const;     // the elements, or an empty list
    const Members& object() const;  // the members, or an empty map
    const std::string& string() const; // the text, or empty text
    double number() const { return m_kind == Kind::Number ? m_number : 0.0; } // the number, or 0
    bool boolean() const { return m_kind == Kind::Bool && m_bool; }           // the flag, or false

    // Deep merge of `overlay` onto this value; always an object. Objects with members merge
    // recursively; anything else in the overlay (null, an empty object, a list, a scalar)
    // replaces what this value had under that key.
    JSON merged(const JSON& overlay) const;
    // A copy of this object with one member set (this value's members, or none when it is not an
    // object). Unchanged members are shared, not copied.
    JSON with(std::string_view key, JSON value) const;
    // A copy of this object without the member `key`.
    JSON without(std::string_view key) const;

    bool operator==(const JSON& other) const;

    void hash(JSONHasher& hasher) const;
    std::size_t hashValue() const;

    // Strict JSON (RFC 8259): one value, optionally surrounded by white space. Invalid UTF-8,
    // lone surrogate escapes, numbers beyond the range of a double and nesting deeper than
    // maxDepth are errors. A repeated key keeps its last value.
    static Expected<JSON, JSONError> decode(std::string_view text);

    // Keys are always written in sorted order. A number is written as the shortest text that
    // reads back to the same double (integral values without a fraction). NaN and infinities,
    // which JSON cannot express, are written as null.
    std::string encode(EncodeOptions options = {}) const;
    std::string encodePretty() const { return encode({ .pretty = true }); }
    void encodeInto(std::string& out, EncodeOptions options = {}) const;

private:
    friend class JSONDecoder;
    struct FromNormalized { };
    JSON(FromNormalized, std::string text);
    const JSON& element(std::uint64_t index) const;

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    double m_number = 0.0;
    // The string, Array or Members for the kinds that have one; shared between copies.
    std::shared_ptr<const void> m_payload;
};

// The members of an object, sorted by key, keys unique.
class JSON::Members {
public:
    using Entry = std::pair<std::string, JSON>;
    using const_iterator = std::vector<Entry>::const_iterator;

    Members() = default;

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    // The member under `key`, or nullptr.
    const JSON* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The member under `key`, or null.
    const JSON& operator[](std::string_view key) const;
    std::vector<std::string> keys() const;

    bool operator==(const Members&) const = default;

private:
    friend class JSON;
    friend class JSONDecoder;
    // Sorts by key and drops all but the last of repeated keys; stable for equal keys.
    void normalize();

    std::vector<Entry> m_entries;
};

// Normalises text to NFC (the form JSON keeps its strings in); invalid UTF-8 becomes U+FFFD.
std::string normalizedText(std::string_view text);
// True when `text` is well-formed UTF-8.
bool isValidUTF8(std::string_view text);

}

template<>
struct std::hash<lumora::JSON> {
    std::size_t operator()(const lumora::JSON& value) const { return value.hashValue(); }
};
