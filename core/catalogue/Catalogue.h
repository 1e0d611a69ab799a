#pragma once

// Catalogue: the read-only description of every device, browser and measured viewport profile
// that panes can emulate.
//
// The whole catalogue document is held as one raw JSON value, never decoded into typed records;
// every consumer reads it through JSON accessors, so missing members read as neutral values.
// Beside it sits the small map of default browsers per device OS. Copies are cheap: the document
// is shared, not duplicated.
//
// The two resource files live in the `catalogue` folder of the application's resources first,
// of the library's own resources second (see ResourceBundle):
//   catalogue/lumora-catalogue.json   the document
//   catalogue/default-browsers.json   {device os: browser id}

#include "core/base/Expected.h"
#include "core/base/FileError.h"
#include "core/base/JSON.h"
#include "core/boards/Pane.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

class Catalogue {
public:
    // Decodes and validates a catalogue document. A decoding error comes back unchanged (JSON
    // domain); a document that breaks a rule is FileError::corruptFile with no detail:
    //   schemaVersion is the number 1; `devices` and `browsers` are non-empty lists; device
    //   ids are pairwise different, and so are browser ids (an entry without a text id has the
    //   empty id, so two such entries collide).
    // The default browsers are loaded from the resource bundles whatever the bytes' origin;
    // a missing or malformed default-browsers file just leaves the map empty.
    static Expected<Catalogue, FileError> fromData(std::string_view data);
    // The same from an already decoded document.
    static Expected<Catalogue, FileError> fromDocument(JSON raw);

    // Finds catalogue/lumora-catalogue.json in the bundles and parses it afresh on every call.
    // FileError::noSuchFile when neither bundle has it.
    static Expected<Catalogue, FileError> bundled();
    // The process-wide catalogue: parsed by the first successful call, then shared. A failed
    // call caches nothing, so the next one tries again. Safe from any thread.
    static Expected<Catalogue, FileError> sharedBundled();
    // How many times bundled() has been entered in this process (failures and calls made for
    // sharedBundled() included).
    static std::uint64_t bundledParseCount();

    const JSON& raw() const { return m_raw; }
    const std::map<std::string, std::string>& defaultBrowsers() const { return m_defaultBrowsers; }

    // `catalogueVersion`, or empty text.
    std::string version() const { return m_raw["catalogueVersion"].string(); }
    const JSON::Array& devices() const { return list("devices"); }
    const JSON::Array& browsers() const { return list("browsers"); }

    // A top-level member of the document read as a list (empty when missing or not a list).
    const JSON::Array& list(std::string_view key) const { return m_raw[key].array(); }
    // The first entry of the top-level list `listKey` whose id equals `id`; null when none.
    // An entry's id is its `id` member read as text, empty for an entry without a text id, so
    // an empty `id` finds the first id-less entry.
    const JSON& entry(std::string_view listKey, std::string_view id) const;
    // An entry's id as defined above.
    static const std::string& entryID(const JSON& entry) { return entry["id"].string(); }

    // MARK: Queries, coverage and labels

    const JSON& device(std::string_view id) const { return entry("devices", id); }
    const JSON& browser(std::string_view id) const { return entry("browsers", id); }

    // The measured viewport profiles, in catalogue order: `source.kind` and
    // `geometrySource.kind` are "measured" and `keyboardMeasurement.status` is not "inferred".
    std::vector<JSON> measuredCoverage() const;
    static bool isMeasuredProfile(const JSON& profile);

    // The tab counts measured for one selection (profiles whose `source.kind` is "measured"
    // and that carry a `tabCount`), truncated toward zero, ascending, without duplicates. A
    // count that is not finite or lies outside the 64-bit range has no integer value and is
    // skipped.
    std::vector<std::int64_t> measuredTabCounts(std::string_view deviceID, std::string_view browserID,
        std::string_view version, std::string_view layout) const;
    // The measured tab counts of the pane's selection, plus the pane's own tabCount.
    std::vector<std::int64_t> tabContextCounts(const Pane& pane) const;

    // The exact browser version that the first matching measured profile was measured with,
    // else `versionID` unchanged.
    std::string versionLabel(std::string_view browserID, std::string_view versionID,
        std::optional<std::string_view> deviceID = std::nullopt) const;

    // MARK: Availability and measured-profile matching

    // Whether the catalogue offers one combination. Absent arguments mean "no particular
    // version / layout / posture" and "the device's default OS version".
    bool isAvailableCombination(std::string_view deviceID, std::string_view browserID,
        std::optional<std::string_view> versionID = std::nullopt,
        std::optional<std::string_view> layoutID = std::nullopt,
        std::optional<std::string_view> osVersion = std::nullopt,
        std::optional<std::string_view> postureID = std::nullopt) const;

    // Applies one entry's `availability` object (device, browser, version or layout entry).
    static bool entryAvailability(const JSON& entry, std::string_view deviceOS, std::string_view deviceID,
        std::optional<std::string_view> postureID, double osMajor);
    // The major of an OS version text: the first non-empty piece between dots as a decimal
    // number, 0 when there is none or it does not parse ("17.4" → 17, "beta" → 0).
    static double osMajor(std::string_view osVersion);

    // Whether a profile fits a requested selection and its own combination is available.
    bool profileMatches(const JSON& profile, std::string_view deviceID,
        std::optional<std::string_view> postureID, std::optional<std::string_view> orientation,
        std::optional<std::string_view> browserID, std::optional<std::string_view> versionID,
        std::optional<std::string_view> layout) const;
    // True when profile a goes before b: newest last OS version first (digit runs compare as
    // numbers, so 18.10 > 18.9), then profiles without a tabCount first. Meant for a stable
    // sort.
    static bool measuredProfileOrder(const JSON& a, const JSON& b);
    // Three-way comparison of texts in which runs of digits compare by their numeric value and
    // every other character as ordinary, case-sensitive text.
    static int compareNumerically(std::string_view a, std::string_view b);

    // MARK: Default and measured panes

    // The pane of the best measured profile that fits the selection, or nullopt.
    std::optional<Pane> measuredPane(std::string_view deviceID, std::optional<std::string_view> browserID = std::nullopt,
        std::optional<std::string_view> versionID = std::nullopt, std::optional<std::string_view> layout = std::nullopt,
        std::optional<std::string_view> postureID = std::nullopt,
        std::optional<std::string_view> orientation = std::nullopt) const;
    // Always a pane: the measured pane of the device's natural orientation when there is one,
    // else one assembled from the catalogue's device and browser entries. Unknown ids fall back
    // to the platform's or the catalogue's first device and browser.
    Pane defaultPane(std::optional<std::string_view> deviceID = std::nullopt,
        std::optional<std::string_view> browserID = std::nullopt) const;

private:
    Catalogue(JSON raw, std::map<std::string, std::string> defaultBrowsers)
        : m_raw(std::move(raw))
        , m_defaultBrowsers(std::move(defaultBrowsers))
    {
    }

    JSON m_raw;
    std::map<std::string, std::string> m_defaultBrowsers;
};

}
