#include "core/base/URLComponents.h"

namespace lumora {

namespace {

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUnreserved(char c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelimiter(char c)
{
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

// True when every character of `text` is allowed by `allowed` or starts a "%" escape of two
// hexadecimal digits.
template<typename Allowed>
bool consistsOf(std::string_view text, Allowed allowed)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (!allowed(c))
            return false;
    }
    return true;
}

// Path, query and fragment take what a browser leaves unescaped in the address it commits:
// every visible ASCII character but the few it always escapes there. A "%" is taken as it
// stands, since a browser keeps a stray one too.
bool isCommittedCharacter(char c)
{
    return c > ' ' && c < 0x7F && c != '"' && c != '<' && c != '>';
}

bool isPathOrQuery(std::string_view text)
{
    for (char c : text) {
        if (!isCommittedCharacter(c) || c == '#')
            return false;
    }
    return true;
}

bool isFragment(std::string_view text)
{
    for (char c : text) {
        if (!isCommittedCharacter(c))
            return false;
    }
    return true;
}

bool isValidScheme(std::string_view text)
{
    if (text.empty() || !isAlpha(text.front()))
        return false;
    for (char c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

bool isValidIPLiteral(std::string_view inside)
{
    // IPv6 addresses and the "v<hex>.<text>" future form; the exact address grammar is left to
    // whoever connects, what matters here is that nothing outside the bracket alphabet slips in.
    if (inside.empty())
        return false;
    for (char c : inside) {
        if (!isUnreserved(c) && !isSubDelimiter(c) && c != ':')
            return false;
    }
    return true;
}

bool parseAuthority(std::string_view authority, URLComponents& out)
{
    auto at = authority.find('@');
    if (at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        if (!consistsOf(userinfo, [](char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':'; }))
            return false;
        out.userinfo = std::string(userinfo);
        authority.remove_prefix(at + 1);
    }

    std::string_view host;
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos || !isValidIPLiteral(authority.substr(1, close - 1)))
            return false;
        host = authority.substr(0, close + 1);
        rest = authority.substr(close + 1);
    } else {
        auto colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view {} : authority.substr(colon);
        if (!consistsOf(host, [](char c) { return isUnreserved(c) || isSubDelimiter(c); }))
            return false;
    }
    if (!rest.empty()) {
        if (rest.front() != ':')
            return false;
        std::string_view port = rest.substr(1);
        for (char c : port) {
            if (!isDigit(c))
                return false;
        }
        out.port = std::string(port);
    }
    out.host = std::string(host);
    return true;
}

}

std::optional<URLComponents> URLComponents::parse(std::string_view text)
{
    URLComponents result;

    auto hash = text.find('#');
    if (hash != std::string_view::npos) {
        std::string_view fragment = text.substr(hash + 1);
        if (!isFragment(fragment))
            return std::nullopt;
        result.fragment = std::string(fragment);
        text = text.substr(0, hash);
    }

    auto question = text.find('?');
    if (question != std::string_view::npos) {
        std::string_view query = text.substr(question + 1);
        if (!isPathOrQuery(query))
            return std::nullopt;
        result.query = std::string(query);
        text = text.substr(0, question);
    }

    // A scheme is whatever precedes the first ":" when no "/" comes before it; a relative
    // reference may not have a ":" in its first segment, so a bad scheme is a bad reference.
    auto colon = text.find(':');
    if (colon != std::string_view::npos && text.substr(0, colon).find('/') == std::string_view::npos) {
        std::string_view scheme = text.substr(0, colon);
        if (!isValidScheme(scheme))
            return std::nullopt;
        result.scheme = std::string(scheme);
        text.remove_prefix(colon + 1);
    }

    if (text.starts_with("//")) {
        text.remove_prefix(2);
        auto slash = text.find('/');
        if (!parseAuthority(text.substr(0, slash), result))
            return std::nullopt;
        text = slash == std::string_view::npos ? std::string_view {} : text.substr(slash);
    }

    if (!isPathOrQuery(text))
        return std::nullopt;
    result.path = std::string(text);
    return result;
}

std::optional<std::string> URLComponents::string() const
{
    std::string text;
    if (scheme) {
        if (!isValidScheme(*scheme))
            return std::nullopt;
        text += *scheme;
        text += ':';
    }
    if (host) {
        if (!path.empty() && path.front() != '/')
            return std::nullopt;
        text += "//";
        if (userinfo) {
            text += *userinfo;
            text += '@';
        }
        text += *host;
        if (port) {
            text += ':';
            text += *port;
        }
    } else {
        if (path.starts_with("//"))
            return std::nullopt;
        if (!scheme && path.substr(0, path.find('/')).find(':') != std::string::npos)
            return std::nullopt;
    }
    text += path;
    if (query) {
        text += '?';
        text += *query;
    }
    if (fragment) {
        text += '#';
        text += *fragment;
    }
    return text;
}

}
