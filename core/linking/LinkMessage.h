#pragma once

// What the link bus of a board hands to its owner for the other linked panes: a scroll frame,
// a navigation to follow, or a reload. A plain value with public fields; it also travels as a
// JSON object whose keys are the field names.

#include "core/base/Expected.h"
#include "core/base/JSON.h"
#include "core/base/UUID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct LinkMessageError {
    std::string message;
    bool operator==(const LinkMessageError&) const = default;
};

struct LinkMessage {
    std::string type;                     // "scroll", "navigate" or "reload"
    UUID from;                            // the pane the message was made for
    std::int64_t seq = 0;                 // the sender's sequence number, from 1
    std::optional<double> progressX;      // 0...1
    std::optional<double> progressY;      // 0...1
    std::optional<double> ts;             // bus time (ms) at which a scroll frame was flushed
    std::optional<std::string> url;       // the address to navigate to
    std::optional<bool> settle;           // true on the last frame of a scroll gesture

    // All eight fields equal; an absent optional equals only an absent one, and a NaN equals
    // nothing.
    bool operator==(const LinkMessage&) const = default;

    // "type", "from" (upper case) and "seq", then each optional field only when present.
    JSON json() const;
    std::string encode() const { return json().encode(); }

    // "type", "from" and "seq" are required and must have the right kind ("seq" a whole number
    // in the signed 64-bit range, "from" a UUID in either case); the other keys may be missing
    // or null. Unknown keys are ignored.
    static Expected<LinkMessage, LinkMessageError> fromJSON(const JSON& value);
    static Expected<LinkMessage, LinkMessageError> decode(std::string_view text);
};

}
