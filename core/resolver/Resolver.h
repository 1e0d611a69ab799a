#pragma once

// Resolver: turns a Pane and the Catalogue into a ResolvedPane — screen, body, bars, safe
// areas, viewports of every toolbar state, keyboard, user agent, desktop chrome adapted to the
// window width — or into a ResolverError with suggestions.
//
// Pure functions of their arguments: no state, no caching, safe on any thread and concurrently
// with itself. Resolution is deterministic: the same pane, catalogue and scroll key give an
// equal document.
//
// The building blocks below the entry points are the rules resolution is made of; tools and
// tests call them directly.

#include "core/base/Expected.h"
#include "core/base/JSON.h"
#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"
#include "core/resolver/Geometry.h"
#include "core/resolver/ResolvedPane.h"
#include "core/resolver/ResolverError.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lumora {

class Resolver {
public:
    Resolver() = delete;

    // MARK: Entry points

    // Resolves one pane. `scrollY` is the page's vertical scroll offset; it only chooses
    // between the "top" and "scrolled" safe areas (NaN and negative values count as the top).
    static Expected<ResolvedPane, ResolverError> resolve(const Pane& pane, const Catalogue& catalogue, double scrollY = 0);

    // Wraps a resolved document into a ResolvedPane: display names, the desktop chrome record to
    // draw and the provenance of its artwork. Never fails; the document is not validated.
    static ResolvedPane presentation(const JSON& raw, const Pane& pane, const Catalogue& catalogue);

    // Adapts a recorded desktop chrome record (controls captured at one window width on one OS)
    // to a window `width` and a desktop `os`. Never fails.
    static JSON resolveDesktopChrome(const JSON& record, double width, std::string_view os);

    // MARK: Postures, compatibility, suggestions

    // The posture record with its `basedOn` chain applied (shallow: the record's own keys win).
    // unknown_posture (with suggestions for the missing id) or invalid_combination for a cycle.
    static Expected<JSON, ResolverError> resolvePosture(std::string_view postureID,
        const std::unordered_set<std::string>& visited, const JSON::Array& postures);
    // Whether a browser can run on a device at all (platform, device OS and family).
    static bool isBrowserAvailable(const JSON& browser, const JSON& device);
    // The browsers that pass isBrowserAvailable, in catalogue order.
    static std::vector<JSON> compatibleBrowsers(const JSON::Array& browsers, const JSON& device);
    // At most three candidates, closest first by editDistance, ties in code-point order.
    static std::vector<std::string> rankedSuggestions(std::string_view target, const std::vector<std::string>& candidates);
    // Levenshtein distance over user-perceived characters; canonically equivalent characters
    // are equal.
    static std::size_t editDistance(std::string_view a, std::string_view b);

    // MARK: Viewport profiles

    static bool matchesViewportProfile(const JSON& profile, std::string_view deviceID, std::string_view postureID,
        const Pane& pane);
    // The profile that applies to the pane, or null.
    static JSON chooseViewportProfile(const Catalogue& catalogue, std::string_view deviceID, std::string_view postureID,
        const Pane& pane);
    static bool matchesNativeSafeAreaProfile(const JSON& profile, std::string_view deviceID, std::string_view postureID,
        const Pane& pane);
    // The first matching native safe-area profile, or null.
    static JSON nativeSafeAreaProfile(const Catalogue& catalogue, std::string_view deviceID, std::string_view postureID,
        const Pane& pane);

    // MARK: Bars

    // One bar height: a finite, non-negative number, or a reference ("safeArea.top" … "left",
    // "systemBars.status", "systemBars.nav"). Anything else is invalid_combination.
    static Expected<double, ResolverError> barHeight(const JSON& height, const Insets& safeArea, const JSON& systemBars,
        const Pane& pane);

    // What the bars of one toolbar state are built from.
    struct BarRequest {
        std::string state;       // "expanded" or "collapsed"
        bool keyboardOpen = false;
        bool keyboardUnmeasured = false;
        JSON profile;            // the chosen viewport profile, or null
        JSON stateGeometry;      // {state: {"top": [...], "bottom": [...]}}
        JSON desktopSystem;      // menu bar and taskbar, or null
        Insets safeArea;
        JSON systemBars;         // OS bar sizes for the orientation, or null
        const Pane* pane = nullptr;
        JSON device;
        JSON navigationPaint;    // Android only, else null
        JSON systemNavigation;   // Android three-button navigation only, else null
        JSON screen;
    };
    // The bar records of one state: top bars in order, then bottom bars, each with its edge,
    // numeric height, tint, overlay flag and y.
    static Expected<JSON::Array, ResolverError> barsForState(const BarRequest& request);
    // {w, h}: the page area the bars leave (overlays take no room); `w` is passed through.
    static JSON pageViewportForBars(const JSON::Array& bars, double width, const JSON& screen);
};

}
