#pragma once

// The two shipped files that recorded desktop browser chrome is replayed from, and the fixed
// colour rules every part of that replay shares.
//
// `catalogue/desktop-native-surfaces.json` holds, per browser family ("chrome", "firefox",
// "edge", "safari"), the recorded surfaces of the window ("surfaces": a list of objects with
// "id", "rect", "anchor" and the members of a glyph). `catalogue/desktop-native-ink.json` holds,
// per family, the recorded ink of the controls' glyphs ("glyphs": control id → {"width",
// "height", "paths", "enabledPaths"}). Readers look the family keys up and ignore every other
// member.
//
// Each file is looked for in the resource folders in order (the application's, then the
// library's), and the first readable one is the only one tried: a damaged file gives null even
// when a later folder holds a good copy, so what is drawn never depends on a silent fallback.
// The process-wide values are read once, on first use, and a null result is kept too. Tools and
// tests that take their resources from a folder of their own load a `DesktopNativeResources`
// themselves, outside that cache.

#include "chrome/kit/Color.h"
#include "core/base/JSON.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora {

// The relative paths of the two files inside a resource folder.
inline constexpr std::string_view desktopNativeSurfacesPath = "catalogue/desktop-native-surfaces.json";
inline constexpr std::string_view desktopNativeInkPath = "catalogue/desktop-native-ink.json";

// `relativePath` in the first of `folders` where it is a readable file, decoded as JSON; null
// when no folder has it, when that file cannot be read or when it does not decode. Nothing is
// reported.
JSON loadDesktopNativeResource(std::string_view relativePath, const std::vector<std::filesystem::path>& folders);

// The resource folders in the order they are searched: the application's, then the library's.
std::vector<std::filesystem::path> desktopNativeResourceFolders();

struct DesktopNativeResources {
    JSON surfaces; // the decoded surfaces file, or null
    JSON ink;      // the decoded ink file, or null

    // Both files from `folders`, read now (not cached).
    static DesktopNativeResources load(const std::vector<std::filesystem::path>& folders);
};

// The process-wide values, each read on its first use and kept for the life of the process.
const JSON& desktopNativeSurfaces();
const JSON& desktopNativeInk();

// The controls whose recorded glyph is drawn on a transparent backdrop, by family: "chrome":
// "reload", "site-info", "profile-glyph", "tab-close"; "firefox": "tab-close". Empty for every
// other family.
const std::set<std::string, std::less<>>& transparentBackdropControls(std::string_view family);

// The two ends recorded light greys are mapped between in dark appearance: the dark window
// background (low) and the dark label colour (high). Fixed: the dark window colours of the
// desktop's own toolkit, so the application and the provider program draw alike.
struct DarkAdaptationEndpoints {
    Color low;
    Color high;
};
const DarkAdaptationEndpoints& darkAdaptationEndpoints();

// A recorded light colour as dark appearance shows it. Unchanged when `dark` is false, and for a
// saturated colour (a channel spread of at least 0.12 with its least channel at most 0.6).
// Otherwise each channel is low + (high − low) × t with t = 1 − mean(r, g, b): white becomes the
// low end, black the high end; the opacity is kept.
Color darkAdaptedColor(const Color& color, bool dark);

}
