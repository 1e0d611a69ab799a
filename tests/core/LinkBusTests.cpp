// Addresses, identifiers and link messages; the bus's scenarios are golden replays under
// tests/fixtures/linkbus.

#include "core/base/URLComponents.h"
#include "core/base/UUID.h"
#include "core/linking/LinkBus.h"
#include "core/linking/LinkMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace lumora;

// Hex digits in either case are accepted, in the hyphenated 8-4-4-4-12 form only. Braces, spaces,
// missing or wrong separators, a non-hex digit and a short last group fail.
TEST(UUID, ParsesEitherCaseAndWritesUpperCase)
{
    auto lower = UUID::parse("0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9");
    auto upper = UUID::parse("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(lower->string(), "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
    // bytes() follows text order: the first pair is byte 0 and the last pair is byte 15.
    EXPECT_EQ(lower->bytes()[0], 0x0A);
    EXPECT_EQ(lower->bytes()[15], 0xF9);

    for (const char* bad : { "", "0A1B2C3D4E5F40618293A4B5C6D7E8F9", "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}",
             " 0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9", "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8FG",
             "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F", "0A1B2C3D-4E5F-4061-8293+A4B5C6D7E8F9" })
        EXPECT_FALSE(UUID::parse(bad)) << bad;
}

TEST(UUID, RandomIdsAreVersionFourAndDistinct)
{
    std::set<UUID> seen;
    for (int i = 0; i < 64; ++i) {
        UUID id = UUID::random();
        // The version sits in the high nibble of byte 6, and the variant bits 10 sit in the top of
        // byte 8.
        EXPECT_EQ(id.bytes()[6] >> 4, 4);
        EXPECT_EQ(id.bytes()[8] & 0xC0, 0x80);
        EXPECT_EQ(UUID::parse(id.string()), id);
        seen.insert(id);
    }
    // All 64 draws must differ. The set counts distinct ids using UUID's ordering.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(URLComponents, SplitsAndRecomposesUnchanged)
{
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        const char* path;
    };
    const Case cases[] = {
        { "https://example.test/a/b?q=1#frag", "https", "example.test", "/a/b" },
        { "http://user:pw@127.0.0.1:8080/", "http", "127.0.0.1", "/" },
        { "http://[::1]:80/x", "http", "[::1]", "/x" },
        { "https://example.test", "https", "example.test", "" },
        { "file:///tmp/x", "file", "", "/tmp/x" },
        { "lumora:welcome", "lumora", nullptr, "welcome" },
        { "mailto:a@b.test", "mailto", nullptr, "a@b.test" },
        { "/relative/path?x", nullptr, nullptr, "/relative/path" },
        { "https://example.test/%7Euser/caf%C3%A9", "https", "example.test", "/%7Euser/caf%C3%A9" },
        // What browsers leave unescaped in the addresses they commit.
        { "https://example.test/list[1]|x^?a[]=1&b={2}#frag#more", "https", "example.test", "/list[1]|x^" },
        { "https://example.test/100%", "https", "example.test", "/100%" },
        { "", nullptr, nullptr, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parts = URLComponents::parse(c.text);
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->scheme.value_or("<none>"), c.scheme ? c.scheme : "<none>");
        EXPECT_EQ(parts->host.value_or("<none>"), c.host ? c.host : "<none>");
        EXPECT_EQ(parts->path, c.path);
        EXPECT_EQ(parts->string(), c.text);
    }
}

TEST(URLComponents, RefusesMalformedText)
{
    // Refused: spaces, tabs, raw non-ASCII bytes, quotes, angle brackets, a backslash or | in the
    // host, a non-numeric port, unclosed or empty IPv6 brackets, two @ signs, bad percent escapes,
    // a scheme that starts with a digit, and an empty scheme.
    for (const char* bad : { "https://exa mple.test/", "https://example.test/a b", "https://example.test/caf\xC3\xA9",
             "https://example.test/a\tb", "https://example.test/?q=\"x\"", "https://example.test:80a/", "https://[::1/",
             "https://[]/", "https://a@b@c/", "https://ex%zzample.test/", "1http://example.test/", ":nothing",
             "https://example.test/<script>", "https://exa\\mple.test/", "https://exa|mple.test/" })
        EXPECT_FALSE(URLComponents::parse(bad)) << bad;
}

TEST(LinkBusAddresses, ValidURL)
{
    struct Case {
        const char* url;
        bool valid;
    };
    // Here validURL accepts lower-case http and https with a non-empty host after //. Other or
    // upper-case schemes, a missing authority and unparseable text are invalid.
    const Case cases[] = {
        { "https://example.test/", true },
        { "http://127.0.0.1:8080/page?x=1", true },
        { "http://[::1]/", true },
        { "https://example.test/search?tags[]=a|b", true },
        { "ftp://example.test/", false },
        { "HTTPS://example.test/", false },
        { "Http://example.test/", false },
        { "https://", false },
        { "https:///path", false },
        { "https:example.test", false },
        { "lumora:welcome", false },
        { "about:blank", false },
        { "example.test", false },
        { "https://exa mple.test/", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkBus::validURL(c.url), c.valid) << c.url;
}

TEST(LinkBusAddresses, Normalized)
{
    struct Case {
        const char* url;
        const char* normalized;
    };
    // normalized drops the fragment and any trailing slashes on the path, keeping a slash in the
    // query. It lower-cases scheme and host, but not the path or user info. Text it cannot parse
    // comes back unchanged.
    const Case cases[] = {
        { "https://example.test/", "https://example.test" },
        { "https://example.test/a/#frag", "https://example.test/a" },
        { "https://example.test/a///", "https://example.test/a" },
        { "https://example.test/a/?q=1#f", "https://example.test/a?q=1" },
        { "https://example.test/a?q=1/", "https://example.test/a?q=1/" },
        { "https://example.test/A%2f", "https://example.test/A%2f" },
        // Scheme and host are case-insensitive; the path is not.
        { "HTTPS://Example.TEST/Path/", "https://example.test/Path" },
        { "https://user:PW@Example.test:8080/", "https://user:PW@example.test:8080" },
        { "lumora:welcome", "lumora:welcome" },
        { "lumora:welcome/", "lumora:welcome" },
        { "not a url/", "not a url/" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkBus::normalized(c.url), c.normalized) << c.url;
}

TEST(LinkMessage, EqualityComparesEveryField)
{
    // Each field takes part in ==. A different ts, a missing ts, or settle set to false against an
    // unset settle each makes the messages differ.
    LinkMessage a;
    a.type = "scroll";
    a.from = *UUID::parse("00000000-0000-0000-0000-000000000001");
    a.seq = 3;
    a.progressX = 0;
    a.progressY = 0.5;
    a.ts = 10;
    EXPECT_EQ(a, a);

    LinkMessage laterFrame = a;
    laterFrame.ts = 11;
    EXPECT_NE(a, laterFrame);

    LinkMessage withoutTime = a;
    withoutTime.ts.reset();
    EXPECT_NE(a, withoutTime);

    LinkMessage settleFalse = a;
    settleFalse.settle = false;
    EXPECT_NE(a, settleFalse);

    LinkMessage notANumber = a;
    notANumber.progressX = std::nan("");
    // progressX compares as a double, so NaN makes a message unequal even to itself.
    EXPECT_NE(notANumber, notANumber);
}

TEST(LinkMessage, EncodesOnlyPresentFieldsAndRoundTrips)
{
    LinkMessage reload;
    reload.type = "reload";
    reload.from = *UUID::parse("a1b2c3d4-0000-4000-8000-00000000beef");
    reload.seq = 2;
    // Only present fields are encoded, with keys sorted and the sender id in upper case.
    EXPECT_EQ(reload.encode(), R"({"from":"A1B2C3D4-0000-4000-8000-00000000BEEF","seq":2,"type":"reload"})");

    LinkMessage frame = reload;
    frame.type = "scroll";
    frame.progressX = 0.25;
    frame.progressY = 1;
    frame.ts = 12.5;
    EXPECT_EQ(frame.json().object().keys(), (std::vector<std::string> { "from", "progressX", "progressY", "seq", "ts", "type" }));
    frame.settle = true;
    EXPECT_TRUE(frame.json()["settle"].boolean());

    LinkMessage navigate = reload;
    navigate.type = "navigate";
    navigate.url = "https://example.test/a?b=c#d";
    // Each kind of message must decode back equal to the message that was encoded.
    for (const LinkMessage& message : { reload, frame, navigate }) {
        auto decoded = LinkMessage::decode(message.encode());
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(*decoded, message);
    }

    auto broken = LinkMessage::decode("{\"type\":");
    ASSERT_FALSE(broken);
    // A decode failure passes on the JSON error, whose message includes the byte position.
    EXPECT_NE(broken.error().message.find("at byte"), std::string::npos);
}

TEST(LinkBus, IsAValueAndEachRegistrationHasItsOwnGeneration)
{
    UUID a = UUID::random();
    LinkBus bus;
    // Each registration returns a new generation id, even for the same pane and address, and the
    // member keeps the latest one.
    UUID first = bus.registerPane(a, "https://example.test/");
    UUID second = bus.registerPane(a, "https://example.test/");
    EXPECT_NE(first, second);
    EXPECT_EQ(bus.member(a)->generation, second);

    // Copying a LinkBus copies its members, so edits to the copy leave the original unchanged.
    // member returns null for a pane that was never registered.
    LinkBus copy = bus;
    copy.member(a)->url = "https://elsewhere.test/";
    copy.member(a)->notInSync = true;
    EXPECT_EQ(bus.member(a)->url, "https://example.test/");
    EXPECT_FALSE(bus.member(a)->notInSync);
    EXPECT_EQ(bus.member(UUID::random()), nullptr);
}
