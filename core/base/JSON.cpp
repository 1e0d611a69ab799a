/*
 * Implements the JSON value: construction, lookup, functional edits, equality, hashing, decoding
 * and encoding. Every string, whether a value or a member name, is kept as valid UTF-8 in NFC, so
 * equal-looking keys compare and sort as equal bytes. Strings, arrays and objects share immutable
 * payloads through shared pointers, so copies are cheap and each edit builds new members. Object
 * members stay sorted by key without duplicates, and lookup, merging and hashing rely on that
 * order. The decoder parses into scratch stacks and normalises strings as it goes, so its output
 * skips the normalising constructors.
 */
#include "core/base/JSON.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace lumora {

namespace {

// Shared empty results. Accessors on a value of the wrong kind return these instead of failing, so
// value["a"].element(2).string() gives "" when any step is missing.
const std::string emptyString;
const JSON::Array emptyArray;
const JSON::Members emptyMembers;
const JSON nullValue;

bool isASCII(std::string_view text)
{
    // Eight bytes at a time: any byte with its top bit set means non-ASCII.
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        // One mask tests the top bit of all eight bytes at once; memcpy reads the word without any
        // alignment requirement.
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) & 0x80)
            return false;
    }
    return true;
}

const icu::Normalizer2* nfc()
{
    // Looked up once per process; a failure is stored as null, and text is then left unnormalised.
    static const icu::Normalizer2* instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return instance;
}

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is malformed
// (overlong forms, surrogates and code points beyond U+10FFFF are malformed).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    // n counts the bytes left, so a sequence cut off by the end of the text is reported as
    // malformed rather than read past the end.
    std::size_t n = text.size() - i;
    if (b0 < 0x80)
        return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return (n >= 2 && (byte(i + 1) & 0xC0) == 0x80) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (n < 3)
            return 0;
        unsigned char b1 = byte(i + 1);
        if ((b1 & 0xC0) != 0x80 || (byte(i + 2) & 0xC0) != 0x80)
            return 0;
        if (b0 == 0xE0 && b1 < 0xA0)
            return 0; // overlong
        if (b0 == 0xED && b1 >= 0xA0)
            return 0; // UTF-16 surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (n < 4)
            return 0;
        unsigned char b1 = byte(i + 1);
        if ((b1 & 0xC0) != 0x80 || (byte(i + 2) & 0xC0) != 0x80 || (byte(i + 3) & 0xC0) != 0x80)
            return 0;
        if (b0 == 0xF0 && b1 < 0x90)
            return 0; // overlong
        if (b0 == 0xF4 && b1 >= 0x90)
            return 0; // beyond U+10FFFF
        return 4;
    }
    return 0;
}

// Callers pass code points up to U+10FFFF that are not surrogates: U+00E9 becomes C3 A9, and
// U+1F600 becomes four bytes starting F0 9F.
void appendUTF8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// NFC of text that is known to be valid UTF-8 and to contain non-ASCII bytes.
std::string normalizeValidNonASCII(std::string text)
{
    const icu::Normalizer2* n = nfc();
    if (!n)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
    // Text that is already in NFC is returned without building a copy.
    if (n->isNormalizedUTF8(piece, status) && U_SUCCESS(status))
        return text;
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    status = U_ZERO_ERROR;
    n->normalizeUTF8(0, piece, sink, nullptr, status);
    // On an ICU failure the text is kept as it came: valid, but perhaps not in NFC.
    return U_SUCCESS(status) ? out : text;
}

std::string replaceInvalidUTF8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = utf8SequenceLength(text, i);
        if (len == 0) {
            // Each byte that starts no valid sequence becomes its own U+FFFD, so a three-byte
            // sequence cut to E2 82 gives two replacements.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

} // namespace

