#pragma once

// Pane: the complete, user-editable setting of one preview pane on a board — which catalogued
// device it shows, in which posture and orientation, with which OS version, browser, browser
// version and layout, the page theme, the toolbar and keyboard state, and a few display flags
// and overrides.
//
// A plain value. The stored fields, their order and their types are read and written directly
// by the application and the provider program; do not reorder, merge or retype them. Nothing
// here checks the identifiers against the catalogue: that is the resolver's job.

#include "core/base/CodingError.h"
#include "core/base/Expected.h"
#include "core/base/JSON.h"
#include "core/base/LocalPages.h"
#include "core/base/UUID.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumora {

struct Pane {
    UUID id = UUID::random();
    std::string url { LocalPages::welcome };
    std::string deviceId;
    std::string postureId = "default";
    std::string orientation = "portrait"; // "portrait" or "landscape"
    std::string osVersion = "27";
    std::string browserId = "safari-ios";
    std::string browserVersion = "27";
    std::string layoutId = "compact";
    std::string theme = "light"; // "light" or "dark"
    // The toolbar machine's mode: "auto" follows scrolling, "collapsed" holds the toolbar
    // collapsed, anything else holds it expanded.
    std::string toolbar = "auto";
    bool keyboardOpen = false;
    std::string navigationMode = "gesture"; // "gesture" or "3-button"
    bool standalone = false;
    bool showBezel = true;
    bool shadeSafeAreas = false;
    bool linked = true;
    std::optional<double> keyboardHeightOverride;
    std::optional<std::string> viewportFit;
    std::optional<std::string> interactiveWidget;
    std::optional<std::int64_t> tabCount;
    std::optional<std::string> capturePath;
    std::optional<std::string> captureEngine;
    std::optional<std::string> captureFidelity;
    // Live state of the browser toolbar ("expanded" or "collapsed"). Never stored: a decoded
    // pane always starts expanded.
    std::string toolbarState = "expanded";

    // Every other field takes its default; `id` is fresh.
    Pane(std::string deviceID, std::string posture, std::string osVersion, std::string browserID,
        std::string browserVersion, std::string layout);

    // Alternative names; each reads and writes the named field.
    std::string& deviceID() { return deviceId; }
    const std::string& deviceID() const { return deviceId; }
    std::string& posture() { return postureId; }
    const std::string& posture() const { return postureId; }
    std::string& browserID() { return browserId; }
    const std::string& browserID() const { return browserId; }
    std::string& layout() { return layoutId; }
    const std::string& layout() const { return layoutId; }
    std::string& navigation() { return navigationMode; }
    const std::string& navigation() const { return navigationMode; }
    bool& keyboard() { return keyboardOpen; }
    bool keyboard() const { return keyboardOpen; }
    bool& shadeSafeArea() { return shadeSafeAreas; }
    bool shadeSafeArea() const { return shadeSafeAreas; }

    // True exactly when `toolbarState` is "collapsed" (case-sensitive).
    bool collapsed() const { return toolbarState == "collapsed"; }
    // true sets "collapsed", false sets "expanded".
    void setCollapsed(bool collapsed) { toolbarState = collapsed ? "collapsed" : "expanded"; }

    // All 25 fields, `toolbarState` included.
    bool operator==(const Pane&) const = default;

    // The JSON form: 17 required members always, the 7 optional ones only when present, no
    // `toolbarState`. Fails only for a keyboardHeightOverride that JSON cannot hold (NaN, ±∞).
    Expected<JSON, CodingError> encode() const;
    // Reads the JSON form: the 17 required members must be present, non-null and of their type
    // (checked in field order, so the error names the first bad one); optional members may be
    // missing or null; other members, "toolbarState" among them, are ignored.
    static Expected<Pane, CodingError> decode(const JSON& value);
};

}
