#pragma once

// ResolvedPane: what resolving a pane produces, and what the application and the provider
// program size the page, draw the device and its bars, emulate viewport units and safe areas,
// and show readouts from.
//
// It holds the resolved document (`raw`, a JSON object written by the resolver) and a few
// values handed over beside it. Everything else is an accessor that reads the document on
// demand: each recomputes on every call, keeps no cache, never fails, and falls back to a
// neutral value (0, empty text, null, an empty list, a default shape) when the document lacks
// what it reads. Callers that use a value repeatedly within one layout pass keep a copy.
//
// The field order is shared with the application and the provider program.

#include "core/base/JSON.h"
#include "core/resolver/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct ResolvedPane {
    JSON raw;          // the resolved document
    JSON desktopChrome; // the desktop browser-window chrome drawn around a desktop pane, or null
    // Provenance of the desktop chrome artwork that is drawn; absent when the pane has no
    // desktop chrome record.
    std::optional<JSON> artworkChromeSource;
    std::string deviceName;
    std::string browserName;

    ResolvedPane(JSON raw, std::string deviceName, std::string browserName, JSON desktopChrome,
        std::optional<JSON> artworkChromeSource = std::nullopt)
        : raw(std::move(raw))
        , desktopChrome(std::move(desktopChrome))
        , artworkChromeSource(std::move(artworkChromeSource))
        , deviceName(std::move(deviceName))
        , browserName(std::move(browserName))
    {
    }

    bool operator==(const ResolvedPane&) const = default;

    // MARK: Screen and body

    Dimensions screen() const;
    double dpr() const;
    // `screen.cornerRadius`, else `screen.cornerRadii.outer`.
    double cornerRadius() const;
    // Per-corner screen radii: explicit corners, or the hinge/outer pair placed by the body's
    // hinge edge, else the uniform `screen.cornerRadius`.
    CornerRadii screenCorners() const;
    // The drawn body; style "modern" and a bezel of 10 when the document names none.
    BodyGeometry body() const;
    // The outer radii of a body drawn with the given bezel width around the screen; hinge
    // corners of a foldable do not grow.
    CornerRadii bezelCorners(double bezel) const;

    // MARK: Selection, safe area, cutout, fold

    const JSON& selection() const { return raw["selection"]; }
    Insets safeArea() const { return Insets(raw["safeArea"]); }
    const JSON& cutout() const { return raw["cutout"]; }
    const JSON& fold() const { return raw["fold"]; }

    // MARK: Bars and viewports

    // Every top bar, then every bottom bar, in document order; ids "top-0", "bottom-1"…
    std::vector<ChromeBar> bars() const;
    // The page with the browser chrome expanded.
    Viewport small() const { return viewportRect("small"); }
    // The page with the browser chrome collapsed.
    Viewport large() const { return viewportRect("large"); }
    // The page in the pane's own toolbar state, keyboard included.
    Viewport current() const { return viewportRect("current"); }
    // The layout viewport, else `small`.
    Viewport layout() const;
    // `current` with the visual viewport's height (0 when the document has none).
    Viewport visual() const;

    // MARK: Keyboard, user agent, behaviour, provenance

    const JSON& keyboard() const { return raw["keyboard"]; }
    // The keyboard's height without its accessory bar, never negative.
    double keyboardHeight() const;
    double accessoryHeight() const { return raw["keyboard"]["accessoryBar"].number(); }
    const std::string& ua() const { return raw["ua"].string(); }
    const JSON& behaviour() const { return raw["behaviour"]; }
    // The document's provenance summary, with `chrome` replaced by the drawn desktop
    // artwork's provenance when there is one.
    JSON source() const;
    // The provenance records the summary was made from.
    const JSON::Array& sources() const { return raw["source"]["components"].array(); }
    std::vector<std::string> warnings() const;

    // The page is rendered by the browser's own engine (WebKit, or any browser on iOS/iPadOS).
    bool realEngine() const;
    std::string engineBadge() const;
    std::string engineDetail() const;
    // The exact measured browser version, else the selected version id.
    std::string browserVersionLabel() const;
    // The measurement-status sentence (see Provenance::line).
    std::string sourceLine() const;

    // MARK: Adapting to the page

    // A copy adjusted for the page's viewport-fit choice (`cover` true when the page asks for
    // viewport-fit=cover). Only `raw` can differ. Adapting an adapted pane changes nothing.
    ResolvedPane adaptingViewportFit(bool cover) const;
    // The CSS pixels that 100 of a viewport-height unit ("vh", "svh", "lvh", "dvh") spans.
    double cssUnit(std::string_view unit) const;

private:
    Viewport viewportRect(std::string_view name) const;
};

}
