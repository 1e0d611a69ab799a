// Wrapping a resolved document into a ResolvedPane.
#include "core/resolver/Resolution.h"
#include "core/resolver/Resolver.h"

namespace lumora {

namespace {

JSON adaptedArtworkSource()
{
    return JSON { { "kind", "seed" }, { "confidence", "seed" },
        { "note", "Recorded Light single-tab desktop artwork is adapted to this unobserved selection." } };
}

// Whether the recorded artwork can be shown as captured for this pane: a light, single-theme
// macOS capture, measured, at this very width, drawn without redrawing any control.
bool showsRecordedArtwork(const JSON& candidate, const JSON& device, const JSON& raw, const Pane& pane)
{
    if (device["os"].string() != "macos" || pane.theme != "light")
        return false;
    if (!candidate.isObject() || candidate["source"]["kind"].string() != "measured")
        return false;
    // An adapted record carries the window width as its reference size and the width it was
    // captured at as its capture size; only the capture width says whether this is the
    // recorded artwork. A record whose controls had to be moved is redrawn, whatever its size.
    bool adapted = candidate["controlsResolved"].boolean();
    double captureWidth = adapted ? candidate["referenceCaptureSize"]["w"].number() : candidate["referenceSize"]["w"].number();
    if (captureWidth != raw["screen"]["w"].number())
        return false;
    if (adapted && candidate["surfacePolicy"].string() == "redraw")
        return false;
    if (!holdsText(candidate["pageThemes"], pane.theme))
        return false;
    return raw["source"]["chromeGeometry"]["kind"].string() == "measured";
}

}

ResolvedPane Resolver::presentation(const JSON& raw, const Pane& pane, const Catalogue& catalogue)
{
    const JSON& device = catalogue.device(raw["selection"]["device"].string());
    const JSON& browser = catalogue.browser(pane.browserId);
    const JSON& version = recordWithID(browser["versions"], pane.browserVersion);

    JSON candidate;
    const std::string& family = device["family"].string();
    if (family == "laptop" || family == "desktop")
        candidate = raw["desktopChrome"].exists() ? raw["desktopChrome"] : version["desktopChrome"];

    JSON desktopChrome;
    std::optional<JSON> artworkSource;
    if (pane.tabCount && *pane.tabCount != 1) {
        // The recorded artwork shows a single tab; more tabs cannot be drawn from it.
        if (candidate.exists())
            artworkSource = adaptedArtworkSource();
    } else if (candidate.exists()) {
        desktopChrome = candidate;
        artworkSource = showsRecordedArtwork(candidate, device, raw, pane) ? candidate["source"] : adaptedArtworkSource();
    }
    return ResolvedPane(raw, device["name"].string(), browser["name"].string(), desktopChrome, artworkSource);
}

}
