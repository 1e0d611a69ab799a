#pragma once

// The parts of a URL reference (scheme, authority, path, query, fragment), as written.
//
// The text must already be an encoded URL reference as a browser commits it: scheme and
// authority well-formed, no blanks, controls or non-ASCII characters anywhere (a browser
// percent-encodes those). Path, query and fragment are taken with the few extra characters
// (such as "[", "|" or a stray "%") that browsers leave unescaped there. Nothing is decoded,
// resolved or case-folded here; each part keeps its text exactly as it appeared, so recomposing
// an unchanged value gives back the input.

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct URLComponents {
    std::optional<std::string> scheme;   // without the ":"
    std::optional<std::string> userinfo; // without the "@"; only with an authority
    std::optional<std::string> host;     // present whenever there is an authority ("//"); may be empty
    std::optional<std::string> port;     // the digits after ":"; may be empty
    std::string path;                    // percent-encoded, possibly empty
    std::optional<std::string> query;    // without the "?"
    std::optional<std::string> fragment; // without the "#"

    // Nothing when the text is not a well-formed absolute URL or relative reference.
    static std::optional<URLComponents> parse(std::string_view text);

    // The text of the parts put back together; nothing when they cannot form one URL reference
    // that would parse back into the same parts (a path that does not start with "/" after an
    // authority, a path that starts with "//" without one, a scheme-less first segment with ":").
    std::optional<std::string> string() const;

    bool operator==(const URLComponents&) const = default;
};

}
