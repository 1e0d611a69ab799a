/*
 * Decides how a pane may navigate: which addresses may load, which ports are refused, which
 * schemes stay in the frame, and how a navigation diagnostics line reads. Scheme checks parse the
 * address with URLComponents, except leadingScheme, which reads only the text before the first
 * colon. navigationVerdict combines the checks in a fixed order: the test-run refusal first, then
 * the current local page, then showable or frame-local addresses, and otherwise a refusal. The
 * functions keep no state.
 */
#include "app/panes/NavigationRules.h"

#include "core/base/URLComponents.h"
#include "core/linking/LinkBus.h"
#include "core/scripts/AnalyticsRules.h"

#include <algorithm>
#include <charconv>

namespace lumora {

namespace {

std::string lowercase(std::string_view text)
{
    // ASCII only: bytes outside A–Z, including those of multi-byte characters, pass through
    // unchanged.
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::optional<std::string> scheme(std::string_view address)
{
    auto parts = URLComponents::parse(address);
    // An unparsable address, or one without a scheme, yields nothing, so callers treat it as not
    // HTTP.
    if (!parts || !parts->scheme)
        return std::nullopt;
    return lowercase(*parts->scheme);
}

// The scheme of a URL text, lowercased, without checking the rest (a data: address may hold
// characters that a stricter reading refuses).
std::optional<std::string> leadingScheme(std::string_view text)
{
    // The first colon ends the scheme, so "Data:text/plain,a:b" yields "data" and later colons are
    // never read.
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = text[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // The first character must be a letter. Digits, '+', '-' and '.' may follow it, so
        // "1http:" yields nothing.
        if (!letter && !(i > 0 && other))
            return std::nullopt;
    }
    return lowercase(text.substr(0, colon));
}

bool hasCredentials(std::string_view address)
{
    auto parts = URLComponents::parse(address);
    // Any userinfo part the parser finds counts, whatever it holds.
    return parts && parts->userinfo.has_value();
}

}

std::string NavigationRules::httpErrorSentence(int status)
{
    return "HTTP " + std::to_string(status) + ": This page could not be loaded.";
}

bool NavigationRules::isHTTPAddress(std::string_view address)
{
    auto found = scheme(address);
    return found && (*found == "http" || *found == "https");
}

bool NavigationRules::refusedInTestRun(std::string_view address, bool testRun)
{
    // Outside a test run nothing is refused here. Within one, only HTTP addresses that are not
    // loopback are refused.
    return testRun && isHTTPAddress(address) && !AnalyticsRules::isLoopback(address);
}

std::optional<std::string_view> NavigationRules::addressRefusal(std::string_view address)
{
    // The scheme is checked first, so an address failing both checks reports httpOnlyAddress.
    if (!isHTTPAddress(address))
        return httpOnlyAddress;
    if (hasCredentials(address))
        return credentialsInAddress;
    return std::nullopt;
}

bool NavigationRules::usesBlockedPort(std::string_view address)
{
    // The ports WebKit refuses to use for http(s), in ascending order: as this engine answers a
    // load of each port from 0 to 11000 (the Fetch standard's bad ports with 0, and 3659, 4190
    // and the IRC ports 6665–6669, 6679 and 6697 besides).
    static constexpr int blocked[] = { 0, 1, 7, 9, 11, 13, 15, 17, 19, 20, 21, 22, 23, 25, 37, 42, 43, 53, 69, 77, 79, 87, 95,
        101, 102, 103, 104, 109, 110, 111, 113, 115, 117, 119, 123, 135, 137, 139, 143, 161, 179, 389, 427, 465, 512, 513,
        514, 515, 526, 530, 531, 532, 540, 548, 554, 556, 563, 587, 601, 636, 989, 990, 993, 995, 1719, 1720, 1723, 2049,
        3659, 4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080 };
    // Non-HTTP addresses, a missing or empty port and unparsable digits are never reported as
    // blocked. The table must stay ascending for binary_search: ":8080" gives false and ":6667"
    // gives true.
    if (!isHTTPAddress(address))
        return false;
    auto parts = URLComponents::parse(address);
    if (!parts || !parts->port || parts->port->empty())
        return false;
    int port = 0;
    const std::string& digits = *parts->port;
    // Every digit must be consumed, so trailing text or a value past int's range counts as not
    // blocked.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    return std::binary_search(std::begin(blocked), std::end(blocked), port);
}

bool NavigationRules::isFrameLocalScheme(std::string_view uri)
{
    auto found = leadingScheme(uri);
    if (!found)
        return false;
    if (*found == "data" || *found == "blob")
        return true;
    if (*found != "about")
        return false;
    // substr(6) skips "about:", whose scheme is five characters here. Query and fragment are cut,
    // so "about:blank#top" matches while "about:blank/x" does not.
    std::string_view page = uri.substr(6);
    page = page.substr(0, page.find_first_of("?#"));
    return page == "blank" || page == "srcdoc";
}

bool NavigationRules::isShowableMainFrameAddress(std::string_view uri)
{
    return LinkBus::validURL(uri) && !hasCredentials(uri);
}

NavigationRules::Verdict NavigationRules::navigationVerdict(std::optional<std::string_view> uri, bool testRun, bool currentLocalPage)
{
    // The test-run refusal comes before the local-page allowance, so even a local page cannot
    // reach a non-loopback HTTP address in a test run. With no uri, only a current local page is
    // allowed.
    if (uri && refusedInTestRun(*uri, testRun))
        return { false, loopbackRequired };
    if (currentLocalPage)
        return { true, std::nullopt };
    if (uri && (isShowableMainFrameAddress(*uri) || isFrameLocalScheme(*uri)))
        return { true, std::nullopt };
    return { false, httpOnlyNavigation };
}

bool NavigationRules::diagnosticsEnabled(const ProcessEnvironment& environment)
{
    auto found = environment.find("LUMORA_NAVIGATION_DIAGNOSTICS");
    // Only the exact value "1" enables diagnostics; "true" or "01" do not.
    return found != environment.end() && found->second == "1";
}

std::string NavigationRules::diagnosticsLine(double secondsSince1970, const UUID& pane, std::string_view event,
    std::string_view url, bool loading, bool attached, const std::optional<std::string>& title,
    const std::optional<std::string>& meta)
{
    char seconds[64];
    // Fixed notation with no precision writes the shortest text that reads back to the same value:
    // 12.5 gives "12.5", while 12 gives "12" and gets ".0" appended.
    auto written = std::to_chars(seconds, seconds + sizeof seconds, secondsSince1970, std::chars_format::fixed);
    std::string line = "NAV ";
    line.append(seconds, written.ptr);
    // Whole seconds still read as a time with a fraction.
    if (std::string_view(seconds, written.ptr - seconds).find_first_of(".e") == std::string_view::npos)
        line += ".0";
    line += ' ';
    line += pane.string();
    line += ' ';
    line += event;
    line += ' ';
    line += url;
    line += loading ? " loading=true" : " loading=false";
    line += attached ? " attached=true" : " attached=false";
    line += " title=";
    // A missing title or meta prints as nil, while an empty one prints nothing after the equals
    // sign.
    line += title ? oneLine(*title) : std::string("nil");
    line += " meta=";
    line += meta ? oneLine(*meta) : std::string("nil");
    return line;
}

// Works byte by byte, and each replaced byte or sequence becomes one space, so the result is never
// longer than the input and holds no line breaks.
std::string NavigationRules::oneLine(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        // Bytes below 0x20 and 0x7F each become a space, so "a\tb\n" gives "a b ". A 0xC2 byte
        // followed by 0x80–0x9F, and 0xE2 0x80 followed by 0xA8 or 0xA9, are replaced whole by one
        // space, and the index skips the bytes consumed. A lead byte too close to the end is
        // copied as it is.
        if (byte < 0x20 || byte == 0x7F) {
            result += ' ';
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80
            && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            result += ' ';
            ++i;
        } else if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
            && (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            result += ' ';
            i += 2;
        } else {
            // Every other byte is copied unchanged, including those of other multi-byte sequences.
            result += static_cast<char>(byte);
        }
    }
    return result;
}

}
