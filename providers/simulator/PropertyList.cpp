/*
 * Reads and writes XML property lists, and hands input that begins with the binary prefix to
 * `parseBinary`. GLib's GMarkup parser drives three callbacks over a `Reader`'s stack of `Frame`s.
 * `startElement` checks that each element may stand inside its parent and pushes a frame,
 * `readText` gathers the text of the elements whose text is their value, and `endElement` pops the
 * frame, builds its value and gives it to the parent: the root's single value, the next array
 * element, or the dictionary member under the pending key. Writing walks a value recursively and
 * indents with tabs. Dictionaries and arrays sit behind shared pointers to const, so copying a
 * value shares its containers.
 */
#include "providers/simulator/PropertyList.h"

#include <glib.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace lumora {

namespace {

// Only the prefix is checked here; which version follows is left to `parseBinary`.
constexpr std::string_view binaryMagic = "bplist";

// The four XML white-space characters; only these count as blank between elements.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The nine elements that may stand as a value; <plist> and <key> may not.
bool isValueElement(std::string_view name)
{
    for (std::string_view value : { "dict", "array", "string", "integer", "real", "true", "false", "date", "data" }) {
        if (name == value)
            return true;
    }
    return false;
}

// Elements whose text is their value; the others may only hold white space between elements.
bool holdsText(std::string_view name)
{
    for (std::string_view value : { "key", "string", "integer", "real", "date", "data" }) {
        if (name == value)
            return true;
    }
    return false;
}

// Accepts an optional sign and an optional "0x" or "0X" prefix. The magnitude is read unsigned so
// that the most negative 64-bit value can be reached.
std::optional<std::int64_t> parseInteger(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // `size() > 2` strips the prefix only when digits follow it, so "0x" alone is read as decimal
    // and fails at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // For example, "-9223372036854775808" has a magnitude of largest + 1. Negating that as a
        // signed value would overflow, so the minimum is returned directly.
        if (magnitude > largest + 1)
            return std::nullopt;
        return magnitude == largest + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > largest)
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

// The names nan and inf or infinity, with an optional sign, are matched without regard to case.
// The same names are written by `realText`.
std::optional<double> parseReal(std::string_view text)
{
    text = trimmed(text);
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(g_ascii_tolower(c));
    if (lower == "nan")
        return std::numeric_limits<double>::quiet_NaN();
    for (std::string_view infinity : { "inf", "infinity", "+inf", "+infinity" }) {
        if (lower == infinity)
            return std::numeric_limits<double>::infinity();
    }
    if (lower == "-inf" || lower == "-infinity")
        return -std::numeric_limits<double>::infinity();
    // `std::from_chars` does not accept a leading '+', so it is dropped here; a lone "+" then
    // leaves empty text and fails below.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// One open element while reading.
struct Frame {
    // The element's name, which decides how the frame is closed.
    std::string element;
    // Appended across every text callback, because GMarkup may hand one element's text over in
    // several pieces.
    std::string text;
    PropertyList::Dictionary members;
    PropertyList::Array elements;
    std::optional<std::string> pendingKey; // a <dict>'s key still waiting for its value
    // Set once; a second value under <plist> is refused in `startElement`.
    std::optional<PropertyList> value;     // the <plist> root's one value
};

// `result` is set only when </plist> closes, so a document that never closes its root has no
// result.
struct Reader {
    std::vector<Frame> stack;
    std::optional<PropertyList> result;
};

// Setting the error makes GMarkup stop parsing, and `parse` reports this message.
void fail(GError** error, std::string message)
{
    g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, message.c_str());
}

void startElement(GMarkupParseContext*, const gchar* name, const gchar**, const gchar**, gpointer data, GError** error)
{
    auto& reader = *static_cast<Reader*>(data);
    std::string_view element = name;
    // The depth counts the <plist> frame too, so at most 256 elements are open at once.
    if (reader.stack.size() >= PropertyList::maxDepth)
        return fail(error, "the property list is nested too deeply");
    if (reader.stack.empty()) {
        if (element != "plist")
            return fail(error, "the root element is <" + std::string(element) + ">, not <plist>");
    } else {
        Frame& parent = reader.stack.back();
        if (parent.element == "plist") {
            // `parent.value` being set means the root already holds its one value.
            if (!isValueElement(element) || parent.value)
                return fail(error, "<plist> must hold exactly one value");
        } else if (parent.element == "dict") {
            // Keys and values must alternate in a dictionary: a second <key> before a value, or a
            // value with no key pending, is refused.
            if (element == "key") {
                if (parent.pendingKey)
                    return fail(error, "a <key> in a <dict> has no value");
            } else if (!isValueElement(element) || !parent.pendingKey) {
                return fail(error, "a value in a <dict> has no <key>");
            }
        } else if (parent.element == "array") {
            if (!isValueElement(element))
                return fail(error, "<" + std::string(element) + "> is not a value");
        } else {
            // The text-holding elements, such as <string>, may not contain child elements.
            return fail(error, "<" + std::string(element) + "> inside <" + parent.element + ">");
        }
    }
    reader.stack.push_back(Frame { std::string(element), {}, {}, {}, {}, {} });
}

void readText(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError** error)
{
    auto& reader = *static_cast<Reader*>(data);
    std::string_view bytes(text, length);
    // Text before or after the root element is ignored.
    if (reader.stack.empty())
        return;
    Frame& frame = reader.stack.back();
    if (holdsText(frame.element))
        frame.text.append(bytes);
    else if (!trimmed(bytes).empty())
        fail(error, "text inside <" + frame.element + ">");
}

void endElement(GMarkupParseContext*, const gchar*, gpointer data, GError** error)
{
    auto& reader = *static_cast<Reader*>(data);
    // The frame is moved out before popping, so its text and members survive the pop.
    Frame frame = std::move(reader.stack.back());
    reader.stack.pop_back();

    if (frame.element == "plist") {
        if (!frame.value)
            return fail(error, "<plist> holds no value");
        // The root closing empties the stack, which ends the document's values.
        reader.result = std::move(*frame.value);
        return;
    }
    if (frame.element == "key") {
        // `startElement` admits <key> only inside a <dict>, so the parent is that dictionary, and
        // the key's text is stored raw, untrimmed.
        reader.stack.back().pendingKey = std::move(frame.text);
        return;
    }

    PropertyList value;
    if (frame.element == "dict") {
        // A dictionary that ends with a key still waiting for its value is refused.
        if (frame.pendingKey)
            return fail(error, "a <key> in a <dict> has no value");
        value = PropertyList::dictionary(std::move(frame.members));
    } else if (frame.element == "array") {
        value = PropertyList::array(std::move(frame.elements));
    } else if (frame.element == "string") {
        // String text is kept exactly, white space included, while integers and reals are trimmed
        // by their parsers.
        value = PropertyList::string(std::move(frame.text));
    } else if (frame.element == "integer") {
        auto number = parseInteger(frame.text);
        if (!number)
            return fail(error, "<integer> holds \"" + frame.text + "\"");
        value = PropertyList::integer(*number);
    } else if (frame.element == "real") {
        auto number = parseReal(frame.text);
        if (!number)
            return fail(error, "<real> holds \"" + frame.text + "\"");
        value = PropertyList::real(*number);
    } else if (frame.element == "true" || frame.element == "false") {
        value = PropertyList::boolean(frame.element == "true");
    } else if (frame.element == "date") {
        value = PropertyList::date(std::move(frame.text));
    } else {
        // Only <data> remains, since `startElement` admitted nothing but value elements.
        value = PropertyList::data(std::move(frame.text));
    }

    // A value element always has a parent, because only <plist> opens at the bottom of the stack.
    Frame& parent = reader.stack.back();
    if (parent.element == "plist") {
        parent.value = std::move(value);
    } else if (parent.element == "array") {
        parent.elements.push_back(std::move(value));
    } else {
        // A repeated key takes the later value in the place of the first.
        std::string key = std::move(*parent.pendingKey);
        parent.pendingKey.reset();
        // For example, the keys a:1, b:2, a:3 give a:3, b:2 in that order.
        for (auto& member : parent.members) {
            if (member.first == key) {
                member.second = std::move(value);
                return;
            }
        }
        parent.members.emplace_back(std::move(key), std::move(value));
    }
}

std::string escaped(std::string_view text)
{
    // GMarkup escapes the characters that XML reserves, so keys and text read back unchanged.
    gchar* escapedText = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string result(escapedText);
    g_free(escapedText);
    return result;
}

// NaN and infinities get names that `parseReal` accepts. Other values use `std::to_chars`, whose
// shortest form reads back to the same double.
std::string realText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "+infinity" : "-infinity";
    char digits[64];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Each value line starts with `depth` tabs; members are written one level deeper, and each key
// gets one extra tab. For example, a root dictionary holding a:1 writes "<dict>", then
// "\t<key>a</key>" and "\t<integer>1</integer>", then "</dict>".
void write(std::string& out, const PropertyList& value, std::size_t depth)
{
    std::string indent(depth, '\t');
    out += indent;
    switch (value.kind()) {
    case PropertyList::Kind::Dictionary:
        // Empty containers are written as self-closing elements, which `parse` reads back as
        // empty.
        if (value.members().empty()) {
            out += "<dict/>\n";
            return;
        }
        out += "<dict>\n";
        for (const auto& [key, member] : value.members()) {
            out += indent + "\t<key>" + escaped(key) + "</key>\n";
            write(out, member, depth + 1);
        }
        out += indent + "</dict>\n";
        return;
    case PropertyList::Kind::Array:
        if (value.elements().empty()) {
            out += "<array/>\n";
            return;
        }
        out += "<array>\n";
        for (const auto& element : value.elements())
            write(out, element, depth + 1);
        out += indent + "</array>\n";
        return;
    case PropertyList::Kind::String:
        out += "<string>" + escaped(value.text()) + "</string>\n";
        return;
    case PropertyList::Kind::Integer: {
        // 24 characters is room for any 64-bit integer, which needs at most 20 including its sign.
        char digits[24];
        out += "<integer>";
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value.integerValue()).ptr);
        out += "</integer>\n";
        return;
    }
    case PropertyList::Kind::Real:
        out += "<real>" + realText(value.number()) + "</real>\n";
        return;
    case PropertyList::Kind::Boolean:
        out += value.booleanValue() ? "<true/>\n" : "<false/>\n";
        return;
    case PropertyList::Kind::Date:
        out += "<date>" + escaped(value.text()) + "</date>\n";
        return;
    case PropertyList::Kind::Data:
        out += "<data>" + escaped(value.text()) + "</data>\n";
        return;
    }
}

}

