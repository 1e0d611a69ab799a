/*
 * Tests the JSON value type: decoding with a byte offset on failure, accessors that return neutral
 * defaults, deep merge, equality and hashing that treat canonically equivalent strings as equal,
 * and compact and pretty encoding with sorted keys. It also covers copy-on-edit building. A seeded
 * random generator checks that encode and decode round-trip each value, its hash and its exact
 * text.
 */
#include "core/base/JSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <unordered_set>

using lumora::JSON;

namespace {

// Decodes text the test expects to be valid. On failure it reports the decoder's description and
// returns null, so the test keeps running.
JSON parse(std::string_view text)
{
    auto value = JSON::decode(text);
    EXPECT_TRUE(value.has_value()) << text << ": " << (value ? "" : value.error().describe());
    return value ? *value : JSON();
}

}

TEST(JSONAccessors, NeverFailAndDoNotConvert)
{
    JSON doc = parse(R"({"n":1,"t":"12","b":true,"f":false,"z":0,"e":"","l":[],"o":{},"x":null})");
    // Null reads as not existing, while false, 0, the empty string and empty containers do exist.
    EXPECT_FALSE(doc["x"].exists());
    EXPECT_FALSE(doc["missing"].exists());
    for (auto key : { "b", "f", "z", "e", "l", "o" })
        EXPECT_TRUE(doc[key].exists()) << key;

    // Accessors never convert between kinds: the text "12" has number 0, and true has no number or
    // string.
    EXPECT_FALSE(doc["n"].boolean());
    EXPECT_EQ(doc["n"].string(), "");
    EXPECT_EQ(doc["t"].number(), 0);
    EXPECT_EQ(doc["b"].number(), 0);
    EXPECT_EQ(doc["b"].string(), "");
    EXPECT_FALSE(JSON("true").boolean());

    JSON list = JSON::array({ 1, 2 });
    EXPECT_FALSE(list["a"].exists());
    EXPECT_FALSE(JSON(3)["a"].exists());
    EXPECT_FALSE(JSON()["a"].exists());
    // Indexing the wrong kind, a negative index or one past the end each gives a missing value,
    // and chained lookups on a missing value stay missing.
    EXPECT_FALSE(doc[0].exists());
    EXPECT_FALSE(list[-1].exists());
    EXPECT_FALSE(list[2].exists());
    EXPECT_EQ(list[1].number(), 2);
    EXPECT_TRUE(list.object().empty());
    EXPECT_TRUE(doc.array().empty());
    EXPECT_EQ(doc["missing"]["deeper"][3]["still"].number(), 0);
}

TEST(JSONDecode, LiteralKinds)
{
    struct Case {
        const char* text;
        JSON::Kind kind;
    } cases[] = {
        { "1", JSON::Kind::Number },
        { "-0.5e3", JSON::Kind::Number },
        { "true", JSON::Kind::Bool },
        { "false", JSON::Kind::Bool },
        { "\"1\"", JSON::Kind::String },
        { "null", JSON::Kind::Null },
        { " [ ] ", JSON::Kind::Array },
        { "{}", JSON::Kind::Object },
    };
    for (auto& c : cases)
        EXPECT_EQ(parse(c.text).kind(), c.kind) << c.text;
    EXPECT_EQ(parse("1").number(), 1.0);
    EXPECT_EQ(parse("\"1\"").string(), "1");
    // Escapes decode to UTF-8, including a surrogate pair joined into one code point.
    EXPECT_EQ(parse(R"("a\u00e9\ud83d\ude00\/\n")").string(), "a\u00e9\U0001F600/\n");
}

TEST(JSONDecode, RejectsMalformedInputWithOffset)
{
    // The offset is the byte where decoding stopped. [1,] fails at 3 on the bracket, and an
    // unpaired surrogate escape fails at 7, just after it. Invalid UTF-8 fails at 1, where the
    // string content starts. An overflowing number, NaN, a byte-order mark or a cut-off literal
    // fails at 0.
    struct Case {
        std::string text;
        std::size_t offset;
    } cases[] = {
        { "[1,", 3 },
        { "", 0 },
        { "{\"a\" 1}", 5 },
        { "[1,]", 3 },
        { "01", 1 },
        { "1.", 2 },
        { "-", 1 },
        { "tru", 0 },
        { "\"abc", 4 },
        { "\"a\tb\"", 2 },
        { "\"\\x\"", 2 },
        { "\"\\ud800\"", 7 },
        { "\"\\udc00x\"", 7 },
        { "[1] x", 4 },
        { "\"\xC3\x28\"", 1 },
        { "\"\xED\xA0\x80\"", 1 },
        { "\"\xC0\xAF\"", 1 },
        { "1e400", 0 },
        { "NaN", 0 },
        { "\xEF\xBB\xBF{}", 0 },
    };
    for (auto& c : cases) {
        auto value = JSON::decode(c.text);
        ASSERT_FALSE(value.has_value()) << c.text;
        EXPECT_EQ(value.error().offset, c.offset) << c.text << ": " << value.error().describe();
    }
}

