#pragma once

// PaneEditing: the rules by which editing one field of a pane in the inspector rewrites the
// fields that depend on it, so that a pane stays a combination the catalogue holds — a device,
// posture, orientation, OS version, browser, browser version, layout and tab count that belong
// together — preferring measured combinations and falling back to the first available version
// and layout. Beside them: the lists of available versions and layouts, the desktop test that
// hides the mobile-only controls, the options of every inspector picker, and the orientations a
// posture allows.
//
// Pure functions of the catalogue and the inspector's copy of the pane. A rule returns the
// change to hand to the board session's pane update (which applies it to the board's pane with
// the same id, saves and refreshes), or a refusal, in which case nothing happens. Before it
// answers, a rule applies its change to a copy of the inspector's pane and resolves it: a
// change that would leave a pane the resolver rejects is refused, because the inspector of such
// a pane is replaced by a placeholder and the edit could not be undone there.

#include "core/base/Expected.h"
#include "core/base/JSON.h"
#include "core/boards/Board.h"
#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumora {

// A change to one pane, applied in place by the board session.
using PaneChange = std::function<void(Pane&)>;

// Why a rule changes nothing: "orientation not allowed in this posture", or the code of the
// resolver's error for the rewritten pane ("unknown_layout", …).
struct EditRefusal {
    std::string reason;

    bool operator==(const EditRefusal&) const = default;
};

using EditResult = Expected<PaneChange, EditRefusal>;

// The fields the inspector writes directly, without rules.
enum class PlainField { Layout, Theme, Toolbar, KeyboardOpen, NavigationMode, Standalone, ShowBezel, ShadeSafeAreas,
    Linked, TabCount };

// A plain field's value: text (layout, theme, toolbar, navigationMode), a flag (keyboardOpen,
// standalone, showBezel, shadeSafeAreas, linked) or an optional count (tabCount).
using PlainValue = std::variant<std::string, bool, std::optional<std::int64_t>>;

// One option of a picker: what it shows, the value it stands for (its tag; null for "no
// value", such as the tab context "Default"), and whether it can be chosen.
struct PickerOption {
    std::string text;
    JSON value;
    bool enabled = true;

    bool operator==(const PickerOption&) const = default;
};

// The options of one picker, under the picker's name ("device", "posture", "orientation",
// "tabContext", "os", "browser", "version", "layout", "theme", "toolbar", "navigationMode").
struct PickerList {
    std::string name;
    std::vector<PickerOption> options;

    bool operator==(const PickerList&) const = default;
};

class PaneEditing {
public:
    PaneEditing() = delete;

    // MARK: Postures and the desktop test

    // The orientations a catalogue device allows in a posture, following "basedOn" links; the
    // posture "default" stands for the device's "default" posture, else its first. A missing
    // posture, or a "basedOn" chain that loops, allows none.
    static std::vector<std::string> postureOrientations(const JSON& device, std::string_view postureID);

    // Whether the browser's "platform" is "desktop" (false for an unknown browser).
    static bool isDesktopBrowser(const Catalogue& catalogue, std::string_view browserID);
    // The desktop test of a pane: its browser is a desktop browser, so the orientation, tab
    // context, keyboard and navigation controls do not apply.
    static bool isDesktop(const Catalogue& catalogue, const Pane& pane)
    {
        return isDesktopBrowser(catalogue, pane.browserId);
    }

    // MARK: Available versions and layouts

    // The browser's versions, in catalogue order, available with the pane's device, OS version
    // and posture (any layout).
    static std::vector<JSON> availableVersions(const Catalogue& catalogue, const Pane& pane);
    // The layouts of the pane's browser version available with its device, OS version and
    // posture; empty when the browser has no such version.
    static std::vector<JSON> availableLayouts(const Catalogue& catalogue, const Pane& pane);
    // Replaces a browser version that is not available by the first available one, then a
    // layout that is not available by the first available one. An empty list changes nothing.
    static void settleVersionAndLayout(const Catalogue& catalogue, Pane& pane);

    // MARK: Rules

    // A new device, with its default browser, version, layout, OS version, posture and tab
    // count; the orientation stays when the new posture allows it. A desktop browser also
    // brings its orientation and navigation mode and closes the keyboard.
    static EditResult selectDevice(const Catalogue& catalogue, const Pane& pane, std::string_view deviceID);
    // A new posture, taking the orientation and tab count of a measured profile when there is
    // one, then an allowed orientation, then an available version and layout.
    static EditResult selectPosture(const Catalogue& catalogue, const Pane& pane, std::string_view postureID);
    // A new orientation, only when the pane's posture allows it.
    static EditResult selectOrientation(const Catalogue& catalogue, const Pane& pane, std::string_view orientation);
    // A new OS version, then an available version and layout.
    static EditResult selectOSVersion(const Catalogue& catalogue, const Pane& pane, std::string_view osVersion);
    // A new browser with the version, layout, OS version and tab count of the device's default
    // pane for it, then an available version and layout.
    static EditResult selectBrowser(const Catalogue& catalogue, const Pane& pane, std::string_view browserID);
    // A new browser version with its default layout (and the OS version and tab count of a
    // measured profile), then an available version and layout.
    static EditResult selectVersion(const Catalogue& catalogue, const Pane& pane, std::string_view versionID);

    // MARK: Plain fields

    // "layout" (also "layoutId"), "theme", "toolbar", "keyboardOpen", "navigationMode",
    // "standalone", "showBezel", "shadeSafeAreas", "linked", "tabCount".
    static std::optional<PlainField> plainField(std::string_view name);
    static std::string_view plainFieldName(PlainField field);
    static PlainValue plainValue(const Pane& pane, PlainField field);
    // What a plain control shows: the field of the board's pane with the inspector pane's id,
    // else of the inspector's own copy.
    static PlainValue bindingValue(const Board& board, const Pane& pane, PlainField field);
    // Writes the value into that one field and nothing else; refused when the value is not of
    // the field's kind. The value's kind is all this checks: edits go through the overload below.
    static EditResult bindingChange(PlainField field, PlainValue value);
    // The same change, refused like a rule's when the inspector's pane rewritten by it would not
    // resolve (a layout the browser version does not have, say): a plain field is no way round
    // the guard.
    static EditResult bindingChange(const Catalogue& catalogue, const Pane& pane, PlainField field, PlainValue value);

    // MARK: Picker options

    // Every picker of the inspector with its options, in the inspector's order, rebuilt from
    // the catalogue and the pane.
    static std::vector<PickerList> pickerOptions(const Catalogue& catalogue, const Pane& pane);
};

}
