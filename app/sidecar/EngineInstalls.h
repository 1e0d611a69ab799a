#pragma once

// EngineInstalls: what the application knows of installing, cancelling and removing the QC
// engine's downloadable browser engines (chromium, webkit, firefox), per engine identifier, and
// the rules that change it: a progress object of an install, the end of an install, cancel or
// removal, and an engine listing's entries. The Sidecar holds one, publishes its first six
// members and runs the commands; this type decides every text and mark. Pure value type.
//
// The bookkeeping tells an install this application runs (`localInstalls`: its own lines and end
// own its state) from one another process runs (the listing reports "installing"), a cancelled
// install from a failed one (`cancelledInstalls`), and a failed removal (`retryRemovals`: its
// error survives listings that still report the engine as available).

#include "core/base/JSON.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct EngineInstalls {
    static constexpr std::string_view connectingText = "Connecting to the engine download…";
    static constexpr std::string_view installedText = "Installed";
    static constexpr std::string_view cancelledText = "Cancelled · no partial engine kept";
    static constexpr std::string_view cancellingText = "Cancelling and removing partial download…";
    static constexpr std::string_view removingText = "Removing…";
    static constexpr std::string_view installFailedText = "The engine could not be installed. Please try again.";
    static constexpr std::string_view cancelFailedText = "Could not cancel the download. Please try again.";
    static constexpr std::string_view removeFailedText = "The engine could not be removed. Please try again.";

    // Published by the Sidecar.
    std::set<std::string> installing;
    std::map<std::string, std::string> installProgress;
    std::map<std::string, double> installPercent; // 0…100, only while the download's size is known
    std::map<std::string, std::string> installErrors;
    std::set<std::string> engineActions; // a cancel or removal runs
    // Kept by the Sidecar only.
    std::set<std::string> localInstalls;
    std::set<std::string> cancelledInstalls;
    std::set<std::string> retryRemovals;
    // How many local installs of each engine have ended: a listing begun before an install ended
    // may still list it as installing.
    std::map<std::string, unsigned> installEnds;

    bool operator==(const EngineInstalls&) const = default;

    // MARK: Guards and starts

    // An install may start: an installable engine, not installing, no cancel or removal running,
    // and not listed as available (whatever its status).
    bool mayInstall(const std::string& id, const JSON& entry) const;
    bool mayCancel(const std::string& id) const { return installing.contains(id) && !engineActions.contains(id); }
    bool mayRemove(const std::string& id) const;
    void installStarted(const std::string& id);
    void cancelStarted(const std::string& id) { engineActions.insert(id); }
    void removeStarted(const std::string& id);

    // MARK: What the engine reports

    // One progress object of an install (a line of its output, or a listed entry's "progress").
    void applyProgress(const JSON& progress, const std::string& id);
    // The end of an install: its whole output applied again line by line (a last line without a
    // line feed too), then the result by cancellation, status and error text.
    void installEnded(const std::string& id, std::string_view output, std::string_view errorText, int status);
    void cancelEnded(const std::string& id, std::string_view errorText, int status);
    void removeEnded(const std::string& id, std::string_view errorText, int status);
    // The entries of a successful listing, as received. `endsAtStart`: `installEnds` when the
    // listing began; an engine whose local install ended since is not taken as installing again.
    void applyListing(const JSON::Array& entries, const std::optional<std::map<std::string, unsigned>>& endsAtStart = std::nullopt);
};

// MARK: Texts and the engine list

namespace EngineTexts {

// `bytes` in decimal megabytes as printf's "%.0f" writes it (no locale), negative as 0.
std::string megabytes(double bytes);
// "Chrome (Chromium)", "Safari (System WebKit)", …; any other identifier unchanged.
std::string displayName(std::string_view id);
// "Chromium", "WebKit", "Firefox", else the display name.
std::string shortName(std::string_view id);
// "Approx. N MB download in total" for the missing engines' entries; nothing when none is
// missing or one lacks a positive download size.
std::optional<std::string> downloadSummary(const std::vector<JSON>& missingEntries);
// A received entry with the download and installed sizes of the previous list's entry of the same
// engine where it has none.
JSON carryingKnownSizes(const JSON& element, const JSON& previousEntry);

}

}