TEST(JSONDecode, DepthLimitAndUnderflow)
{
    // A hundred thousand brackets must fail with the depth message. JSON::maxDepth levels decode,
    // and one more level is refused.
    std::string deep(100000, '[');
    auto tooDeep = JSON::decode(deep);
    ASSERT_FALSE(tooDeep);
    EXPECT_EQ(tooDeep.error().message, "nesting too deep");

    std::string ok = std::string(JSON::maxDepth, '[') + std::string(JSON::maxDepth, ']');
    EXPECT_TRUE(JSON::decode(ok));
    std::string over = std::string(JSON::maxDepth + 1, '[') + std::string(JSON::maxDepth + 1, ']');
    EXPECT_FALSE(JSON::decode(over));

    // Exponents too small to represent underflow to zero and keep the sign of -1e-400, whereas
    // 1e400 is rejected. A zero mantissa with a huge exponent stays zero.
    EXPECT_EQ(parse("1e-400").number(), 0.0);
    EXPECT_TRUE(std::signbit(parse("-1e-400").number()));
    EXPECT_EQ(parse("0.0000e999").number(), 0.0);
}

TEST(JSONDecode, RepeatedKeyKeepsLastValue)
{
    // Equality ignores member order, so only the surviving value of a or its loss matters.
    EXPECT_EQ(parse(R"({"a":1,"b":2,"a":3})"), parse(R"({"a":3,"b":2})"));
}

TEST(JSONMerge, Table)
{
    // Merge recurses only where both sides hold non-empty objects. Arrays, null, scalars and an
    // empty object in the overlay replace the base value. A non-object overlay is ignored, and a
    // non-object base counts as an empty object, so the result is an object.
    struct Case {
        const char* base;
        const char* overlay;
        const char* expected;
    } cases[] = {
        { R"({"a":{"b":1,"c":2}})", R"({"a":{"b":3}})", R"({"a":{"b":3,"c":2}})" },
        { R"({"a":{"b":1}})", R"({"a":{}})", R"({"a":{}})" },
        { R"({"a":[1,2]})", R"({"a":[3]})", R"({"a":[3]})" },
        { R"({"a":1})", R"({"a":null})", R"({"a":null})" },
        { R"(5)", R"({"x":1})", R"({"x":1})" },
        { R"({"x":1})", R"("text")", R"({"x":1})" },
        { R"("text")", R"(1)", R"({})" },
        { R"({"a":{},"k":1})", R"({"a":{"b":1}})", R"({"a":{"b":1},"k":1})" },
        { R"({"a":{"x":{"y":1,"z":2}}})", R"({"a":{"x":{"y":9}},"n":true})", R"({"a":{"x":{"y":9,"z":2}},"n":true})" },
    };
    for (auto& c : cases) {
        JSON result = parse(c.base).merged(parse(c.overlay));
        EXPECT_TRUE(result.isObject());
        EXPECT_EQ(result, parse(c.expected)) << c.base << " + " << c.overlay << " = " << result.encode();
    }
    // An overlay null is stored: the key is present, yet the member reads as not existing.
    JSON merged = parse(R"({"a":1})").merged(parse(R"({"a":null})"));
    EXPECT_FALSE(merged["a"].exists());
    EXPECT_TRUE(merged.object().contains("a"));
}

TEST(JSONEquality, AndHashing)
{
    struct Case {
        JSON a;
        JSON b;
        bool equal;
    } cases[] = {
        { parse(R"({"a":1,"b":[true,null]})"), parse(R"({"b":[true,null],"a":1})"), true },
        { JSON(0.0), JSON(-0.0), true },
        { JSON(1), JSON(true), false },
        { JSON("1"), JSON(1), false },
        { JSON(), JSON(), true },
        { JSON::array({ 1, 2 }), JSON::array({ 2, 1 }), false },
        { parse(R"({"a":1})"), parse(R"({"a":1,"b":null})"), false },
        { JSON("caf\u00e9"), JSON("cafe\u0301"), true },
        { parse(R"({"cafe\u0301":1})"), parse(R"({"caf\u00e9":1})"), true },
        { JSON(false), JSON(), false },
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.encode() << " vs " << c.b.encode();
        if (c.equal) {
            EXPECT_EQ(c.a.hashValue(), c.b.hashValue()) << c.a.encode();
        }
    }
    JSON nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(nan == nan);
    EXPECT_EQ(parse(R"({"cafe\u0301":1})")["caf\u00e9"].number(), 1);
    EXPECT_EQ(parse(R"({"caf\u00e9":1})")["cafe\u0301"].number(), 1);

    // Two equal objects collapse, so four inserts leave three entries, with 1 and true kept apart.
    std::unordered_set<JSON> set { parse(R"({"a":1,"b":2})"), parse(R"({"b":2,"a":1})"), JSON(1), JSON(true) };
    EXPECT_EQ(set.size(), 3u);
}

