/*
 * Tests AnalyticsRules, which turns a blocklist into WebKit content-blocker rules. Each
 * alternation group is multiplied out into separate variants, each variant is encoded as a
 * case-insensitive block rule, the blocklist resource is read and validated through
 * ResourceBundle, and loopback URLs are recognised and exempted. LibraryRoot points the
 * process-wide library-root override at a fresh temporary folder and clears it on destruction, so
 * blocklist tests only see the file they write. loadsUnder replays encoded rules with std::regex,
 * so the loopback exemption is checked against actual URLs and not against the rule text.
 */
#include "core/base/JSON.h"
#include "core/base/ResourceBundle.h"
#include "core/scripts/AnalyticsRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

using lumora::AnalyticsRules;
using lumora::AnalyticsRulesError;
using lumora::ResourceBundle;
using Kind = lumora::AnalyticsRulesError::Kind;
using Strings = std::vector<std::string>;

namespace {

// Points the library bundle at a folder of its own for the length of a test.
class LibraryRoot {
public:
    // The folder name joins the process id with a per-process counter, so roots built one after
    // another in the case loops never share a folder. The catalogue subfolder is created before
    // the override is set, because write places the blocklist there by default.
    LibraryRoot()
        : m_root(std::filesystem::temp_directory_path() / ("lumora-analytics-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++)))
    {
        std::filesystem::create_directories(m_root / "catalogue");
        ResourceBundle::overrideLibraryRoot(m_root);
    }
    // The override is cleared before the folder is deleted, so no later call resolves into a
    // half-removed tree. The error_code overload keeps remove_all from throwing out of a
    // destructor.
    ~LibraryRoot()
    {
        ResourceBundle::overrideLibraryRoot(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    // std::ofstream truncates the file, so a second write replaces the first;
    // MissingResourceAndRereads relies on that.
    void write(const std::string& text, const std::string& folder = "catalogue")
    {
        std::ofstream(m_root / folder / "analytics-blocklist.json") << text;
    }

private:
    // An inline static member needs no out-of-class definition; it only grows, which keeps folder
    // names unique for the process's lifetime.
    static inline int s_counter = 0;
    std::filesystem::path m_root;
};

// Records a non-fatal failure and returns an empty list, because gtest's ASSERT macros can only be
// used in functions returning void.
Strings variants(const std::string& pattern)
{
    auto result = AnalyticsRules::webKitVariants(pattern);
    EXPECT_TRUE(result.has_value()) << pattern << ": " << (result ? "" : result.error().message);
    return result ? *result : Strings {};
}

// Builds "x" followed by count copies of "(a|b)", which has 2^count variants; for example, 2 gives
// "x(a|b)(a|b)" with four.
std::string twoWayGroups(int count)
{
    std::string pattern = "x";
    for (int i = 0; i < count; ++i)
        pattern += "(a|b)";
    return pattern;
}

}

// Only a group containing a bar is split, one variant per branch, and the results are sorted. In
// "(x|(y|z))" the inner group's two choices still multiply when the outer branch x drops them, so
// "(x)" appears twice. "((y))" sorts first because '(' comes before 'x'. An empty branch gives
// "()".
TEST(AnalyticsRulesVariants, MultipliesAlternationOut)
{
    struct Case {
        std::string pattern;
        Strings expected;
    } cases[] = {
        { "plain\\.example/collect", { "plain\\.example/collect" } },
        { "", { "" } },
        { "a|b", { "a|b" } },                         // a bar outside any group stays
        { "a(b|c)d", { "a(b)d", "a(c)d" } },
        { "x(b|a)", { "x(a)", "x(b)" } },             // sorted
        { "[(|)]", { "[(|)]" } },                     // inside a class
        { "a\\(b|c\\)", { "a\\(b|c\\)" } },           // escaped parentheses
        { "(x|(y|z))", { "((y))", "((z))", "(x)", "(x)" } }, // repeats stay
        { "(a|b)(c|d)", { "(a)(c)", "(a)(d)", "(b)(c)", "(b)(d)" } },
        { "(ab)+", { "(ab)+" } },                    // no bars: quantifier allowed
        { "(?:ab)", { "(?:ab)" } },
        { "((a|b)", { "((a)", "((b)" } },             // the unclosed outer group is left
        { "(a|b|)", { "()", "(a)", "(b)" } },
        { "[a\\]|(]b", { "[a\\]|(]b" } },             // escaped bracket keeps the class open
    };
    for (const auto& c : cases)
        EXPECT_EQ(variants(c.pattern), c.expected) << c.pattern;
}

// A group with bars that carries a quantifier, is non-capturing or lookahead, or sits inside a
// quantified group is refused as CorruptFile with code 259. Six two-way groups (64 variants) pass,
// while seven (128) fail as TooLarge with code 263, so the cap lies between those counts.
TEST(AnalyticsRulesVariants, RefusesWhatCannotBeMultipliedOut)
{
    for (std::string pattern : { "(a|b)?", "(a|b)*", "(a|b)+", "(a|b){2}", "(?:a|b)", "(?=a|b)", "x((a|b)|c)*" }) {
        auto result = AnalyticsRules::webKitVariants(pattern);
        ASSERT_FALSE(result.has_value()) << pattern;
        EXPECT_EQ(result.error().kind, Kind::CorruptFile) << pattern;
        EXPECT_EQ(result.error().code, 259);
    }
    EXPECT_EQ(variants(twoWayGroups(6)).size(), 64u);
    auto seven = AnalyticsRules::webKitVariants(twoWayGroups(7));
    ASSERT_FALSE(seven.has_value());
    EXPECT_EQ(seven.error().kind, Kind::TooLarge);
    EXPECT_EQ(seven.error().code, 263);
}

TEST(AnalyticsRulesVariants, ReadsCharactersNotBytes)
{
    // A backslash followed by a combining mark is one character that escapes nothing.
    EXPECT_EQ(variants("\\\u0301(a|b)"), (Strings { "\\\u0301(a)", "\\\u0301(b)" }));
    // The two bytes of é pass through unchanged, and the group after them still splits.
    EXPECT_EQ(variants("caf\u00e9/(x|y)"), (Strings { "caf\u00e9/(x)", "caf\u00e9/(y)" }));
}

// Each variant becomes its own block rule, with "/" written as "\/" in the JSON. Variants of one
// filter come out sorted (x before y), while the filters keep their input order, so "a" comes
// last.
TEST(AnalyticsRulesEncoding, OneRulePerVariantWithEscapedSolidus)
{
    auto single = AnalyticsRules::encodedRules(Strings { "example.com/collect" });
    ASSERT_TRUE(single.has_value()) << single.error().message;
    EXPECT_EQ(*single,
        R"J([{"action":{"type":"block"},"trigger":{"url-filter":"example.com\/collect","url-filter-is-case-sensitive":false}}])J");

    auto several = AnalyticsRules::encodedRules(Strings { "b/(y|x)", "a" });
    ASSERT_TRUE(several.has_value());
    EXPECT_EQ(*several,
        R"J([{"action":{"type":"block"},"trigger":{"url-filter":"b\/(x)","url-filter-is-case-sensitive":false}},)J"
        R"J({"action":{"type":"block"},"trigger":{"url-filter":"b\/(y)","url-filter-is-case-sensitive":false}},)J"
        R"J({"action":{"type":"block"},"trigger":{"url-filter":"a","url-filter-is-case-sensitive":false}}])J");
}

// An empty list is CorruptFile. An empty filter fails with code 259 even after a valid one, and an
// invalid regular expression is InvalidPattern with the pattern in the message.
TEST(AnalyticsRulesEncoding, ChecksEveryFilterBeforeProducingAnything)
{
    auto empty = AnalyticsRules::encodedRules(Strings {});
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().kind, Kind::CorruptFile);

    auto emptyFilter = AnalyticsRules::encodedRules(Strings { "ok", "" });
    ASSERT_FALSE(emptyFilter.has_value());
    EXPECT_EQ(emptyFilter.error().code, 259);

    auto unclosed = AnalyticsRules::encodedRules(Strings { "fine", "broken[" });
    ASSERT_FALSE(unclosed.has_value());
    EXPECT_EQ(unclosed.error().kind, Kind::InvalidPattern);
    EXPECT_NE(unclosed.error().message.find("broken["), std::string::npos);

    // A valid regular expression that cannot be multiplied out fails only in the second pass.
    auto quantified = AnalyticsRules::encodedRules(Strings { "(a|b)*", "broken(" });
    // "broken(" is caught in the first pass, before "(a|b)*" reaches expansion, so InvalidPattern
    // wins over CorruptFile.
    ASSERT_FALSE(quantified.has_value());
    EXPECT_EQ(quantified.error().kind, Kind::InvalidPattern);
    auto onlyQuantified = AnalyticsRules::encodedRules(Strings { "(a|b)*" });
    ASSERT_FALSE(onlyQuantified.has_value());
    EXPECT_EQ(onlyQuantified.error().kind, Kind::CorruptFile);
}

// In a valid file, unknown entry keys such as "extra" are ignored and filters come back unexpanded
// in file order. encodedRules() with no argument encodes exactly those filters. defaultEnabled
// must be true, fidelityNote must match exactly, and entries and their filters must be non-empty,
// or the result is CorruptFile. A wrong shape or wrong types give DecodeFailed.
TEST(AnalyticsRulesBlocklist, ValidatesTheResource)
{
    const std::string good = R"J({"defaultEnabled":true,"fidelityNote":"Analytics requests were blocked",
        "entries":[{"id":"a","urlFilter":"one/(x|y)","extra":1},{"id":"b","urlFilter":"two"}]})J";
    {
        // The block scope destroys this root, and clears the override, before the case loop
        // creates its own.
        LibraryRoot root;
        root.write(good);
        auto filters = AnalyticsRules::filters();
        ASSERT_TRUE(filters.has_value()) << filters.error().message;
        EXPECT_EQ(*filters, (Strings { "one/(x|y)", "two" }));
        auto rules = AnalyticsRules::encodedRules();
        ASSERT_TRUE(rules.has_value());
        EXPECT_EQ(*rules, *AnalyticsRules::encodedRules(Strings { "one/(x|y)", "two" }));
    }

