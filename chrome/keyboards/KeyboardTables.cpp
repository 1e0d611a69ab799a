/*
 * Derives from a catalogue the keyboard facts the views cannot read from a pane: which devices are
 * phones, the narrowest measured portrait phone keyboard width, and the measured landscape
 * keyboard rectangles per device and OS version. `build` runs each scan once over the catalogue it
 * is handed. `shared` builds one heap copy from the bundled catalogue under `std::call_once`; this
 * code never deletes it, so the returned reference stays valid for the life of the process.
 * `landscapeKeyboardRect` then answers lookups from that copy, falling back to the newest version
 * when the exact one is missing.
 */
#include "chrome/keyboards/KeyboardTables.h"

#include <algorithm>
#include <mutex>

namespace lumora {

namespace {

// The artwork shapes of a list of bars, bar by bar, in order.
std::vector<JSON> shapesOf(const JSON::Array& bars)
{
    // Copies each shape, so the result does not depend on the bars it came from; a bar without
    // artwork adds nothing.
    std::vector<JSON> shapes;
    for (const JSON& bar : bars) {
        for (const JSON& shape : bar["artwork"]["shapes"].array())
            shapes.push_back(shape);
    }
    return shapes;
}

// Only measured coverage profiles of phone-family devices in portrait count, and only their
// keyboard-glyph shapes.
double narrowestPortraitWidth(const Catalogue& catalogue)
{
    double narrowest = 0;
    for (const JSON& profile : catalogue.measuredCoverage()) {
        if (catalogue.device(profile["device"].string())["family"].string() != "phone")
            continue;
        if (profile["orientation"].string() != "portrait")
            continue;
        // Only the bottom bars: a portrait keyboard rises from the bottom edge.
        for (const JSON& shape : shapesOf(profile["keyboardGeometry"]["expanded"]["bottom"].array())) {
            if (!shapeHasGlyph(shape, kSystemKeyboardGlyph))
                continue;
            double width = shape["rect"][2].number();
            // 0 doubles as "not yet found"; `width > 0` also rejects NaN. For widths 320, 0 and
            // 375 in turn the result is 320.
            if (width > 0 && (narrowest == 0 || width < narrowest))
                narrowest = width;
        }
    }
    return narrowest;
}

}

bool shapeHasGlyph(const JSON& shape, std::string_view glyph)
{
    // Entries that are not strings are skipped rather than compared.
    for (const JSON& name : shape["glyphs"].array()) {
        if (name.isString() && name.string() == glyph)
            return true;
    }
    return false;
}

std::optional<KeyboardRect> rectOf(const JSON& value)
{
    const JSON::Array& elements = value.array();
    // A rect of three or five numbers gives nothing instead of a partial rectangle.
    if (elements.size() != 4)
        return std::nullopt;
    return KeyboardRect { elements[0].number(), elements[1].number(), elements[2].number(), elements[3].number() };
}

KeyboardTables KeyboardTables::build(const Catalogue& catalogue)
{
    KeyboardTables tables;
    for (const JSON& device : catalogue.devices()) {
        if (device["family"].string() == "phone")
            tables.phoneDeviceIDs.insert(device["id"].string());
    }
    tables.narrowestPortraitKeyboardWidth = narrowestPortraitWidth(catalogue);

    for (const JSON& profile : catalogue.list("viewportProfiles")) {
        // Only measured landscape profiles feed the table; estimated ones never stand in.
        if (profile["source"]["kind"].string() != "measured" || profile["orientation"].string() != "landscape")
            continue;
        const JSON& expanded = profile["keyboardGeometry"]["expanded"];
        // Top bars come before bottom bars, so a keyboard shape in a top bar wins over one in a
        // bottom bar.
        std::vector<JSON> shapes = shapesOf(expanded["top"].array());
        for (JSON& shape : shapesOf(expanded["bottom"].array()))
            shapes.push_back(std::move(shape));
        auto keyboard = std::find_if(shapes.begin(), shapes.end(), [](const JSON& shape) { return shapeHasGlyph(shape, kSystemKeyboardGlyph); });
        if (keyboard == shapes.end())
            continue;
        auto rect = rectOf((*keyboard)["rect"]);
        // The negated comparisons reject NaN as well as zero or negative sizes.
        if (!rect || !((*rect)[2] > 0) || !((*rect)[3] > 0))
            continue;
        const JSON::Array& versions = profile["osVersions"].array();
        // Checked before `operator[]` below, so a profile without versions never creates an empty
        // device entry.
        if (versions.empty())
            continue;
        auto& list = tables.landscapeKeyboardProfiles[profile["device"].string()];
        // Every listed version gets the same rect; a version repeated across profiles keeps each
        // entry in catalogue order.
        for (const JSON& version : versions)
            list.push_back({ version.string(), *rect });
    }
    return tables;
}

const KeyboardTables& KeyboardTables::shared()
{
    static std::once_flag once;
    static KeyboardTables* tables = nullptr;
    // A catalogue that fails to load still yields default-constructed tables, so later calls never
    // see a null pointer.
    std::call_once(once, [] {
        // A catalogue that cannot be loaded leaves the tables empty; it is not tried again.
        auto catalogue = Catalogue::sharedBundled();
        tables = new KeyboardTables(catalogue ? build(*catalogue) : KeyboardTables {});
    });
    return *tables;
}

std::optional<KeyboardRect> KeyboardTables::landscapeKeyboardRect(std::string_view device, std::string_view osVersion) const
{
    auto found = landscapeKeyboardProfiles.find(device);
    if (found == landscapeKeyboardProfiles.end() || found->second.empty())
        return std::nullopt;
    const auto& list = found->second;
    // The first entry with exactly that version wins, even when later profiles list it again.
    for (const LandscapeProfile& entry : list) {
        if (entry.osVersion == osVersion)
            return entry.rect;
    }
    // The strict `<` keeps the earliest of equal versions. For "17.2" then "17.10", digit runs
    // compare as numbers, so "17.10" is newest.
    const LandscapeProfile* newest = &list.front();
    for (const LandscapeProfile& entry : list) {
        if (Catalogue::compareNumerically(newest->osVersion, entry.osVersion) < 0)
            newest = &entry;
    }
    return newest->rect;
}

}
