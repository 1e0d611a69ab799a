/*
 * Implements the pane editing rules as functions that build a PaneChange lambda holding copies of
 * the values it writes; the lambda never touches the inspector's pane. Each rule reads what it
 * needs from the catalogue first (default pane, measured profile, allowed orientations), then
 * passes the lambda through checked, which runs it on a copy and resolves the result. The lambda
 * itself is returned, so the board session replays the same steps on its own pane.
 * settleVersionAndLayout repairs the version and layout after a change, and one name table serves
 * both directions for the plain fields.
 */
#include "core/readouts/PaneEditing.h"

#include "core/resolver/Resolver.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace lumora {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Returns the shared null JSON when the browser or version is unknown, so callers can still index
// into it; availableLayouts then gets an empty list.
const JSON& versionEntry(const Catalogue& catalogue, std::string_view browserID, std::string_view versionID)
{
    for (auto& version : catalogue.browser(browserID)["versions"].array()) {
        if (Catalogue::entryID(version) == versionID)
            return version;
    }
    return JSON::null();
}

bool holdsID(const std::vector<JSON>& entries, std::string_view id)
{
    return std::any_of(entries.begin(), entries.end(), [&](const JSON& entry) { return Catalogue::entryID(entry) == id; });
}

// The rule's change, unless the inspector's pane rewritten by it would not resolve.
EditResult checked(const Catalogue& catalogue, const Pane& pane, PaneChange change)
{
    // The change runs on a copy, so a refused edit leaves the inspector's pane untouched.
    Pane rewritten = pane;
    change(rewritten);
    auto resolved = Resolver::resolve(rewritten, catalogue, 0);
    if (!resolved)
        return Unexpected(EditRefusal { resolved.error().code });
    // The steps are returned, not the rewritten copy, so the session applies them to the board's
    // own pane.
    return change;
}

// The first allowed orientation when the pane's is not allowed; an empty list allows anything.
void keepAllowedOrientation(Pane& pane, const std::vector<std::string>& allowed)
{
    // For example, with only "landscape" allowed a portrait pane turns landscape, while a pane
    // whose orientation is allowed keeps it.
    if (!allowed.empty() && !contains(allowed, pane.orientation))
        pane.orientation = allowed.front();
}

PickerOption option(std::string text, JSON value, bool enabled = true)
{
    return PickerOption { std::move(text), std::move(value), enabled };
}

// An entry's label, or its id when the label is empty.
std::string labelOrID(const JSON& entry)
{
    const std::string& label = entry["label"].string();
    return label.empty() ? Catalogue::entryID(entry) : label;
}

std::string countText(std::int64_t count)
{
    // 24 chars hold any int64 with its sign (at most 20), so to_chars has room; 1 gives "1 tab", 0
    // gives "0 tabs" and 3 gives "3 tabs".
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    return std::string(digits, end) + (count == 1 ? " tab" : " tabs");
}

}

// MARK: Postures and the desktop test

std::vector<std::string> PaneEditing::postureOrientations(const JSON& device, std::string_view postureID)
{
    const JSON::Array& postures = device["postures"].array();
    std::string id(postureID);
    // The id is swapped only when the device has postures and none of them is itself named
    // "default"; a device that has a "default" posture uses that one.
    if (id == "default" && !postures.empty()) {
        bool hasDefault = std::any_of(postures.begin(), postures.end(),
            [](const JSON& posture) { return Catalogue::entryID(posture) == "default"; });
        if (!hasDefault)
            id = Catalogue::entryID(postures.front());
    }

    std::set<std::string> visited;
    while (true) {
        // For example, a chain a → b → a meets a again and stops here instead of looping.
        if (!visited.insert(id).second)
            return {}; // a cycle of "basedOn" links
        auto entry = std::find_if(postures.begin(), postures.end(),
            [&](const JSON& posture) { return Catalogue::entryID(posture) == id; });
        if (entry == postures.end())
            return {};
        const JSON& orientations = (*entry)["orientations"];
        // A present "orientations" member ends the walk even when its array is empty, which then
        // allows none; only a missing member follows "basedOn".
        if (orientations.exists()) {
            std::vector<std::string> result;
            for (auto& orientation : orientations.array())
                result.push_back(orientation.string());
            return result;
        }
        id = (*entry)["basedOn"].string();
    }
}