bool isValidUTF8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        // Eight ASCII bytes at a time: long logs and documents are mostly ASCII.
        std::uint64_t word = 0;
        while (i + sizeof word <= text.size()) {
            std::memcpy(&word, text.data() + i, sizeof word);
            if (word & 0x8080808080808080ull)
                break;
            i += sizeof word;
        }
        // The word loop may reach the end exactly on all-ASCII text, leaving no sequence to check.
        if (i >= text.size())
            break;
        // Fewer than eight bytes remain, or a non-ASCII byte appeared: one sequence is checked,
        // and then the word loop resumes.
        std::size_t len = utf8SequenceLength(text, i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string normalizedText(std::string_view text)
{
    if (isASCII(text))
        return std::string(text);
    // Ill-formed bytes are replaced first, because normalizeValidNonASCII is only handed valid
    // UTF-8.
    if (!isValidUTF8(text))
        return normalizeValidNonASCII(replaceInvalidUTF8(text));
    return normalizeValidNonASCII(std::string(text));
}

std::string JSONError::describe() const
{
    return message + " at byte " + std::to_string(offset);
}

// FNV-1a over the fed bytes, finished with a 64-bit avalanche so nearby inputs spread.
void JSONHasher::feed(const void* bytes, std::size_t count)
{
    auto p = static_cast<const unsigned char*>(bytes);
    std::uint64_t h = m_state;
    for (std::size_t i = 0; i < count; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    m_state = h;
}

std::uint64_t JSONHasher::finish() const
{
    std::uint64_t z = m_state + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// MARK: Construction

JSON::JSON(std::string text)
    : m_kind(Kind::String)
    , m_payload(std::make_shared<const std::string>(isASCII(text) ? std::move(text) : normalizedText(text)))
{
}

// Used for text that is already valid and in NFC, as the decoder produces; nothing is checked.
JSON::JSON(FromNormalized, std::string text)
    : m_kind(Kind::String)
    , m_payload(std::make_shared<const std::string>(std::move(text)))
{
}

JSON::JSON(Array elements)
    : m_kind(Kind::Array)
    , m_payload(std::make_shared<const Array>(std::move(elements)))
{
}

JSON::JSON(Object members)
    : m_kind(Kind::Object)
{
    Members m;
    m.m_entries.reserve(members.size());
    for (auto& [key, value] : members)
        m.m_entries.emplace_back(normalizedText(key), std::move(value));
    // Sorts the members and drops duplicate keys, and the last value given wins.
    m.normalize();
    m_payload = std::make_shared<const Members>(std::move(m));
}

JSON::JSON(Members members)
    : m_kind(Kind::Object)
    , m_payload(std::make_shared<const Members>(std::move(members)))
{
}

const JSON& JSON::null()
{
    return nullValue;
}

// MARK: Accessors

const JSON& JSON::operator[](std::string_view key) const
{
    if (m_kind != Kind::Object)
        return nullValue;
    // Lookup is a binary search over the sorted members, and a missing key gives the shared null.
    return (*static_cast<const Members*>(m_payload.get()))[key];
}

const JSON& JSON::element(std::uint64_t index) const
{
    if (m_kind != Kind::Array)
        return nullValue;
    auto& elements = *static_cast<const Array*>(m_payload.get());
    // An index past the end gives null instead of failing, also for an empty array.
    return index < elements.size() ? elements[static_cast<std::size_t>(index)] : nullValue;
}

const JSON::Array& JSON::array() const
{
    return m_kind == Kind::Array ? *static_cast<const Array*>(m_payload.get()) : emptyArray;
}

const JSON::Members& JSON::object() const
{
    return m_kind == Kind::Object ? *static_cast<const Members*>(m_payload.get()) : emptyMembers;
}

const std::string& JSON::string() const
{
    return m_kind == Kind::String ? *static_cast<const std::string*>(m_payload.get()) : emptyString;
}

const JSON* JSON::Members::find(std::string_view key) const
{
    std::string normalized;
    if (!isASCII(key)) {
        // The key is normalised too, so a decomposed "é" finds a member stored in composed form.
        normalized = normalizedText(key);
        key = normalized;
    }
    // lower_bound needs the entries sorted by key, which normalize guarantees.
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
        [](const Entry& entry, std::string_view k) { return std::string_view(entry.first) < k; });
    if (it != m_entries.end() && it->first == key)
        return &it->second;
    return nullptr;
}

const JSON& JSON::Members::operator[](std::string_view key) const
{
    const JSON* found = find(key);
    return found ? *found : nullValue;
}

std::vector<std::string> JSON::Members::keys() const
{
    std::vector<std::string> out;
    out.reserve(m_entries.size());
    for (auto& entry : m_entries)
        out.push_back(entry.first);
    return out;
}

void JSON::Members::normalize()
{
    auto& e = m_entries;
    bool strictlyIncreasing = true;
    // Keys that are already strictly increasing, and so sorted without duplicates, are found in
    // one pass and left alone.
    for (std::size_t i = 1; i < e.size() && strictlyIncreasing; ++i)
        strictlyIncreasing = e[i - 1].first < e[i].first;
    if (strictlyIncreasing)
        return;
    if (e.size() <= 24) {
        // Insertion sort: stable and allocation-free for the small objects that dominate.
        for (std::size_t i = 1; i < e.size(); ++i) {
            if (!(e[i].first < e[i - 1].first))
                continue;
            // Larger keys shift right by one slot; an equal key stops the shift, so equal keys
            // keep their given order for the pass below.
            Entry moving = std::move(e[i]);
            std::size_t j = i;
            for (; j > 0 && moving.first < e[j - 1].first; --j)
                e[j] = std::move(e[j - 1]);
            e[j] = std::move(moving);
        }
    } else {
        // stable_sort keeps equal keys in their given order, which the pass below depends on.
        std::stable_sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    }
    // Keep the last of each run of equal keys.
    std::size_t out = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        // Skipping an entry whose successor has the same key keeps the last one: keys a, b(1),
        // b(2), c become a, b(2), c.
        if (i + 1 < e.size() && e[i + 1].first == e[i].first)
            continue;
        if (out != i)
            e[out] = std::move(e[i]);
        ++out;
    }
    // The entries past out were moved from and are dropped.
    e.erase(e.begin() + static_cast<std::ptrdiff_t>(out), e.end());
}

// MARK: Merge and edits

JSON JSON::merged(const JSON& overlay) const
{
    // A non-object on either side reads as empty members. A non-object overlay therefore gives
    // back this object's members, and a non-object base gives the overlay's.
    const Members& base = object();
    const Members& top = overlay.object();
    Members result;
    result.m_entries.reserve(base.size() + top.size());
    // Both member lists are sorted: walk them together.
    auto b = base.begin();
    auto t = top.begin();
    while (b != base.end() || t != top.end()) {
        if (t == top.end() || (b != base.end() && b->first < t->first)) {
            result.m_entries.push_back(*b++);
        } else if (b == base.end() || t->first < b->first) {
            result.m_entries.push_back(*t++);
        } else {
            const JSON& baseMember = b->second;
            const JSON& overlayMember = t->second;
            // Only two non-empty objects merge recursively; otherwise the overlay's member
            // replaces the whole member, so {"a": {"x": 1}} merged with {"a": {}} gives {"a": {}}.
            if (baseMember.isObject() && !baseMember.object().empty() && overlayMember.isObject() && !overlayMember.object().empty())
                result.m_entries.emplace_back(t->first, baseMember.merged(overlayMember));
            else
                result.m_entries.push_back(*t);
            ++b;
            ++t;
        }
    }
    // The walk emits keys in ascending order without repeats, so the members constructor, which
    // does not sort, is enough.
    return JSON(std::move(result));
}

JSON JSON::with(std::string_view key, JSON value) const
{
    std::string normalized = normalizedText(key);
    Members result;
    // A value that is not an object counts as having no members, so the result is always an
    // object.
    const Members& current = object();
    result.m_entries.reserve(current.size() + 1);
    bool placed = false;
    for (auto& entry : current) {
        // The new member goes before the first key that is not below it, which keeps the order; an
        // equal old key is then skipped, so the new value replaces it.
        if (!placed && entry.first >= normalized) {
            result.m_entries.emplace_back(normalized, std::move(value));
            placed = true;
            if (entry.first == normalized)
                continue;
        }
        result.m_entries.push_back(entry);
    }
    // Every current key sorts below the new one, or there are none, so it goes last.
    if (!placed)
        result.m_entries.emplace_back(std::move(normalized), std::move(value));
    return JSON(std::move(result));
}

JSON JSON::without(std::string_view key) const
{
    std::string normalized = normalizedText(key);
    Members result;
    for (auto& entry : object()) {
        // Comparing with the normalised key removes the member however its name was spelled; an
        // absent key leaves a copy of the members.
        if (entry.first != normalized)
            result.m_entries.push_back(entry);
    }
    return JSON(std::move(result));
}

// MARK: Equality and hashing

bool JSON::operator==(const JSON& other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Null:
        return true;
    case Kind::Bool:
        return m_bool == other.m_bool;
    case Kind::Number:
        // Numbers compare as doubles, so -0 equals 0, and hash matches this by hashing -0 as +0.
        return m_number == other.m_number;
    case Kind::String:
    case Kind::Array:
    case Kind::Object:
        break;
    }
    // Strings that share one payload are equal without a byte comparison; arrays and objects
    // always go on to compare their contents.
    if (m_payload == other.m_payload && m_kind != Kind::Array && m_kind != Kind::Object)
        return true;
    switch (m_kind) {
    case Kind::String:
        return string() == other.string();
    case Kind::Array:
        return array() == other.array();
    case Kind::Object:
        return object() == other.object();
    default:
        return false;
    }
}

