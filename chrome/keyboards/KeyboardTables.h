#pragma once

// KeyboardTables: what the drawn keyboards take from the catalogue rather than from the pane —
// which devices are phones, how wide the narrowest measured portrait phone keyboard is (it caps
// the key area of wider portrait keyboards), and the keyboard rectangles measured in landscape,
// per device and OS version, that stand in for a landscape pane's missing measurement.
//
// Built from a catalogue handed in, so tests build their own from fixture catalogues. The
// application and the render tool use the one copy built from the shared catalogue on first
// use; a shared catalogue that cannot be loaded gives empty tables for the life of the process
// (no phones, no cap, no landscape rectangles).

#include "core/catalogue/Catalogue.h"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// x, y, width and height in screen points, as the catalogue records them.
using KeyboardRect = std::array<double, 4>;

struct KeyboardTables {
    struct LandscapeProfile {
        std::string osVersion;
        KeyboardRect rect;
        bool operator==(const LandscapeProfile&) const = default;
    };

    // The ids of the catalogue devices whose family is "phone".
    std::set<std::string, std::less<>> phoneDeviceIDs;
    // The smallest positive keyboard width of the measured portrait phone profiles; 0 for none.
    double narrowestPortraitKeyboardWidth = 0;
    // Per device, the keyboard rectangles of its measured landscape profiles, one entry per OS
    // version a profile lists, in catalogue order.
    std::map<std::string, std::vector<LandscapeProfile>, std::less<>> landscapeKeyboardProfiles;

    static KeyboardTables build(const Catalogue&);
    // The tables of Catalogue::sharedBundled(), built once per process on first use.
    static const KeyboardTables& shared();

    // The measured landscape keyboard of a device for an OS version: the entry of exactly that
    // version, else the entry with the greatest version (digit runs compare as numbers; the
    // earliest of equal versions wins). Nothing when the device has no entries.
    std::optional<KeyboardRect> landscapeKeyboardRect(std::string_view device, std::string_view osVersion) const;

    bool isPhone(std::string_view device) const { return phoneDeviceIDs.contains(device); }

    bool operator==(const KeyboardTables&) const = default;
};

// The marker glyph of the keyboard shape among a bar's artwork shapes.
inline constexpr std::string_view kSystemKeyboardGlyph = "system-keyboard";

// Whether a measured shape's "glyphs" list holds the string `glyph`.
bool shapeHasGlyph(const JSON& shape, std::string_view glyph);

// The numbers of a JSON "rect": exactly four elements (a non-number reads 0), else nothing.
std::optional<KeyboardRect> rectOf(const JSON& value);

}