bool PaneEditing::isDesktopBrowser(const Catalogue& catalogue, std::string_view browserID)
{
    const JSON& platform = catalogue.browser(browserID)["platform"];
    // The kind is checked first, so a missing or non-string platform counts as not desktop.
    return platform.isString() && platform.string() == "desktop";
}

// MARK: Available versions and layouts

std::vector<JSON> PaneEditing::availableVersions(const Catalogue& catalogue, const Pane& pane)
{
    std::vector<JSON> result;
    for (auto& version : catalogue.browser(pane.browserId)["versions"].array()) {
        // No layout is given, so a version counts when any of its layouts fits the device, OS
        // version and posture.
        if (catalogue.isAvailableCombination(pane.deviceId, pane.browserId, Catalogue::entryID(version), std::nullopt,
                pane.osVersion, pane.postureId))
            result.push_back(version);
    }
    return result;
}

std::vector<JSON> PaneEditing::availableLayouts(const Catalogue& catalogue, const Pane& pane)
{
    std::vector<JSON> result;
    for (auto& layout : versionEntry(catalogue, pane.browserId, pane.browserVersion)["layouts"].array()) {
        if (catalogue.isAvailableCombination(pane.deviceId, pane.browserId, pane.browserVersion, Catalogue::entryID(layout),
                pane.osVersion, pane.postureId))
            result.push_back(layout);
    }
    return result;
}

void PaneEditing::settleVersionAndLayout(const Catalogue& catalogue, Pane& pane)
{
    std::vector<JSON> versions = availableVersions(catalogue, pane);
    // For example, with "12" and "11" available and the pane on "13", the pane moves to "12"; an
    // empty list keeps "13".
    if (!versions.empty() && !holdsID(versions, pane.browserVersion))
        pane.browserVersion = Catalogue::entryID(versions.front());
    // Computed after the version settled, so the layout belongs to the version kept.
    std::vector<JSON> layouts = availableLayouts(catalogue, pane);
    if (!layouts.empty() && !holdsID(layouts, pane.layoutId))
        pane.layoutId = Catalogue::entryID(layouts.front());
}

// MARK: Rules

EditResult PaneEditing::selectDevice(const Catalogue& catalogue, const Pane& pane, std::string_view deviceID)
{
    // The new device comes with its default browser; the default pane is a consistent
    // combination, so nothing is settled.
    Pane source = catalogue.defaultPane(deviceID, std::nullopt);
    // The allowed orientations come from the new default posture, not the pane's, because the
    // change replaces the posture too; every value is captured by copy because the lambda runs
    // after this returns.
    std::vector<std::string> allowed = postureOrientations(catalogue.device(deviceID), source.postureId);
    bool desktop = isDesktopBrowser(catalogue, source.browserId);
    std::string device(deviceID);
    return checked(catalogue, pane, [device, source, allowed, desktop](Pane& p) {
        p.deviceId = device;
        p.postureId = source.postureId;
        p.osVersion = source.osVersion;
        p.browserId = source.browserId;
        p.browserVersion = source.browserVersion;
        p.layoutId = source.layoutId;
        p.tabCount = source.tabCount;
        // This runs before the desktop branch, so a desktop browser's own orientation wins whether
        // or not the posture allows it.
        keepAllowedOrientation(p, allowed);
        if (desktop) {
            p.orientation = source.orientation;
            p.keyboardOpen = false;
            p.keyboardHeightOverride.reset();
            p.interactiveWidget.reset();
            p.navigationMode = source.navigationMode;
        }
    });
}