void JSON::hash(JSONHasher& hasher) const
{
    switch (m_kind) {
    case Kind::Object:
        // Members are already in ascending key order.
        for (auto& [key, value] : object()) {
            // Each key's bytes are followed by its length and a marker byte, so keys "ab" and "c"
            // feed a different stream from "a" and "bc".
            hasher.feed(key.data(), key.size());
            hasher.feedWord(key.size());
            hasher.feedByte(1);
            value.hash(hasher);
        }
        break;
    case Kind::Array:
        // The element count comes first, so [[1], 2] and [[1, 2]] feed different streams.
        hasher.feedWord(array().size());
        for (auto& element : array())
            element.hash(hasher);
        break;
    case Kind::String:
        hasher.feed(string().data(), string().size());
        hasher.feedWord(string().size());
        break;
    case Kind::Number: {
        double n = m_number == 0.0 ? 0.0 : m_number; // -0 hashes as +0
        hasher.feedWord(std::bit_cast<std::uint64_t>(n));
        break;
    }
    case Kind::Bool:
        hasher.feedByte(m_bool ? 1 : 0);
        break;
    case Kind::Null:
        // Null feeds a zero word rather than nothing, so it still marks its place inside an array
        // or object.
        hasher.feedWord(0);
        break;
    }
}