    struct Case {
        const char* name;
        std::string text;
        Kind kind;
    } cases[] = {
        { "disabled", R"J({"defaultEnabled":false,"fidelityNote":"Analytics requests were blocked","entries":[{"id":"a","urlFilter":"x"}]})J", Kind::CorruptFile },
        { "other note", R"J({"defaultEnabled":true,"fidelityNote":"Analytics were blocked","entries":[{"id":"a","urlFilter":"x"}]})J", Kind::CorruptFile },
        { "no entries", R"J({"defaultEnabled":true,"fidelityNote":"Analytics requests were blocked","entries":[]})J", Kind::CorruptFile },
        { "empty filter", R"J({"defaultEnabled":true,"fidelityNote":"Analytics requests were blocked","entries":[{"id":"a","urlFilter":"x"},{"id":"b","urlFilter":""}]})J", Kind::CorruptFile },
        { "missing id", R"J({"defaultEnabled":true,"fidelityNote":"Analytics requests were blocked","entries":[{"urlFilter":"x"}]})J", Kind::DecodeFailed },
        { "flag as text", R"J({"defaultEnabled":"true","fidelityNote":"Analytics requests were blocked","entries":[{"id":"a","urlFilter":"x"}]})J", Kind::DecodeFailed },
        { "not JSON", "{\"defaultEnabled\":", Kind::DecodeFailed },
        { "a list", "[]", Kind::DecodeFailed },
    };
    for (const auto& c : cases) {
        LibraryRoot root;
        root.write(c.text);
        auto filters = AnalyticsRules::filters();
        ASSERT_FALSE(filters.has_value()) << c.name;
        EXPECT_EQ(filters.error().kind, c.kind) << c.name << ": " << filters.error().message;
        if (c.kind == Kind::CorruptFile) {
            EXPECT_EQ(filters.error().code, 259) << c.name;
        }
        auto rules = AnalyticsRules::encodedRules();
        ASSERT_FALSE(rules.has_value()) << c.name;
        // encodedRules() reports the same error as filters(), so its failures come from loading
        // the list.
        EXPECT_EQ(rules.error(), filters.error()) << c.name;
    }
}

// An absent blocklist is NoSuchFile with code 4.
TEST(AnalyticsRulesBlocklist, MissingResourceAndRereads)
{
    LibraryRoot root;
    auto missing = AnalyticsRules::filters();
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, Kind::NoSuchFile);
    EXPECT_EQ(missing.error().code, 4);