EditResult PaneEditing::selectPosture(const Catalogue& catalogue, const Pane& pane, std::string_view postureID)
{
    // The measured profile in the pane's current orientation is preferred, then one in any
    // orientation; with neither, the orientation and tab count stay as they are.
    auto measured = catalogue.measuredPane(pane.deviceId, pane.browserId, pane.browserVersion, pane.layoutId, postureID,
        pane.orientation);
    if (!measured)
        measured = catalogue.measuredPane(pane.deviceId, pane.browserId, pane.browserVersion, pane.layoutId, postureID,
            std::nullopt);
    std::vector<std::string> allowed = postureOrientations(catalogue.device(pane.deviceId), postureID);
    std::string posture(postureID);
    return checked(catalogue, pane, [catalogue, posture, measured, allowed](Pane& p) {
        p.postureId = posture;
        if (measured) {
            p.orientation = measured->orientation;
            p.tabCount = measured->tabCount;
        }
        // This runs after the measured orientation, so even a measured orientation is replaced
        // when the new posture does not allow it.
        keepAllowedOrientation(p, allowed);
        settleVersionAndLayout(catalogue, p);
    });
}

EditResult PaneEditing::selectOrientation(const Catalogue& catalogue, const Pane& pane, std::string_view orientation)
{
    std::vector<std::string> allowed = postureOrientations(catalogue.device(pane.deviceId), pane.postureId);
    // An empty allowed list (an unknown posture or a looping chain) refuses every orientation
    // here, unlike keepAllowedOrientation, where an empty list allows anything.
    if (!contains(allowed, orientation))
        return Unexpected(EditRefusal { "orientation not allowed in this posture" });
    std::string chosen(orientation);
    return checked(catalogue, pane, [chosen](Pane& p) { p.orientation = chosen; });
}

EditResult PaneEditing::selectOSVersion(const Catalogue& catalogue, const Pane& pane, std::string_view osVersion)
{
    std::string version(osVersion);
    return checked(catalogue, pane, [catalogue, version](Pane& p) {
        p.osVersion = version;
        // Settling runs after the OS version is written, so the browser version and layout are
        // picked from what that OS version offers.
        settleVersionAndLayout(catalogue, p);
    });
}

EditResult PaneEditing::selectBrowser(const Catalogue& catalogue, const Pane& pane, std::string_view browserID)
{
    // The default pane for the current device with the new browser; the posture and orientation of
    // the pane stay untouched.
    Pane source = catalogue.defaultPane(pane.deviceId, browserID);
    std::string browser(browserID);
    return checked(catalogue, pane, [catalogue, browser, source](Pane& p) {
        p.browserId = browser;
        p.browserVersion = source.browserVersion;
        p.layoutId = source.layoutId;
        p.osVersion = source.osVersion;
        p.tabCount = source.tabCount;
        settleVersionAndLayout(catalogue, p);
    });
}

EditResult PaneEditing::selectVersion(const Catalogue& catalogue, const Pane& pane, std::string_view versionID)
{
    // Empty when the version is unknown or names no default layout; settling then picks the
    // first available layout, if any.
    std::string layout = versionEntry(catalogue, pane.browserId, versionID)["defaultLayout"].string();
    // The measured profile for this device, browser and version; when there is none, the OS
    // version and tab count stay.
    auto measured = catalogue.measuredPane(pane.deviceId, pane.browserId, versionID);
    std::string version(versionID);
    return checked(catalogue, pane, [catalogue, version, layout, measured](Pane& p) {
        p.browserVersion = version;
        p.layoutId = layout;
        if (measured) {
            p.osVersion = measured->osVersion;
            p.tabCount = measured->tabCount;
        }
        // This may still replace the chosen version when it is not available, and the version's
        // default layout when it is not available either.
        settleVersionAndLayout(catalogue, p);
    });
}

// MARK: Plain fields