std::size_t JSON::hashValue() const
{
    JSONHasher hasher;
    hash(hasher);
    // Where size_t is 32 bits, the cast keeps only the low half of the 64-bit result.
    return static_cast<std::size_t>(hasher.finish());
}

// MARK: Decoding

class JSONDecoder {
public:
    explicit JSONDecoder(std::string_view text)
        : m_text(text)
        , m_p(text.data())
        , m_end(text.data() + text.size())
    {
    }

    Expected<JSON, JSONError> run()
    {
        JSON value;
        skipSpace();
        // Whitespace may surround the single value; any other text after it is an error.
        if (!parseValue(value, 0))
            return Unexpected(std::move(m_error));
        skipSpace();
        if (m_p != m_end) {
            fail("unexpected text after the value");
            return Unexpected(std::move(m_error));
        }
        return value;
    }

private:
    std::size_t offset() const { return static_cast<std::size_t>(m_p - m_text.data()); }

    bool fail(const char* message)
    {
        // Only the first failure is kept, because failing calls return false up the stack and
        // outer levels may call fail again with a less precise message.
        if (m_error.message.empty()) {
            m_error.offset = offset();
            m_error.message = message;
        }
        return false;
    }

    void skipSpace()
    {
        // Only JSON's four whitespace characters count here; a form feed or a non-breaking space
        // is an unexpected character.
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool literal(std::string_view word)
    {
        // A short tail is caught before memcmp, so "nul" at the end of the input fails without
        // reading past it.
        if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::memcmp(m_p, word.data(), word.size()) != 0)
            return fail("invalid literal");
        m_p += word.size();
        return true;
    }

