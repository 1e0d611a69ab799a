/*
 * Finds and decodes the two shipped replay files and holds the colour rules their replay shares.
 * loadDesktopNativeResource walks the folders from desktopNativeResourceFolders in order. The two
 * process-wide accessors each run it once under std::call_once, while DesktopNativeResources::load
 * reads the files again on every call. darkAdaptedColor maps a colour between the fixed ends given
 * by darkAdaptationEndpoints.
 */
#include "chrome/desktop/DesktopNativeResources.h"

#include "core/base/FileError.h"
#include "core/base/ResourceBundle.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace lumora {

namespace {

// The error_code overload keeps a missing or unreachable path from throwing: it just gives false.
// access() then checks read permission as well, so a file that exists but cannot be read is
// skipped in favour of a later folder.
bool readableFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
}

}

JSON loadDesktopNativeResource(std::string_view relativePath, const std::vector<std::filesystem::path>& folders)
{
    for (const auto& folder : folders) {
        // The relative path is joined below each folder, so a file in the application's folder
        // shadows the library's copy.
        std::filesystem::path candidate = folder / std::filesystem::path(std::string(relativePath));
        if (!readableFile(candidate))
            continue;
        // The first readable file decides, even when it turns out damaged.
        auto bytes = readFileBytes(candidate);
        if (!bytes)
            return JSON();
        auto decoded = JSON::decode(*bytes);
        return decoded ? std::move(*decoded) : JSON();
    }
    return JSON();
}

std::vector<std::filesystem::path> desktopNativeResourceFolders()
{
    std::vector<std::filesystem::path> folders;
    // Either root may be absent and is then left out. With neither present the list is empty and
    // every load gives null.
    for (const auto& root : { ResourceBundle::application().root(), ResourceBundle::library().root() }) {
        if (root)
            folders.push_back(*root);
    }
    return folders;
}

DesktopNativeResources DesktopNativeResources::load(const std::vector<std::filesystem::path>& folders)
{
    return { loadDesktopNativeResource(desktopNativeSurfacesPath, folders), loadDesktopNativeResource(desktopNativeInkPath, folders) };
}

const JSON& desktopNativeSurfaces()
{
    static std::once_flag once;
    static const JSON* value = nullptr;
    // call_once makes the first caller on any thread do the single load while others wait. The
    // value lives on the heap for the whole process, so the returned reference stays valid, null
    // result included.
    std::call_once(once, [] { value = new JSON(loadDesktopNativeResource(desktopNativeSurfacesPath, desktopNativeResourceFolders())); });
    return *value;
}

const JSON& desktopNativeInk()
{
    static std::once_flag once;
    static const JSON* value = nullptr;
    std::call_once(once, [] { value = new JSON(loadDesktopNativeResource(desktopNativeInkPath, desktopNativeResourceFolders())); });
    return *value;
}

const std::set<std::string, std::less<>>& transparentBackdropControls(std::string_view family)
{
    using Set = std::set<std::string, std::less<>>;
    // std::less<> lets find() take the string_view family without building a std::string.
    static const std::map<std::string, Set, std::less<>> table = {
        { "chrome", { "reload", "site-info", "profile-glyph", "tab-close" } },
        { "firefox", { "tab-close" } },
    };
    // A static empty set, so an unknown family still gets a reference that outlives the call.
    static const Set none;
    auto found = table.find(family);
    return found == table.end() ? none : found->second;
}

const DarkAdaptationEndpoints& darkAdaptationEndpoints()
{
    // The window background and label colours of the toolkit's dark style.
    static const DarkAdaptationEndpoints endpoints { Color::hex("242424"), Color::hex("FFFFFF") };
    return endpoints;
}

Color darkAdaptedColor(const Color& color, bool dark)
{
    if (!dark)
        return color;
    double r = color.red, g = color.green, b = color.blue;
    double high = std::max({ r, g, b }), low = std::min({ r, g, b });
    // The saturation test: (1, 0.2, 0.2) has a spread of 0.8 and a least channel of 0.2, so it is
    // returned unchanged. Grey (0.9, 0.9, 0.9) has a spread of 0, so it is adapted.
    if (high - low >= 0.12 && low <= 0.6)
        return color;
    // For that grey t = 0.1, so red becomes 36/255 + (1 − 36/255) × 0.1 ≈ 0.23, close to the dark
    // background.
    double t = 1 - (r + g + b) / 3;
    const auto& ends = darkAdaptationEndpoints();
    auto channel = [t](double from, double to) { return from + (to - from) * t; };
    return { channel(ends.low.red, ends.high.red), channel(ends.low.green, ends.high.green), channel(ends.low.blue, ends.high.blue),
        color.alpha };
}

}