namespace {

struct PlainFieldName {
    PlainField field;
    std::string_view name;
};

// Read in both directions by plainField and plainFieldName; each PlainField has exactly one entry.
constexpr PlainFieldName plainFieldNames[] = {
    { PlainField::Layout, "layout" },
    { PlainField::Theme, "theme" },
    { PlainField::Toolbar, "toolbar" },
    { PlainField::KeyboardOpen, "keyboardOpen" },
    { PlainField::NavigationMode, "navigationMode" },
    { PlainField::Standalone, "standalone" },
    { PlainField::ShowBezel, "showBezel" },
    { PlainField::ShadeSafeAreas, "shadeSafeAreas" },
    { PlainField::Linked, "linked" },
    { PlainField::TabCount, "tabCount" },
};

// Which member of the value variant a field takes, in the variant's order.
enum class ValueKind { Text, Flag, Count };
// bindingChange compares value.index() with the ValueKind number, so ValueKind must list kinds in
// the variant's order; this checks indices 0 and 1, leaving Count at index 2.
static_assert(std::is_same_v<std::variant_alternative_t<0, PlainValue>, std::string>
    && std::is_same_v<std::variant_alternative_t<1, PlainValue>, bool>);

ValueKind valueKind(PlainField field)
{
    switch (field) {
    case PlainField::Layout:
    case PlainField::Theme:
    case PlainField::Toolbar:
    case PlainField::NavigationMode:
        return ValueKind::Text;
    case PlainField::TabCount:
        return ValueKind::Count;
    default:
        // Every field not listed above is treated as a flag, so a new text or count field needs
        // its own case here.
        return ValueKind::Flag;
    }
}

// A template so one switch serves a const Pane (plainValue reads a const reference) and a writable
// one (the change assigns through it).
template<typename PaneType>
auto& textMember(PaneType& pane, PlainField field)
{
    switch (field) {
    case PlainField::Layout:
        return pane.layoutId;
    case PlainField::Theme:
        return pane.theme;
    case PlainField::Toolbar:
        return pane.toolbar;
    default:
        // Reached only for text fields, so the remaining text field, NavigationMode, takes the
        // default.
        return pane.navigationMode;
    }
}

template<typename PaneType>
auto& flagMember(PaneType& pane, PlainField field)
{
    switch (field) {
    case PlainField::KeyboardOpen:
        return pane.keyboardOpen;
    case PlainField::Standalone:
        return pane.standalone;
    case PlainField::ShowBezel:
        return pane.showBezel;
    case PlainField::ShadeSafeAreas:
        return pane.shadeSafeAreas;
    default:
        return pane.linked;
    }
}

}

std::optional<PlainField> PaneEditing::plainField(std::string_view name)
{
    // "layoutId" is accepted as another name, but plainFieldName gives back "layout".
    if (name == "layoutId")
        return PlainField::Layout;
    for (auto& entry : plainFieldNames) {
        if (entry.name == name)
            return entry.field;
    }
    return std::nullopt;
}

std::string_view PaneEditing::plainFieldName(PlainField field)
{
    for (auto& entry : plainFieldNames) {
        if (entry.field == field)
            return entry.name;
    }
    // Every field has a table entry, so the empty view is only reached for a value outside the
    // enum.
    return {};
}

PlainValue PaneEditing::plainValue(const Pane& pane, PlainField field)
{
    switch (valueKind(field)) {
    case ValueKind::Text:
        return textMember(pane, field);
    case ValueKind::Flag:
        return flagMember(pane, field);
    case ValueKind::Count:
        break;
    }
    // Count leaves the switch, so its value is read here.
    return pane.tabCount;
}

PlainValue PaneEditing::bindingValue(const Board& board, const Pane& pane, PlainField field)
{
    for (auto& candidate : board.panes) {
        // The board's pane is used when one carries the inspector pane's id, so the control shows
        // the board's value.
        if (candidate.id == pane.id)
            return plainValue(candidate, field);
    }
    return plainValue(pane, field);
}

