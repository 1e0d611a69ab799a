// Which combinations of device, browser, version, layout, OS version and posture the catalogue
// offers, and how measured viewport profiles are matched and ranked.
#include "core/catalogue/Catalogue.h"

#include <charconv>
#include <cmath>

namespace lumora {

namespace {

// Device families that desktop-platform browsers require; profileMatches also uses it to make
// landscape the natural orientation of these devices.
bool isDesktopFamily(std::string_view family)
{
    return family == "laptop" || family == "desktop";
}

// An empty family counts as mobile, so a device entry without a `family` member can still take
// android or iOS browsers but never a desktop one.
bool isMobileFamily(std::string_view family)
{
    return family.empty() || family == "phone" || family == "tablet" || family == "foldable";
}

bool isDesktopOS(std::string_view os)
{
    return os == "macos" || os == "windows" || os == "linux";
}

// Non-string elements are skipped, and a missing or non-list member reads as an empty array, so
// the answer is then false.
bool containsText(const JSON& list, std::string_view text)
{
    for (auto& element : list.array()) {
        if (element.isString() && element.string() == text)
            return true;
    }
    return false;
}

// The first element of `list` whose id equals `id`; null when none.
const JSON& findByID(const JSON& list, std::string_view id)
{
    for (auto& element : list.array()) {
        if (Catalogue::entryID(element) == id)
            return element;
    }
    return JSON::null();
}

// Callers use the last element of an OS version list as the newest version; an empty or missing
// list gives empty text.
const std::string& lastText(const JSON& list)
{
    const JSON::Array& elements = list.array();
    return elements.empty() ? JSON::null().string() : elements.back().string();
}

}

// Takes the first non-empty piece, so leading dots are skipped: ".17.4" → piece "17" → 17, while
// ".." empties the input without finding a piece and gives 0.
double Catalogue::osMajor(std::string_view osVersion)
{
    std::string_view piece;
    while (!osVersion.empty()) {
        auto dot = osVersion.find('.');
        piece = osVersion.substr(0, dot);
        osVersion = dot == std::string_view::npos ? std::string_view {} : osVersion.substr(dot + 1);
        if (!piece.empty())
            break;
    }
    if (piece.empty())
        return 0;
    // A decimal number and nothing else; a leading "+" is allowed as in any number text.
    if (piece.front() == '+' && piece.size() > 1 && piece[1] != '-')
        piece.remove_prefix(1);
    double value = 0;
    // The end check rejects trailing text, so "17a" gives 0; exponent forms still parse, "1e2" →
    // 100.
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size())
        return 0;
    return value;
}

// A missing or non-object `availability` means no restriction. Otherwise each present rule can
// only reject, in this order: an explicit false, a `deviceOS` list, `excludedDevices`, `postures`,
// `minimumOSMajor` and an exact `osMajors` match.
bool Catalogue::entryAvailability(const JSON& entry, std::string_view deviceOS, std::string_view deviceID,
    std::optional<std::string_view> postureID, double major)
{
    const JSON& availability = entry["availability"];
    if (!availability.isObject())
        return true;
    const JSON& available = availability["available"];
    // Only a boolean false blocks; `available: true` or a non-boolean value falls through to the
    // other rules.
    if (available.isBool() && !available.boolean())
        return false;
    // A present `deviceOS` member that is not a list reads as empty and so rejects every OS.
    if (availability["deviceOS"].exists() && !containsText(availability["deviceOS"], deviceOS))
        return false;
    if (containsText(availability["excludedDevices"], deviceID))
        return false;
    // With no posture requested the test uses empty text, so only a `postures` list that holds ""
    // lets it pass.
    if (availability["postures"].exists() && !containsText(availability["postures"], postureID.value_or("")))
        return false;
    const JSON& minimum = availability["minimumOSMajor"];
    // Written so that a NaN major fails.
    if (minimum.exists() && !(major >= minimum.number()))
        return false;
    const JSON& majors = availability["osMajors"];
    if (majors.exists()) {
        bool found = false;
        // Any equal number sets found: with osMajors [17, 18] and major 18 the entry passes.
        for (auto& element : majors.array())
            found = found || (element.isNumber() && element.number() == major);
        if (!found)
            return false;
    }
    return true;
}