TEST(JSONEncode, CompactPrettyAndEscapes)
{
    // Compact output sorts keys and escapes / as \/. It keeps the sign of -0, writes large and
    // tiny numbers in exponent form, and prints integers beyond double precision at their rounded
    // value.
    struct Case {
        const char* input;
        const char* compact;
    } cases[] = {
        { R"({"b":"x/y","a":[1,2.5]})", R"({"a":[1,2.5],"b":"x\/y"})" },
        { "[0.1,1e21,-0,100,1.5e-7,12345678901234567]", "[0.1,1e+21,-0,100,1.5e-07,12345678901234568]" },
        { R"("\u0001\"\\\t")", R"("\u0001\"\\\t")" },
        { R"({"z":{},"y":[]})", R"({"y":[],"z":{}})" },
    };
    for (auto& c : cases)
        EXPECT_EQ(parse(c.input).encode(), c.compact) << c.input;

    // Pretty output indents by two spaces and puts a space on each side of the colon. Empty
    // containers stay inline.
    EXPECT_EQ(parse(R"({"b":[1,{}],"a":"x/y"})").encodePretty(),
        "{\n  \"a\" : \"x\\/y\",\n  \"b\" : [\n    1,\n    {}\n  ]\n}");
    EXPECT_EQ(JSON("a/b").encode({ .escapeSlashes = false }), "\"a/b\"");
    // Infinity has no JSON form and is written as null.
    EXPECT_EQ(JSON::array({ std::numeric_limits<double>::infinity() }).encode(), "[null]");
}

TEST(JSONBuild, ObjectsAndEdits)
{
    JSON doc { { "screen", { { "w", 390 }, { "h", 844 } } }, { "name", "iPhone" }, { "tags", JSON::array({ "a", "b" }) } };
    EXPECT_EQ(doc["screen"]["w"].number(), 390);
    EXPECT_EQ(doc["tags"][1].string(), "b");

    // with and without return edited copies. On a non-object, with starts from an empty object.
    JSON edited = doc.with("name", "Pixel").with("new", true);
    EXPECT_EQ(edited["name"].string(), "Pixel");
    EXPECT_TRUE(edited["new"].boolean());
    EXPECT_EQ(doc["name"].string(), "iPhone"); // the original is untouched
    EXPECT_FALSE(doc["new"].exists());
    EXPECT_FALSE(edited.without("new")["new"].exists());
    EXPECT_EQ(edited.without("new").without("name"), doc.without("name"));
    EXPECT_EQ(JSON(3).with("a", 1), JSON({ { "a", 1 } }));
}

namespace {

// Past depth 4, only null, booleans, numbers and strings are drawn, so trees stay finite. Strings
// mix escapes, control characters, combining marks, an astral character and U+2028.
JSON randomValue(std::mt19937_64& rng, int depth)
{
    std::uniform_int_distribution<int> kind(0, depth > 4 ? 3 : 5);
    auto randomText = [&] {
        static const char* pieces[] = { "a", "Z", "/", "\\", "\"", "\n", "\x01", "\u00e9", "e\u0301", "\U0001F600", " ", "\u2028" };
        std::string s;
        int n = std::uniform_int_distribution<int>(0, 6)(rng);
        for (int i = 0; i < n; ++i)
            s += pieces[std::uniform_int_distribution<int>(0, 11)(rng)];
        return s;
    };
    switch (kind(rng)) {
    case 0:
        return JSON();
    case 1:
        return JSON(std::uniform_int_distribution<int>(0, 1)(rng) == 1);
    case 2: {
        switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0:
            return JSON(std::uniform_int_distribution<long long>(-1'000'000'000'000LL, 1'000'000'000'000LL)(rng));
        case 1:
            // Random sign and mantissa bits with the IEEE 754 exponent field forced into 1..0x7FE
            // give a finite normal double of any magnitude, never infinity, NaN or a subnormal.
            return JSON(std::bit_cast<double>((rng() & ~(0x7FFull << 52)) | (std::uniform_int_distribution<std::uint64_t>(1, 0x7FE)(rng) << 52)));
        default:
            return JSON(std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
        }
    }
    case 3:
        return JSON(randomText());
    case 4: {
        JSON::Array elements;
        int n = std::uniform_int_distribution<int>(0, 4)(rng);
        for (int i = 0; i < n; ++i)
            elements.push_back(randomValue(rng, depth + 1));
        return JSON(std::move(elements));
    }
    default: {
        JSON::Object members;
        int n = std::uniform_int_distribution<int>(0, 4)(rng);
        for (int i = 0; i < n; ++i)
            members.emplace_back(randomText(), randomValue(rng, depth + 1));
        return JSON(std::move(members));
    }
    }
}

}

TEST(JSONRoundTrip, RandomValuesReadBackEqual)
{
    std::mt19937_64 rng(20261216);
    for (int i = 0; i < 3000; ++i) {
        JSON value = randomValue(rng, 0);
        for (bool pretty : { false, true }) {
            std::string text = value.encode({ .pretty = pretty });
            auto back = JSON::decode(text);
            ASSERT_TRUE(back) << text << ": " << back.error().describe();
            ASSERT_EQ(*back, value) << text;
            ASSERT_EQ(back->hashValue(), value.hashValue()) << text;
            // Re-encoding must reproduce the text exactly, so each layout has a single canonical
            // form.
            ASSERT_EQ(back->encode({ .pretty = pretty }), text);
        }
    }
}
