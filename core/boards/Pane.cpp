/*
 * Converts a Pane to and from its JSON object. encode writes the 17 required members
 * unconditionally, then each optional member only when it holds a value, so an absent optional
 * stays absent after a round trip. decode builds a pane with constructor defaults and overwrites
 * it member by member: first the UUID id, then the required text and boolean members in field
 * order, then the optional ones. It returns at the first bad member, so that error names it.
 * toolbarState is never written or read, so a decoded pane keeps its default "expanded".
 */
#include "core/boards/Pane.h"

#include <cmath>

namespace lumora {

// Only these six fields come from arguments; each is moved in, while id gets a fresh random UUID
// from its default and the rest keep their in-class defaults.
Pane::Pane(std::string deviceID, std::string posture, std::string osVersion, std::string browserID,
    std::string browserVersion, std::string layout)
    : deviceId(std::move(deviceID))
    , postureId(std::move(posture))
    , osVersion(std::move(osVersion))
    , browserId(std::move(browserID))
    , browserVersion(std::move(browserVersion))
    , layoutId(std::move(layout))
{
}

Expected<JSON, CodingError> Pane::encode() const
{
    JSON::Object members {
        { "id", id.string() },
        { "url", url },
        { "deviceId", deviceId },
        { "postureId", postureId },
        { "orientation", orientation },
        { "osVersion", osVersion },
        { "browserId", browserId },
        { "browserVersion", browserVersion },
        { "layoutId", layoutId },
        { "theme", theme },
        { "toolbar", toolbar },
        { "keyboardOpen", keyboardOpen },
        { "navigationMode", navigationMode },
        { "standalone", standalone },
        { "showBezel", showBezel },
        { "shadeSafeAreas", shadeSafeAreas },
        { "linked", linked },
    };
    if (keyboardHeightOverride) {
        // NaN and ±∞ have no JSON number form; this is the one way encoding can fail.
        if (!std::isfinite(*keyboardHeightOverride))
            return Unexpected(CodingError { "keyboardHeightOverride", "a number that JSON cannot represent" });
        members.emplace_back("keyboardHeightOverride", *keyboardHeightOverride);
    }
    // Appends after the required members, so optional keys follow them in the order of these
    // calls.
    auto optionalText = [&](const char* key, const std::optional<std::string>& value) {
        if (value)
            members.emplace_back(key, *value);
    };
    optionalText("viewportFit", viewportFit);
    optionalText("interactiveWidget", interactiveWidget);
    if (tabCount)
        members.emplace_back("tabCount", *tabCount);
    optionalText("capturePath", capturePath);
    optionalText("captureEngine", captureEngine);
    optionalText("captureFidelity", captureFidelity);
    return JSON(std::move(members));
}

namespace {

// Field readers of the JSON form. Each returns the error for `key`, or nothing.
std::optional<CodingError> requireText(const JSON& object, const char* key, std::string& out)
{
    // A missing member and one of the wrong type get different messages, so the caller can tell
    // them apart.
    const JSON& value = object[key];
    if (!value.exists())
        return CodingError { key, "missing required member" };
    if (!value.isString())
        return CodingError { key, "expected a string" };
    out = value.string();
    return std::nullopt;
}

std::optional<CodingError> requireBool(const JSON& object, const char* key, bool& out)
{
    const JSON& value = object[key];
    if (!value.exists())
        return CodingError { key, "missing required member" };
    if (!value.isBool())
        return CodingError { key, "expected true or false" };
    out = value.boolean();
    return std::nullopt;
}

// When the member is absent, `out` is left as it was; in decode that is the empty default from
// construction.
std::optional<CodingError> optionalText(const JSON& object, const char* key, std::optional<std::string>& out)
{
    const JSON& value = object[key];
    if (!value.exists())
        return std::nullopt;
    if (!value.isString())
        return CodingError { key, "expected a string" };
    out = value.string();
    return std::nullopt;
}

}

Expected<Pane, CodingError> Pane::decode(const JSON& value)
{
    if (!value.isObject())
        return Unexpected(CodingError { "", "expected a pane object" });

    // These values are placeholders: every one of them is overwritten by a required member below,
    // or decoding fails before returning. The id made here is replaced by the stored one.
    Pane pane("", "default", "27", "safari-ios", "27", "compact");

    const JSON& id = value["id"];
    if (!id.exists())
        return Unexpected(CodingError { "id", "missing required member" });
    if (!id.isString())
        return Unexpected(CodingError { "id", "expected a string" });
    auto uuid = UUID::parse(id.string());
    if (!uuid)
        return Unexpected(CodingError { "id", "not a valid UUID" });
    pane.id = *uuid;

    struct TextField {
        const char* key;
        // A pointer to a member lets one loop fill each text field through `pane.*field`.
        std::string Pane::*field;
    };
    // The required members in field order, so that the error names the first bad one.
    for (auto [key, field] : { TextField { "url", &Pane::url }, TextField { "deviceId", &Pane::deviceId },
             TextField { "postureId", &Pane::postureId }, TextField { "orientation", &Pane::orientation },
             TextField { "osVersion", &Pane::osVersion }, TextField { "browserId", &Pane::browserId },
             TextField { "browserVersion", &Pane::browserVersion }, TextField { "layoutId", &Pane::layoutId },
             TextField { "theme", &Pane::theme }, TextField { "toolbar", &Pane::toolbar } }) {
        if (auto error = requireText(value, key, pane.*field))
            return Unexpected(*error);
    }
    // keyboardOpen and navigationMode sit between the text loop and the boolean loop because that
    // is their field order, which decides which error is reported first.
    if (auto error = requireBool(value, "keyboardOpen", pane.keyboardOpen))
        return Unexpected(*error);
    if (auto error = requireText(value, "navigationMode", pane.navigationMode))
        return Unexpected(*error);
    for (auto [key, field] : { std::pair { "standalone", &Pane::standalone }, std::pair { "showBezel", &Pane::showBezel },
             std::pair { "shadeSafeAreas", &Pane::shadeSafeAreas }, std::pair { "linked", &Pane::linked } }) {
        if (auto error = requireBool(value, key, pane.*field))
            return Unexpected(*error);
    }

    const JSON& height = value["keyboardHeightOverride"];
    if (height.exists()) {
        if (!height.isNumber())
            return Unexpected(CodingError { "keyboardHeightOverride", "expected a number" });
        pane.keyboardHeightOverride = height.number();
    }
    if (auto error = optionalText(value, "viewportFit", pane.viewportFit))
        return Unexpected(*error);
    if (auto error = optionalText(value, "interactiveWidget", pane.interactiveWidget))
        return Unexpected(*error);
    const JSON& tabs = value["tabCount"];
    if (tabs.exists()) {
        // Worked cases: 3.0 gives 3; 3.5 fails the trunc test; 1e19 is past the upper bound.
        // -9223372036854775808.0 is accepted because it equals the smallest int64, while
        // 9223372036854775808.0 is one above the largest and is rejected.
        double n = tabs.number();
        // Only integral numbers inside the 64-bit signed range have an integer value.
        if (!tabs.isNumber() || !std::isfinite(n) || std::trunc(n) != n || n < -9223372036854775808.0
            || n >= 9223372036854775808.0)
            return Unexpected(CodingError { "tabCount", "expected an integer" });
        pane.tabCount = static_cast<std::int64_t>(n);
    }
    if (auto error = optionalText(value, "capturePath", pane.capturePath))
        return Unexpected(*error);
    if (auto error = optionalText(value, "captureEngine", pane.captureEngine))
        return Unexpected(*error);
    if (auto error = optionalText(value, "captureFidelity", pane.captureFidelity))
        return Unexpected(*error);
    // toolbarState is still the constructor's "expanded", whatever the JSON held.
    return pane;
}

}
