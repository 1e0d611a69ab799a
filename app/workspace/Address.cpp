#include "app/workspace/Address.h"

#include "core/base/LocalPages.h"
#include "core/base/URLComponents.h"

#include <array>
#include <charconv>

namespace lumora {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string lowercased(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Four dot-separated decimal numbers of at most three digits, each at most 255.
std::optional<std::array<int, 4>> ipv4Literal(std::string_view host)
{
    std::array<int, 4> parts {};
    for (int i = 0; i < 4; ++i) {
        std::size_t dot = host.find('.');
        // The last part is the rest of the text, so "1.2.3.4.5" fails because from_chars stops
        // before ".5".
        std::string_view part = i < 3 ? host.substr(0, dot) : host;
        if ((i < 3 && dot == std::string_view::npos) || part.empty() || part.size() > 3)
            return std::nullopt;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
        if (error != std::errc() || end != part.data() + part.size() || parts[i] > 255)
            return std::nullopt;
        if (i < 3)
            host.remove_prefix(dot + 1);
    }
    return parts;
}

// The authority's host when the text does not parse as a URL (it holds blanks, say): the text
// before the first "/", "?" or "#", after the last "@", before the port.
std::string_view hostByHand(std::string_view text)
{
    std::string_view authority = text.substr(0, text.find_first_of("/?#"));
    // The last "@" is used, so "a@b@host" gives "host".
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // A bracketed literal is kept with its brackets and any port after "]" is dropped; with no
    // "]", the whole authority is returned.
    if (authority.starts_with('[')) {
        std::size_t close = authority.find(']');
        return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

}

std::string_view trimmedAddress(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string typedHost(std::string_view text)
{
    if (auto parsed = URLComponents::parse("http://" + std::string(text)); parsed && parsed->host)
        return lowercased(*parsed->host);
    return lowercased(hostByHand(text));
}

bool isLocalHost(std::string_view host)
{
    // Any host that starts with a bracket counts as local.
    if (host.starts_with('['))
        return true;
    if (host == "localhost" || host.ends_with(".localhost") || host.ends_with(".local"))
        return true;
    auto ip = ipv4Literal(host);
    if (!ip)
        return false;
    auto [a, b, c, d] = *ip;
    (void)c;
    (void)d;
    // Matches 127.x.x.x, 10.x.x.x, 172.16–31.x.x and 192.168.x.x.
    return a == 127 || a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

std::string normalizedAddress(std::string_view text)
{
    std::string_view trimmed = trimmedAddress(text);
    if (trimmed.empty())
        return {};
    if (LocalPages::resource(trimmed) || trimmed.find("://") != std::string_view::npos)
        return std::string(trimmed);
    return (isLocalHost(typedHost(trimmed)) ? "http://" : "https://") + std::string(trimmed);
}

std::optional<std::string> addressWithoutCredentials(std::string_view address)
{
    if (auto parsed = URLComponents::parse(address)) {
        // Nothing to remove is reported as no result, not as the unchanged address.
        if (!parsed->userinfo || parsed->userinfo->empty())
            return std::nullopt;
        parsed->userinfo.reset();
        if (auto text = parsed->string())
            return *text;
        // If the URL cannot be written back, the welcome page is returned instead of the text that
        // held credentials.
        return std::string(LocalPages::welcome);
    }
    // Text that is not a well-formed URL (blanks, say) is still never stored with a password:
    // the user information of its authority is cut out by hand.
    std::size_t separator = address.find("://");
    if (separator == std::string_view::npos)
        return std::nullopt;
    std::size_t start = separator + 3;
    std::size_t end = address.find_first_of("/?#", start);
    std::string_view authority = address.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::size_t at = authority.rfind('@');
    // An "@" at the start of the authority means empty user information, so there is nothing to
    // cut.
    if (at == std::string_view::npos || at == 0)
        return std::nullopt;
    return std::string(address.substr(0, start)) + std::string(address.substr(start + at + 1));
}

}
