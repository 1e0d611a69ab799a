#pragma once

// Which simulator device type stands for a catalogue device. A device type matches a requested
// device id by name ("iphone-16-pro" and "iPhone 16 Pro" reduce to the same letters and numbers;
// a few ids have an alias) or, for iPad families whose device-type names change with each chip,
// by a fragment of its identifier. When the job knows the screen in points, the device type's
// primary display (from Contents/Resources/capabilities.plist in its "bundlePath") must agree in
// either orientation to within half a point.

#include "core/base/JSON.h"

#include <optional>
#include <string_view>
#include <vector>

namespace lumora::IOSSimulatorProvider {

// True when the requested catalogue device id (or its alias) and the device-type name reduce to
// the same lower-case letters and numbers. Pure.
bool nameMatches(std::string_view requested, std::string_view name);

// True when the device type matches the requested id by name or family and, given a screen
// {"w", "h"} in points and a device type with a "bundlePath", its primary display agrees with the
// screen. An unreadable description (XML or binary), or one without a complete display, never
// matches. Reads one file; never fails.
bool deviceTypeMatches(const JSON& deviceType, std::string_view requested, const JSON& screen);

// The first device type, in the listing's order, that matches; the screen is the resolved pane's
// "screen" when that is an object.
std::optional<JSON> matchingDeviceType(const std::vector<JSON>& deviceTypes, std::string_view requested, const JSON& resolved);

// MARK: Building blocks

// The simulator name of a catalogue id whose name does not follow from the id, if any.
std::optional<std::string_view> nameAlias(std::string_view requested);
// The identifier fragment of an iPad family id ("ipad-pro-11" → "ipad-pro-11-inch-"), if any.
std::optional<std::string_view> familyFragment(std::string_view requested);

// Whether the primary display (the first whose "deviceName" is "primary", else the first) of a
// capabilities.plist text, divided by its scale, is the screen of `w` × `h` points in either
// orientation.
bool capabilitiesMatchScreen(std::string_view capabilitiesFile, double w, double h);

}