    bool parseValue(JSON& out, std::size_t depth)
    {
        if (m_p == m_end)
            return fail("unexpected end of input");
        switch (*m_p) {
        case 'n':
            if (!literal("null"))
                return false;
            out = JSON();
            return true;
        case 't':
            if (!literal("true"))
                return false;
            out = JSON(true);
            return true;
        case 'f':
            if (!literal("false"))
                return false;
            out = JSON(false);
            return true;
        case '"': {
            std::string text;
            if (!parseString(text))
                return false;
            // parseString already produced valid NFC, so the checking string constructor is
            // skipped.
            out = JSON(JSON::FromNormalized {}, std::move(text));
            return true;
        }
        case '[':
            // depth counts open containers; parseArray and parseObject compare it with maxDepth,
            // which bounds the recursion on input like [[[[…
            return parseArray(out, depth + 1);
        case '{':
            return parseObject(out, depth + 1);
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))
                return parseNumber(out);
            return fail("unexpected character");
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool parseNumber(JSON& out)
    {
        const char* start = m_p;
        const char* p = m_p;
        if (p != m_end && *p == '-')
            ++p;
        if (p == m_end) {
            m_p = p;
            return fail("invalid number");
        }
        // A leading zero takes no more digits, so in "[012]" the number ends after "0" and the
        // array then fails on "1".
        if (*p == '0') {
            ++p;
        } else if (isDigit(*p)) {
            while (p != m_end && isDigit(*p))
                ++p;
        } else {
            m_p = p;
            return fail("invalid number");
        }
        if (p != m_end && *p == '.') {
            ++p;
            if (p == m_end || !isDigit(*p)) {
                m_p = p;
                return fail("invalid number: digits expected after '.'");
            }
            while (p != m_end && isDigit(*p))
                ++p;
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != m_end && (*p == '+' || *p == '-'))
                ++p;
            if (p == m_end || !isDigit(*p)) {
                m_p = p;
                return fail("invalid number: digits expected in the exponent");
            }
            while (p != m_end && isDigit(*p))
                ++p;
        }
        double value = 0;
        // from_chars reads exactly the span that the grammar accepted; result_out_of_range covers
        // values too large and too small, which are told apart below.
        auto result = std::from_chars(start, p, value);
        if (result.ec == std::errc::result_out_of_range) {
            if (!underflows(std::string_view(start, static_cast<std::size_t>(p - start)))) {
                m_p = start;
                return fail("number out of range");
            }
            // A number too small to hold becomes zero with its sign: 1e-400 decodes as 0 and
            // -1e-400 as -0, while 1e400 is refused.
            value = *start == '-' ? -0.0 : 0.0;
        } else if (result.ec != std::errc() || result.ptr != p) {
            m_p = start;
            return fail("invalid number");
        }
        m_p = p;
        out = JSON(value);
        return true;
    }

    // Whether a well-formed number literal that a double cannot hold is too small (rounds to
    // zero) rather than too large. Decimal exponent of the first significant digit < 0 means small.
    static bool underflows(std::string_view literal)
    {
        long long position = 0; // decimal exponent of the first significant digit, before 'e'
        bool seenSignificant = false;
        bool afterPoint = false;
        long long integerDigits = 0;
        long long leadingFractionZeros = 0;
        std::size_t i = 0;
        if (i < literal.size() && literal[i] == '-')
            ++i;
        for (; i < literal.size() && literal[i] != 'e' && literal[i] != 'E'; ++i) {
            char c = literal[i];
            if (c == '.') {
                afterPoint = true;
                continue;
            }
            if (!seenSignificant && c == '0') {
                if (afterPoint)
                    ++leadingFractionZeros;
                continue;
            }
            if (!seenSignificant) {
                seenSignificant = true;
                if (afterPoint)
                    position = -(leadingFractionZeros + 1);
            }
            if (!afterPoint)
                ++integerDigits;
        }
        // Without a nonzero digit the literal is zero, which counts as small.
        if (!seenSignificant)
            return true;
        // With integer digits, the first significant one sits at 10^(count − 1): "120" gives
        // position 2.
        if (integerDigits > 0)
            position = integerDigits - 1;
        long long exponent = 0;
        if (i < literal.size()) {
            ++i;
            bool negative = false;
            if (i < literal.size() && (literal[i] == '+' || literal[i] == '-'))
                negative = literal[i++] == '-';
            for (; i < literal.size(); ++i) {
                // Exponent digits past the cap are read but not added, so a huge exponent cannot
                // overflow, and its sign still decides.
                if (exponent < 100000000)
                    exponent = exponent * 10 + (literal[i] - '0');
            }
            if (negative)
                exponent = -exponent;
        }
        // For "0.00012e-400" the first significant digit is at -4 and the exponent adds -400,
        // giving -404, which is small. For "12e400" it is 1 + 400, which is large.
        return position + exponent < 0;
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool parseHex4(std::uint32_t& out)
    {
        // Fewer than four characters left cannot hold the escape, and this is checked before they
        // are read.
        if (m_end - m_p < 4)
            return fail("truncated \\u escape");
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            int h = hexValue(m_p[i]);
            if (h < 0)
                return fail("invalid \\u escape");
            v = (v << 4) | static_cast<std::uint32_t>(h);
        }
        m_p += 4;
        out = v;
        return true;
    }

    // Parses a string at m_p (on the opening quote) into `out`, normalised to NFC.
    bool parseString(std::string& out)
    {
        ++m_p; // opening quote
        bool ascii = true;
        // Fast path: a run without escapes is appended in one piece.
        for (;;) {
            const char* run = m_p;
            while (m_p != m_end) {
                unsigned char c = static_cast<unsigned char>(*m_p);
                // The run stops at a quote, a backslash, a control character or any non-ASCII
                // byte; everything before it is copied in one append.
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++m_p;
            }
            out.append(run, static_cast<std::size_t>(m_p - run));
            if (m_p == m_end)
                return fail("unterminated string");
            unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                break;
            }
            if (c < 0x20)
                return fail("control character in string");
            if (c >= 0x80) {
                // Non-ASCII bytes must form valid UTF-8; the decoder refuses an ill-formed string
                // rather than repair it.
                std::size_t len = utf8SequenceLength(m_text, offset());
                if (len == 0)
                    return fail("invalid UTF-8");
                out.append(m_p, len);
                m_p += len;
                ascii = false;
                continue;
            }
            // Backslash escape.
            ++m_p;
            if (m_p == m_end)
                return fail("unterminated string");
            char e = *m_p++;
            switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                std::uint32_t cp;
                if (!parseHex4(cp))
                    return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low;
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        return fail("unpaired surrogate escape");
                    m_p += 2;
                    if (!parseHex4(low))
                        return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return fail("unpaired surrogate escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    // A lone low surrogate is refused too, so every escape yields a code point
                    // that UTF-8 can hold.
                    return fail("unpaired surrogate escape");
                }
                if (cp >= 0x80)
                    ascii = false;
                appendUTF8(out, cp);
                break;
            }
            default:
                // Steps back so the error offset points at the unknown escape letter.
                --m_p;
                return fail("invalid escape");
            }
        }
        // Only strings that held a non-ASCII byte or escape go through NFC.
        if (!ascii)
            out = normalizeValidNonASCII(std::move(out));
        return true;
    }

    bool parseArray(JSON& out, std::size_t depth)
    {
        if (depth > JSON::maxDepth)
            return fail("nesting too deep");
        ++m_p; // '['
        // base marks where this array's elements start on the shared stack; nested arrays push
        // above it and pop back before this level continues.
        std::size_t base = m_values.size();
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            out = JSON(JSON::Array {});
            return true;
        }
        for (;;) {
            skipSpace();
            // parseValue may grow m_values (nested arrays): parse into a local, then push.
            JSON value;
            if (!parseValue(value, depth))
                return unwindValues(base);
            m_values.push_back(std::move(value));
            skipSpace();
            if (m_p == m_end)
                return fail("unexpected end of input in array"), unwindValues(base);
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == ']') {
                ++m_p;
                break;
            }
            return fail("expected ',' or ']'"), unwindValues(base);
        }
        // The elements are moved off the top of the stack into an array of exact size, and the
        // stack then shrinks back for the caller.
        JSON::Array elements(std::make_move_iterator(m_values.begin() + static_cast<std::ptrdiff_t>(base)),
            std::make_move_iterator(m_values.end()));
        m_values.resize(base);
        out = JSON(std::move(elements));
        return true;
    }

    bool unwindValues(std::size_t base)
    {
        m_values.resize(base);
        return false;
    }

    bool unwindMembers(std::size_t base)
    {
        m_members.resize(base);
        return false;
    }

    bool parseObject(JSON& out, std::size_t depth)
    {
        if (depth > JSON::maxDepth)
            return fail("nesting too deep");
        ++m_p; // '{'
        std::size_t base = m_members.size();
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            out = JSON(JSON::Members {});
            return true;
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                return fail("expected a member name"), unwindMembers(base);
            std::size_t index = m_members.size();
            // The entry is pushed before its name and value are parsed, and only its index is
            // carried across the nested parse.
            m_members.emplace_back();
            if (!parseString(m_members[index].first))
                return unwindMembers(base);
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return fail("expected ':'"), unwindMembers(base);
            ++m_p;
            skipSpace();
            // parseValue may grow m_members (nested objects): never hold a reference across it.
            JSON value;
            if (!parseValue(value, depth))
                return unwindMembers(base);
            // Nested objects pop what they push, so our entry is still at `index`.
            m_members[index].second = std::move(value);
            skipSpace();
            if (m_p == m_end)
                return fail("unexpected end of input in object"), unwindMembers(base);
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p == '}') {
                ++m_p;
                break;
            }
            return fail("expected ',' or '}'"), unwindMembers(base);
        }
        JSON::Members members;
        members.m_entries.assign(std::make_move_iterator(m_members.begin() + static_cast<std::ptrdiff_t>(base)),
            std::make_move_iterator(m_members.end()));
        m_members.resize(base);
        // Decoded members arrive in document order; normalize sorts them and keeps the last of any
        // repeated name, so {"a":1,"a":2} decodes as {"a":2}.
        members.normalize();
        out = JSON(std::move(members));
        return true;
    }

    std::string_view m_text;
    const char* m_p;
    const char* m_end;
    JSONError m_error;
    // Scratch stacks shared by all nesting levels, so building a container needs one exact-size
    // allocation instead of a growing vector per container.
    std::vector<JSON> m_values;
    std::vector<JSON::Members::Entry> m_members;
};