// Platform rules come first, then the version and layout lookups, then the posture's layout offer,
// and last the availability of the device, browser, version and layout entries. For example, a
// "desktop" browser on a "phone" device is rejected before any lookup.
bool Catalogue::isAvailableCombination(std::string_view deviceID, std::string_view browserID,
    std::optional<std::string_view> versionID, std::optional<std::string_view> layoutID,
    std::optional<std::string_view> osVersion, std::optional<std::string_view> postureID) const
{
    const JSON& device = this->device(deviceID);
    const JSON& browser = this->browser(browserID);
    if (!device.exists() || !browser.exists())
        return false;

    const std::string& deviceOS = device["os"].string();
    const std::string& family = device["family"].string();
    const std::string& platform = browser["platform"].string();
    if (platform == "desktop") {
        if (!isDesktopFamily(family) || !isDesktopOS(deviceOS))
            return false;
        if (browser["supportedOs"].exists() && !containsText(browser["supportedOs"], deviceOS))
            return false;
    } else if (platform == "android") {
        if (!isMobileFamily(family) || deviceOS != "android")
            return false;
    } else if (platform == "ios" || platform == "ipados") {
        if (!isMobileFamily(family) || (deviceOS != "ios" && deviceOS != "ipados"))
            return false;
    } else {
        // Any other platform, including a browser without one, offers nothing.
        return false;
    }

    // Absent version and layout stay the shared null, which has no `availability` and so passes
    // entryAvailability in the final loop.
    const JSON* version = &JSON::null();
    if (versionID) {
        version = &findByID(browser["versions"], *versionID);
        if (!version->exists())
            return false;
    }
    const JSON* layout = &JSON::null();
    if (layoutID) {
        // Layouts are searched inside the version, so a layoutID without a versionID searches an
        // empty list and always fails.
        layout = &findByID((*version)["layouts"], *layoutID);
        if (!layout->exists())
            return false;
    }
    // An absent or unknown posture is null, so `offered` below does not exist and imposes no
    // layout limit.
    const JSON& posture = postureID ? findByID(device["postures"], *postureID) : JSON::null();
    if (layoutID) {
        const JSON& offered = posture["browserLayouts"][browserID];
        if (offered.exists() && !containsText(offered, *layoutID))
            return false;
    }

    // Without an explicit OS version the device's last listed one decides: osVersions ["17.4",
    // "18.1"] → major 18.
    double major = osMajor(osVersion ? *osVersion : lastText(device["osVersions"]));
    for (const JSON* entry : { &device, &browser, version, layout }) {
        if (!entryAvailability(*entry, deviceOS, deviceID, postureID, major))
            return false;
    }
    return true;
}

bool Catalogue::profileMatches(const JSON& profile, std::string_view deviceID,
    std::optional<std::string_view> postureID, std::optional<std::string_view> orientation,
    std::optional<std::string_view> browserID, std::optional<std::string_view> versionID,
    std::optional<std::string_view> layout) const
{
    if (profile["device"].string() != deviceID)
        return false;
    const std::string& profileOrientation = profile["orientation"].string();
    // With a posture, orientation is checked only when given; with neither, a desktop-family
    // device expects landscape and every other device, including an unknown one with empty family,
    // expects portrait.
    if (postureID) {
        if (profile["posture"].string() != *postureID)
            return false;
        if (orientation && profileOrientation != *orientation)
            return false;
    } else if (orientation) {
        if (profileOrientation != *orientation)
            return false;
    } else {
        // Neither given: the device's natural orientation.
        std::string_view natural = isDesktopFamily(device(deviceID)["family"].string()) ? "landscape" : "portrait";
        if (profileOrientation != natural)
            return false;
    }
    if (browserID && profile["browser"].string() != *browserID)
        return false;
    if (versionID && profile["version"].string() != *versionID)
        return false;
    if (layout && profile["layout"].string() != *layout)
        return false;

    // With no OS versions in the profile, os stays nullopt and isAvailableCombination falls back
    // to the device's last OS version.
    const JSON::Array& osVersions = profile["osVersions"].array();
    std::optional<std::string_view> os;
    if (!osVersions.empty())
        os = osVersions.back().string();
    // The profile's own ids are checked, not the requested ones; a profile without `version`
    // passes empty text, which finds only an id-less version entry.
    return isAvailableCombination(deviceID, profile["browser"].string(), profile["version"].string(),
        profile["layout"].string(), os, profile["posture"].string());
}

// "18.10" vs "18.9": runs 18 and 18 tie, the dots tie, then "10" outranks "9" by length, giving 1.
// Leading zeros are ignored, so "a07" and "a7" compare equal.
int Catalogue::compareNumerically(std::string_view a, std::string_view b)
{
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t runA = i, runB = j;
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            std::string_view digitsA = a.substr(runA, i - runA), digitsB = b.substr(runB, j - runB);
            // Compare by value without parsing, so runs of any length work: drop leading zeros,
            // then the longer run is the larger number, and equal lengths compare digit by digit.
            digitsA.remove_prefix(std::min(digitsA.find_first_not_of('0'), digitsA.size()));
            digitsB.remove_prefix(std::min(digitsB.find_first_not_of('0'), digitsB.size()));
            if (digitsA.size() != digitsB.size())
                return digitsA.size() < digitsB.size() ? -1 : 1;
            // After zero-stripping, equal-length digit runs order the same way as text and as
            // numbers.
            if (int c = digitsA.compare(digitsB))
                return c < 0 ? -1 : 1;
            continue;
        }
        // Outside paired digit runs bytes compare unsigned, so a digit meeting a letter compares
        // by byte value.
        auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text runs out first, the longer text is greater: "18" < "18.1".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool Catalogue::measuredProfileOrder(const JSON& a, const JSON& b)
{
    // A profile without any OS version reads as the empty text and so sorts after every other.
    int order = compareNumerically(lastText(a["osVersions"]), lastText(b["osVersions"]));
    // A greater OS version in a puts a first: "18.1" vs "17.4" → true.
    if (order != 0)
        return order > 0;
    // On equal OS versions only "a has no tabCount, b has one" returns true; every other pairing
    // keeps the stable sort's input order.
    return !a["tabCount"].exists() && b["tabCount"].exists();
}

}