PropertyList PropertyList::dictionary(Dictionary members)
{
    PropertyList value;
    value.m_kind = Kind::Dictionary;
    // The members are held as const behind a shared pointer, so copies of the value share them and
    // no copy can change them.
    value.m_members = std::make_shared<const Dictionary>(std::move(members));
    return value;
}

PropertyList PropertyList::array(Array elements)
{
    PropertyList value;
    value.m_kind = Kind::Array;
    value.m_elements = std::make_shared<const Array>(std::move(elements));
    return value;
}

PropertyList PropertyList::string(std::string text)
{
    PropertyList value;
    // The kind is left at its default, String.
    value.m_text = std::move(text);
    return value;
}

PropertyList PropertyList::integer(std::int64_t number)
{
    PropertyList value;
    value.m_kind = Kind::Integer;
    value.m_integer = number;
    return value;
}

PropertyList PropertyList::real(double number)
{
    PropertyList value;
    value.m_kind = Kind::Real;
    value.m_real = number;
    return value;
}

PropertyList PropertyList::boolean(bool flag)
{
    PropertyList value;
    value.m_kind = Kind::Boolean;
    value.m_boolean = flag;
    return value;
}

PropertyList PropertyList::date(std::string text)
{
    PropertyList value;
    value.m_kind = Kind::Date;
    value.m_text = std::move(text);
    return value;
}

