#pragma once

// The stand-in for Safari inside an iOS Simulator: a small model kept per device in the fake
// xcrun's state file (tests/fakes/xcrun), which `simctl openurl` and `simctl io … screenshot`
// read and change too. The device object's "safari" member holds:
//
//   launched        Safari has run on this simulator (its first launch shows the tutorial)
//   running         Safari runs
//   foreground      Safari is in front
//   tutorial        the first-run "View Bookmarks" card shows
//   tutorialClose   the card carries a "Close" button (else a tap beside it dismisses it)
//   orientation     "portrait" or "landscape": the shape of Safari's window
//   deviceOrientation  the orientation the device was last turned to (1 portrait, 3 landscape left)
//   taps            what was tapped, in order: {"button": label} or {"x": …, "y": …}
//   url             the page Safari shows (set by `simctl openurl`)
// and three faults a test may set:
//   launchFails     Safari never comes to the front
//   tutorialSticky  nothing dismisses the tutorial
//   rotationIgnored Safari's window keeps its shape when the device turns
//
// The state file is read and written under an exclusive flock on "<state file>.lock", as the
// fake does, and replaced atomically.

#include "core/base/Expected.h"
#include "core/base/JSON.h"

#include <filesystem>
#include <functional>
#include <string>

namespace lumora::Pelliq {

class SafariModel {
public:
    SafariModel(std::filesystem::path state, std::string udid);

    // The device's Safari object (an empty object before Safari ever ran); a message when the
    // state cannot be read or holds no device with this UDID.
    Expected<JSON, std::string> read() const;

    // Replaces the Safari object by `change` of it, under the state lock.
    Expected<void, std::string> update(const std::function<JSON(const JSON&)>& change) const;

private:
    std::filesystem::path m_state;
    std::string m_udid;
};

}