Expected<JSON, JSONError> JSON::decode(std::string_view text)
{
    return JSONDecoder(text).run();
}

// MARK: Encoding

namespace {

void encodeString(std::string& out, const std::string& text, bool escapeSlashes)
{
    // Non-ASCII bytes pass through unescaped, since stored strings are valid UTF-8; only the
    // quote, backslash, control characters and, on request, '/' are escaped.
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end) {
        const char* run = p;
        while (p != end) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c == '"' || c == '\\' || (c == '/' && escapeSlashes))
                break;
            ++p;
        }
        out.append(run, static_cast<std::size_t>(p - run));
        if (p == end)
            break;
        unsigned char c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    out.push_back('"');
}

void encodeNumber(std::string& out, double value)
{
    // JSON has no NaN or infinity, so they are written as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    // to_chars without a format gives the shortest text that reads back as the same double: 0.1
    // gives "0.1" and 1e21 gives "1e+21".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void newline(std::string& out, int indent)
{
    out.push_back('\n');
    // Pretty output indents two spaces per level.
    out.append(static_cast<std::size_t>(indent) * 2, ' ');
}

void encodeValue(std::string& out, const JSON& value, const JSON::EncodeOptions& options, int indent)
{
    switch (value.kind()) {
    case JSON::Kind::Null:
        out += "null";
        break;
    case JSON::Kind::Bool:
        out += value.boolean() ? "true" : "false";
        break;
    case JSON::Kind::Number:
        encodeNumber(out, value.number());
        break;
    case JSON::Kind::String:
        encodeString(out, value.string(), options.escapeSlashes);
        break;
    case JSON::Kind::Array: {
        auto& elements = value.array();
        out.push_back('[');
        bool first = true;
        for (auto& element : elements) {
            if (!first)
                out.push_back(',');
            first = false;
            if (options.pretty)
                newline(out, indent + 1);
            encodeValue(out, element, options, indent + 1);
        }
        // Empty containers stay on one line as [] or {}, even when pretty.
        if (options.pretty && !elements.empty())
            newline(out, indent);
        out.push_back(']');
        break;
    }
    case JSON::Kind::Object: {
        auto& members = value.object();
        out.push_back('{');
        bool first = true;
        for (auto& [key, member] : members) {
            if (!first)
                out.push_back(',');
            first = false;
            if (options.pretty)
                newline(out, indent + 1);
            encodeString(out, key, options.escapeSlashes);
            // Pretty output puts a space on both sides of the colon.
            out += options.pretty ? " : " : ":";
            encodeValue(out, member, options, indent + 1);
        }
        if (options.pretty && !members.empty())
            newline(out, indent);
        out.push_back('}');
        break;
    }
    }
}

} // namespace

void JSON::encodeInto(std::string& out, EncodeOptions options) const
{
    encodeValue(out, *this, options, 0);
}

std::string JSON::encode(EncodeOptions options) const
{
    std::string out;
    encodeInto(out, options);
    return out;
}

}