    // Nothing is cached: a file that appears later is read on the next call.
    root.write(R"J({"defaultEnabled":true,"fidelityNote":"Analytics requests were blocked","entries":[{"id":"a","urlFilter":"x"}]})J");
    // value_or turns a failed load into a mismatch and not an exception from value().
    EXPECT_EQ(AnalyticsRules::filters().value_or(Strings {}), Strings { "x" });
    root.write(R"J({"defaultEnabled":true,"fidelityNote":"Analytics requests were blocked","entries":[{"id":"a","urlFilter":"y"}]})J");
    EXPECT_EQ(AnalyticsRules::filters().value_or(Strings {}), Strings { "y" });
}

TEST(AnalyticsRulesBlocklist, FixtureListExpandsAndEncodes)
{
    // Both reads happen before the override is cleared, so a failing ASSERT below cannot leave the
    // override set for later tests.
    ResourceBundle::overrideLibraryRoot(std::filesystem::path(LUMORA_FIXTURES_DIR) / "analytics");
    auto filters = AnalyticsRules::filters();
    auto rules = AnalyticsRules::encodedRules();
    ResourceBundle::overrideLibraryRoot(std::nullopt);
    ASSERT_TRUE(filters.has_value()) << filters.error().message;
    EXPECT_EQ(filters->size(), 3u);
    ASSERT_TRUE(rules.has_value());
    // One fixture filter has the alternation collect|track under "/beacon/", and it must appear as
    // one rule per branch.
    EXPECT_NE(rules->find(R"J("url-filter":"\/beacon\/(collect)")J"), std::string::npos) << *rules;
    EXPECT_NE(rules->find(R"J("url-filter":"\/beacon\/(track)")J"), std::string::npos) << *rules;
}

