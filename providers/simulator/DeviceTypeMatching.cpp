/*
 * Decides whether a simulator device type, listed as JSON, stands for a requested catalogue id.
 * The id is compared by name first, using its alias when it has one, and failing that an iPad
 * family id is looked for as a fragment of the device type's identifier. When a screen size is
 * known and the device type has a bundle path, its capabilities.plist is read and its primary
 * display in points must agree. A match on family alone counts only after that check.
 * matchingDeviceType walks the listing in order and returns the first device type that passes.
 */
#include "providers/simulator/DeviceTypeMatching.h"

#include "providers/simulator/PropertyList.h"
#include "providers/simulator/SimulatorNames.h"

#include "core/base/FileError.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

namespace lumora::IOSSimulatorProvider {

namespace {

// Catalogue ids whose simulator name does not reduce from the id itself; nameMatches compares this
// name instead of the id.
constexpr std::pair<std::string_view, std::string_view> aliases[] = {
    { "iphone-se-3", "iPhone SE (3rd generation)" },
    { "ipad-11", "iPad (11th generation)" },
};

// Identifier fragments for iPad ids. familyMatches looks for "." followed by the fragment, so
// "ipad-pro-11" matches an identifier containing ".ipad-pro-11-inch-" in any letter case.
constexpr std::pair<std::string_view, std::string_view> families[] = {
    { "ipad-pro-11", "ipad-pro-11-inch-" },
    { "ipad-pro-13", "ipad-pro-13-inch-" },
    { "ipad-air-11", "ipad-air-11-inch-" },
    { "ipad-air-13", "ipad-air-13-inch-" },
    { "ipad-mini", "ipad-mini-" },
    { "ipad-11", "ipad-a16" },
};

// A description is a few kilobytes; anything near this is not one.
constexpr std::size_t capabilitiesLimit = 4u << 20;

// Joins the words lowercaseWords yields with no separator, so two texts match when their words run
// together the same way.
std::string letterAndNumberKey(std::string_view text)
{
    std::string key;
    for (const auto& word : lowercaseWords(text))
        key += word;
    return key;
}

std::string asciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Only ids in the families table can match here. The identifier is lower-cased first, and the
// leading dot keeps the fragment at the start of a dotted component.
bool familyMatches(const JSON& deviceType, std::string_view requested)
{
    auto fragment = familyFragment(requested);
    if (!fragment)
        return false;
    return asciiLower(deviceType["identifier"].string()).find("." + std::string(*fragment)) != std::string::npos;
}

// Rejects absent entries, non-numbers, NaN and infinities before any arithmetic on them.
bool isFiniteNumber(const PropertyList* value)
{
    return value && value->isNumber() && std::isfinite(value->number());
}

}

std::optional<std::string_view> nameAlias(std::string_view requested)
{
    for (const auto& [id, name] : aliases) {
        if (id == requested)
            return name;
    }
    return std::nullopt;
}

std::optional<std::string_view> familyFragment(std::string_view requested)
{
    for (const auto& [id, fragment] : families) {
        if (id == requested)
            return fragment;
    }
    return std::nullopt;
}

bool nameMatches(std::string_view requested, std::string_view name)
{
    return letterAndNumberKey(nameAlias(requested).value_or(requested)) == letterAndNumberKey(name);
}

bool capabilitiesMatchScreen(std::string_view capabilitiesFile, double w, double h)
{
    auto plist = PropertyList::parse(capabilitiesFile);
    if (!plist || !plist->isDictionary())
        return false;
    const PropertyList* capabilities = plist->find("capabilities");
    if (!capabilities || !capabilities->isDictionary())
        return false;
    const PropertyList* displays = capabilities->find("displays");
    if (!displays || !displays->isArray() || displays->elements().empty())
        return false;
    const PropertyList* display = &displays->elements().front();
    for (const PropertyList& candidate : displays->elements()) {
        const PropertyList* name = candidate.find("deviceName");
        if (name && name->isString() && name->text() == "primary") {
            display = &candidate;
            break;
        }
    }
    const PropertyList* width = display->find("width");
    const PropertyList* height = display->find("height");
    const PropertyList* scale = display->find("scale");
    // A scale of zero or less is refused, so the divisions below never divide by it.
    if (!isFiniteNumber(width) || !isFiniteNumber(height) || !isFiniteNumber(scale) || !(scale->number() > 0))
        return false;
    // Example: 1179 × 2556 pixels at scale 3 give 393 × 852 points. That also matches a requested
    // 852 × 393, because both sides are sorted before comparing.
    double shortSide = std::min(width->number(), height->number()) / scale->number();
    double longSide = std::max(width->number(), height->number()) / scale->number();
    return std::abs(std::min(w, h) - shortSide) < 0.5 && std::abs(std::max(w, h) - longSide) < 0.5;
}

bool deviceTypeMatches(const JSON& deviceType, std::string_view requested, const JSON& screen)
{
    bool named = nameMatches(requested, deviceType["name"].string());
    if (!named && !familyMatches(deviceType, requested))
        return false;
    // Without a numeric screen or a bundle path nothing can be checked, so only a name match
    // counts and a family-only match is refused.
    if (!screen["w"].isNumber() || !screen["h"].isNumber() || !deviceType["bundlePath"].isString())
        return named;
    auto description = readFileBytes(std::filesystem::path(deviceType["bundlePath"].string()) / "Contents/Resources/capabilities.plist",
        capabilitiesLimit);
    // A missing, unreadable or oversized file means no match rather than an error.
    if (!description)
        return false;
    return capabilitiesMatchScreen(*description, screen["w"].number(), screen["h"].number());
}

std::optional<JSON> matchingDeviceType(const std::vector<JSON>& deviceTypes, std::string_view requested, const JSON& resolved)
{
    // A screen that is not an object is replaced by null, so every device type goes down
    // deviceTypeMatches' unchecked path.
    const JSON& screen = resolved["screen"].isObject() ? resolved["screen"] : JSON::null();
    for (const JSON& deviceType : deviceTypes) {
        if (deviceTypeMatches(deviceType, requested, screen))
            return deviceType;
    }
    return std::nullopt;
}

}
