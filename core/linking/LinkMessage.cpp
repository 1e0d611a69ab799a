/*
 * Converts LinkMessage to and from JSON. json builds an object with the three required keys first,
 * then each optional field that is present. decode parses text and passes the value to fromJSON,
 * which checks the keys one at a time and returns the first problem as a LinkMessageError with a
 * readable message. Optional keys go through optionalMember, so a missing or null key leaves the
 * field empty.
 */
#include "core/linking/LinkMessage.h"

#include <cmath>

namespace lumora {

namespace {

using Failure = Unexpected<LinkMessageError>;

Failure failure(std::string message)
{
    return Failure(LinkMessageError { std::move(message) });
}

// A member that is missing or null reads as absent; a member of another kind is an error.
const JSON* optionalMember(const JSON::Members& members, std::string_view key)
{
    const JSON* value = members.find(key);
    return value && value->exists() ? value : nullptr;
}

}

JSON LinkMessage::json() const
{
    // Keys come out in a fixed order: type, from and seq, then the present optionals in field
    // order.
    JSON::Object members {
        { "type", type },
        { "from", from.string() },
        { "seq", seq },
    };
    if (progressX)
        members.emplace_back("progressX", *progressX);
    if (progressY)
        members.emplace_back("progressY", *progressY);
    if (ts)
        members.emplace_back("ts", *ts);
    if (url)
        members.emplace_back("url", *url);
    if (settle)
        members.emplace_back("settle", *settle);
    return JSON(std::move(members));
}

Expected<LinkMessage, LinkMessageError> LinkMessage::fromJSON(const JSON& value)
{
    if (!value.isObject())
        return failure("a link message must be a JSON object");
    const auto& members = value.object();
    LinkMessage message;

    const JSON* type = members.find("type");
    if (!type)
        return failure("missing key \"type\"");
    if (!type->isString())
        return failure("\"type\" must be a string");
    message.type = type->string();

    const JSON* from = members.find("from");
    if (!from)
        return failure("missing key \"from\"");
    if (!from->isString())
        return failure("\"from\" must be a string");
    auto id = UUID::parse(from->string());
    if (!id)
        return failure("\"from\" is not a valid UUID");
    message.from = *id;

    const JSON* seq = members.find("seq");
    if (!seq)
        return failure("missing key \"seq\"");
    // 2^63 is exactly representable; every double below it and at or above -2^63 converts.
    constexpr double limit = 9223372036854775808.0;
    // The condition checks isNumber before anything else. 42.0 becomes 42. 3.5 fails the trunc
    // test. NaN and infinities fail isfinite. 1e19 fails number >= limit.
    double number = seq->number();
    if (!seq->isNumber() || !std::isfinite(number) || std::trunc(number) != number || number < -limit || number >= limit)
        return failure("\"seq\" must be a whole number in the signed 64-bit range");
    message.seq = static_cast<std::int64_t>(number);

    // One loop over key and field-pointer pairs applies the same number check to all three numeric
    // fields. The first non-number in this order is the error reported. Values are not
    // range-checked here, so a progress of 7 is accepted.
    for (auto [key, field] : { std::pair { "progressX", &message.progressX }, std::pair { "progressY", &message.progressY }, std::pair { "ts", &message.ts } }) {
        if (const JSON* member = optionalMember(members, key)) {
            if (!member->isNumber())
                return failure(std::string("\"") + key + "\" must be a number");
            *field = member->number();
        }
    }
    if (const JSON* member = optionalMember(members, "url")) {
        if (!member->isString())
            return failure("\"url\" must be a string");
        message.url = member->string();
    }
    if (const JSON* member = optionalMember(members, "settle")) {
        if (!member->isBool())
            return failure("\"settle\" must be a Boolean");
        message.settle = member->boolean();
    }
    return message;
}

Expected<LinkMessage, LinkMessageError> LinkMessage::decode(std::string_view text)
{
    auto value = JSON::decode(text);
    // A parse failure is reported through the JSON error's own description; fromJSON never sees
    // it.
    if (!value)
        return failure(value.error().describe());
    return fromJSON(*value);
}

}
