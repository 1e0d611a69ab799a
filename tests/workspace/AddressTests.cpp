/*
 * Checks two address helpers against tables of typed text and expected results. normalizedAddress
 * trims the text and keeps anything that already has a scheme or is a local page. It gives a bare
 * host http when the host is local: localhost, a .local or .localhost name, a loopback or private
 * IPv4 address, or a bracketed IPv6 literal. Any other host gets https. addressWithoutCredentials
 * returns the address with its user information cut out, or nothing when there is none to cut.
 */
#include "app/workspace/Address.h"

#include <gtest/gtest.h>

using namespace lumora;

TEST(Address, NormalisedByHost)
{
    struct Case {
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        { "example.com/a", "https://example.com/a" },
        { "localhost:3000", "http://localhost:3000" },
        { "LocalHost:3000/x", "http://LocalHost:3000/x" },
        { "app.localhost/x", "http://app.localhost/x" },
        { "printer.local/x", "http://printer.local/x" },
        { "172.20.0.5:8080", "http://172.20.0.5:8080" },
        { "172.16.0.1", "http://172.16.0.1" },
        { "172.31.255.255/a", "http://172.31.255.255/a" },
        { "192.168.1.2", "http://192.168.1.2" },
        { "127.8.9.10:8/p", "http://127.8.9.10:8/p" },
        { " 10.0.0.2\n", "http://10.0.0.2" },
        { "[::1]:8000", "http://[::1]:8000" },
        { "[fe80::1]/x", "http://[fe80::1]/x" },
        // Names that only begin or contain a local word are remote hosts.
        { "localhost.evil.com", "https://localhost.evil.com" },
        { "www.localbank.com", "https://www.localbank.com" },
        { "printer.local.example.com", "https://printer.local.example.com" },
        { "10.example.com", "https://10.example.com" },
        { "127.example.com/x", "https://127.example.com/x" },
        { "192.168.example.com", "https://192.168.example.com" },
        { "172.32.0.1", "https://172.32.0.1" },
        { "172.15.0.1", "https://172.15.0.1" },
        { "10.0.0.256", "https://10.0.0.256" },
        // The host decides, not the user information before it or the path after it.
        { "u:p@127.0.0.1:8/x", "http://u:p@127.0.0.1:8/x" },
        { "localhost@evil.com/x", "https://localhost@evil.com/x" },
        { "evil.com/localhost", "https://evil.com/localhost" },
        { "example.com/a b", "https://example.com/a b" },
        { "localhost/a b", "http://localhost/a b" },
        // Unchanged but trimmed: schemes and local pages.
        { "ftp://x", "ftp://x" },
        { "  http://example.com  ", "http://example.com" },
        { "lumora:welcome", "lumora:welcome" },
        { "\tlumora:probe\n", "lumora:probe" },
        // Blank text is no address.
        { "", "" },
        { " \n\t", "" },
    };
    // The typed text is printed between quotes on failure, so rows that differ only in surrounding
    // whitespace can still be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(normalizedAddress(c.typed), c.expected) << "typed: '" << c.typed << "'";
}

// An @ in the path or query is not user information, and schemes without an authority such as
// mailto have none, so those rows expect nothing back.
TEST(Address, CredentialsAreCutOut)
{
    struct Case {
        const char* address;
        // Empty when the address holds no user information to remove.
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "http://u:p@127.0.0.1:8/x", "http://127.0.0.1:8/x" },
        { "https://user@example.com/", "https://example.com/" },
        { "https://:secret@example.com", "https://example.com" },
        { "https://a@b@example.com/p?q#f", "https://example.com/p?q#f" },
        // Not a well-formed URL, still never kept with its password.
        { "https://u:p@example.com/a b", "https://example.com/a b" },
        { "https://example.com/a@b", std::nullopt },
        { "https://example.com/?mail=a@b", std::nullopt },
        { "http://127.0.0.1:8/y", std::nullopt },
        { "lumora:welcome", std::nullopt },
        { "mailto:a@b", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(addressWithoutCredentials(c.address), c.expected) << c.address;
}