PropertyList PropertyList::data(std::string text)
{
    PropertyList value;
    value.m_kind = Kind::Data;
    value.m_text = std::move(text);
    return value;
}

const PropertyList::Dictionary& PropertyList::members() const
{
    // Kinds other than a dictionary get a shared empty list, so callers need no kind check.
    static const Dictionary none;
    return m_members ? *m_members : none;
}

const PropertyList::Array& PropertyList::elements() const
{
    static const Array none;
    return m_elements ? *m_elements : none;
}

const PropertyList* PropertyList::find(std::string_view key) const
{
    // The search is linear, and the first match wins.
    for (const auto& [name, value] : members()) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

double PropertyList::number() const
{
    if (m_kind == Kind::Integer)
        return static_cast<double>(m_integer);
    return m_kind == Kind::Real ? m_real : 0;
}

// `members()` is empty for any other kind, so calling this on a non-dictionary gives a one-member
// dictionary.
PropertyList PropertyList::with(std::string_view key, PropertyList value) const
{
    Dictionary copy = members();
    for (auto& member : copy) {
        if (member.first == key) {
            member.second = std::move(value);
            return dictionary(std::move(copy));
        }
    }
    copy.emplace_back(std::string(key), std::move(value));
    return dictionary(std::move(copy));
}

// Only the fields of the value's kind are compared. Reals use `==`, so a NaN real is never equal
// to itself.
bool PropertyList::operator==(const PropertyList& other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Dictionary:
        return members() == other.members();
    case Kind::Array:
        return elements() == other.elements();
    case Kind::Integer:
        return m_integer == other.m_integer;
    case Kind::Real:
        return m_real == other.m_real;
    case Kind::Boolean:
        return m_boolean == other.m_boolean;
    case Kind::String:
    case Kind::Date:
    case Kind::Data:
        return m_text == other.m_text;
    }
    return false;
}

Expected<PropertyList, PropertyListError> PropertyList::parse(std::string_view bytes)
{
    if (bytes.starts_with(binaryMagic))
        return parseBinary(bytes);

    // The parser is made once and holds only the callbacks. CDATA sections arrive as ordinary
    // text.
    static const GMarkupParser parser = { startElement, endElement, readText, nullptr, nullptr };
    Reader reader;
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_TREAT_CDATA_AS_TEXT, &reader, nullptr);
    GError* error = nullptr;
    // `end_parse` reports a document cut short, such as one with elements still open, which
    // `parse` alone would accept.
    bool parsed = g_markup_parse_context_parse(context, bytes.data(), static_cast<gssize>(bytes.size()), &error)
        && g_markup_parse_context_end_parse(context, &error);
    g_markup_parse_context_free(context);
    if (!parsed) {
        PropertyListError failure { std::string("Not a property list: ") + (error ? error->message : "unreadable") };
        g_clear_error(&error);
        return Unexpected(failure);
    }
    // Parsing can succeed without a result, as for an empty input.
    if (!reader.result)
        return Unexpected(PropertyListError { "Not a property list: no <plist> element" });
    return std::move(*reader.result);
}

std::string PropertyList::xml() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    // The root value starts at depth 0, flush with the <plist> tag.
    write(out, *this, 0);
    out += "</plist>\n";
    return out;
}

}
