#pragma once

// What the board window's address field makes of the text the user typed: the address to load,
// with a scheme chosen for local hosts, and the same address without a user name or password.

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// The text trimmed of white space and newlines, with "http://" in front when its host is local
// and "https://" when it is not. A local page name ("lumora:welcome") and any text containing
// "://" come back trimmed but otherwise unchanged; blank text comes back empty.
//
// Local hosts, decided on the host alone (user name, password and port removed, case ignored):
// "localhost" and names ending in ".localhost" or ".local"; IPv4 literals in 127.0.0.0/8,
// 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16; bracketed IPv6 literals.
std::string normalizedAddress(std::string_view text);

// The host part of typed text without a scheme, lower-cased: what normalizedAddress decides on.
std::string typedHost(std::string_view text);
bool isLocalHost(std::string_view host);

// Nothing when the address carries no user name or password; otherwise the address without
// them, or the welcome page name when no address can be formed from what is left.
std::optional<std::string> addressWithoutCredentials(std::string_view address);

// The text without white space and newlines at either end.
std::string_view trimmedAddress(std::string_view text);

}