EditResult PaneEditing::bindingChange(PlainField field, PlainValue value)
{
    ValueKind kind = valueKind(field);
    static constexpr std::string_view wanted[] = { " takes text", " takes true or false", " takes a count or none" };
    // For example, Theme with true has kind Text (index 0) but a value at index 1, which is
    // refused with "theme takes text".
    if (value.index() != static_cast<std::size_t>(kind))
        return Unexpected(EditRefusal { std::string(plainFieldName(field)) + std::string(wanted[static_cast<int>(kind)]) });
    // The value is captured by copy, so the change still holds it when the session applies it
    // later.
    return PaneChange([field, kind, value](Pane& p) {
        switch (kind) {
        case ValueKind::Text:
            textMember(p, field) = std::get<std::string>(value);
            break;
        case ValueKind::Flag:
            flagMember(p, field) = std::get<bool>(value);
            break;
        case ValueKind::Count:
            p.tabCount = std::get<std::optional<std::int64_t>>(value);
            break;
        }
    });
}

EditResult PaneEditing::bindingChange(const Catalogue& catalogue, const Pane& pane, PlainField field, PlainValue value)
{
    EditResult change = bindingChange(field, std::move(value));
    // A kind mismatch is refused before anything is resolved.
    if (!change)
        return change;
    return checked(catalogue, pane, std::move(*change));
}

// MARK: Picker options

std::vector<PickerList> PaneEditing::pickerOptions(const Catalogue& catalogue, const Pane& pane)
{
    const JSON& device = catalogue.device(pane.deviceId);

    PickerList devices { "device", {} };
    for (auto& entry : catalogue.devices())
        devices.options.push_back(option(entry["name"].string(), Catalogue::entryID(entry)));

    PickerList postures { "posture", {} };
    for (auto& entry : device["postures"].array())
        postures.options.push_back(option(labelOrID(entry), Catalogue::entryID(entry)));

    std::vector<std::string> allowed = postureOrientations(device, pane.postureId);
    // Both orientations are always listed and disabled when not allowed; an empty allowed list
    // disables both.
    PickerList orientations { "orientation",
        { option("Portrait", "portrait", contains(allowed, "portrait")),
            option("Landscape", "landscape", contains(allowed, "landscape")) } };

    // The first option carries a null value and stands for no tab count; the counts the catalogue
    // offers for this pane follow.
    PickerList tabContext { "tabContext", { option("Default", JSON()) } };
    for (std::int64_t count : catalogue.tabContextCounts(pane))
        tabContext.options.push_back(option(countText(count), JSON(count)));

    PickerList osVersions { "os", {} };
    for (auto& entry : device["osVersions"].array())
        osVersions.options.push_back(option(entry.string(), entry.string()));

    PickerList browsers { "browser", {} };
    for (auto& entry : catalogue.browsers()) {
        // Browsers are filtered by the device alone, so one can be listed even when the pane's OS
        // version or posture would later force settling.
        if (catalogue.isAvailableCombination(pane.deviceId, Catalogue::entryID(entry)))
            browsers.options.push_back(option(entry["name"].string(), Catalogue::entryID(entry)));
    }

    PickerList versions { "version", {} };
    for (auto& entry : availableVersions(catalogue, pane)) {
        const std::string& id = Catalogue::entryID(entry);
        versions.options.push_back(option(catalogue.versionLabel(pane.browserId, id, pane.deviceId), id));
    }

    PickerList layouts { "layout", {} };
    for (auto& entry : availableLayouts(catalogue, pane))
        layouts.options.push_back(option(labelOrID(entry), Catalogue::entryID(entry)));

    PickerList themes { "theme", { option("Light", "light"), option("Dark", "dark"), option("System", "system") } };
    PickerList toolbars { "toolbar", { option("Auto", "auto"), option("Expanded", "expanded"), option("Collapsed", "collapsed") } };
    PickerList navigation { "navigationMode", { option("Gesture", "gesture"), option("3-button", "3-button") } };

    // The returned order is the order in which the inspector shows its pickers.
    return { devices, postures, orientations, tabContext, osVersions, browsers, versions, layouts, themes, toolbars,
        navigation };
}

}