TEST(AnalyticsRulesLoopback, HostsOfThisMachineOnly)
{
    struct Case {
        const char* url;
        bool loopback;
    } cases[] = {
        { "http://localhost/", true },
        { "http://LOCALHOST:8080/page", true },
        { "https://127.0.0.1", true },
        { "http://127.0.0.1:4000/a?b#c", true },
        { "http://[::1]:80/", true },
        { "http://user:pw@localhost/", true },
        { "http://127.0.0.2/", false },
        { "http://localhost.example.com/", false },
        { "http://example.com/?next=http://localhost/", false },
        { "http://example.com@evil/", false },
        // A loopback host written as the user part of another host's address.
        { "http://127.0.0.1:pw@192.0.2.2:18733/x", false },
        { "http://127.0.0.1@192.0.2.2/", false },
        { "http://localhost:x@192.0.2.2/", false },
        { "http://u@[::1]@192.0.2.2/", false },
        { "file:///tmp/x.html", false },
        { "about:blank", false },
        { "lumora:welcome", false },
        { "localhost", false },
        { "", false },
        { "http://[::1", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnalyticsRules::isLoopback(c.url), c.loopback) << c.url;
}

namespace {

// Whether the content blocker lets `url` load under `rules`, read as WebKit reads them: rules in
// order, a matching "block" blocks, a matching "ignore-previous-rules" lifts what came before;
// patterns match without regard to case unless a rule says otherwise.
bool loadsUnder(std::string_view rules, const std::string& url)
{
    auto list = lumora::JSON::decode(rules);
    EXPECT_TRUE(list.has_value());
    bool blocked = false;
    // If decoding fails, the EXPECT above records it, and value_or falls back to an empty JSON for
    // the loop.
    for (const auto& rule : list.value_or(lumora::JSON()).array()) {
        auto flags = std::regex::ECMAScript;
        // Case-insensitive matching is added unless the rule says otherwise; the rules tested here
        // write that flag as false.
        if (!rule["trigger"]["url-filter-is-case-sensitive"].boolean())
            flags |= std::regex::icase;
        // regex_search matches anywhere in the URL, as WebKit does, so any anchoring has to be
        // written into the filter itself.
        if (!std::regex_search(url, std::regex(rule["trigger"]["url-filter"].string(), flags)))
            continue;
        const std::string& type = rule["action"]["type"].string();
        // Matching rules are applied in order, so the last matching block or ignore-previous-rules
        // decides the outcome.
        if (type == "block")
            blocked = true;
        else if (type == "ignore-previous-rules")
            blocked = false;
    }
    return !blocked;
}

}

// Any URL loads only if its host is exactly a loopback one, with any port, path, query or
// fragment, or if it uses about, data, blob or file. Blob URLs whose inner origin is loopback load
// too. A user part blocks the URL even when the host after it is loopback, including a
// percent-encoded one. A host that only begins like a loopback name is blocked.
TEST(AnalyticsRulesLoopback, OnlyRulesExemptTheLoopbackHostsExactly)
{
    struct Case {
        const char* url;
        bool loads;
    } cases[] = {
        { "http://127.0.0.1/", true },
        { "http://127.0.0.1:8080/pixel.gif?x", true },
        { "http://127.0.0.1", true },
        { "http://127.0.0.1:8080", true },
        { "http://127.0.0.1?x", true },
        { "http://127.0.0.1:9#x", true },
        { "https://LOCALHOST:3000/a", true },
        { "ws://localhost:4000/socket", true },
        { "http://[::1]/", true },
        { "http://[::1]:80/x", true },
        { "about:blank", true },
        { "data:image/gif;base64,R0lGOD", true },
        { "blob:http://127.0.0.1:8080/5C0E", true },
        { "file:///tmp/page.html", true },
        // A user part is never exempt: the loopback name in it is not the host.
        { "http://127.0.0.1:pw@192.0.2.2:18733/x", false },
        { "http://127.0.0.1@192.0.2.2/", false },
        { "http://127.0.0.1:80@192.0.2.2/", false },
        { "http://localhost:x@192.0.2.2/", false },
        { "http://localhost@192.0.2.2/", false },
        { "http://[::1]:pw@192.0.2.2/", false },
        { "http://u@[::1]@192.0.2.2/", false },
        { "http://u%40%5B::1%5D@192.0.2.2/", false },
        { "http://user@127.0.0.1/", false },
        { "http://user:pw@localhost:8080/", false },
        // Other hosts that begin like a loopback one.
        { "http://127.0.0.1.example.com/", false },
        { "http://127.0.0.10/", false },
        { "http://localhost.example.com/", false },
        { "http://localhostx/", false },
        { "http://127.0.0.2/", false },
        { "http://[::1]x/", false },
        { "https://example.com/?next=http://127.0.0.1/", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadsUnder(AnalyticsRules::loopbackOnlyRules(), c.url), c.loads) << c.url;
}

// These notes are compared as exact texts; the blocklist's fidelityNote must equal blockedNote.
TEST(AnalyticsRulesNotes, Texts)
{
    EXPECT_EQ(AnalyticsRules::blockedNote, "Analytics requests were blocked");
    EXPECT_EQ(AnalyticsRules::nativeSafariNote, "Analytics not blocked in real Safari");
}
