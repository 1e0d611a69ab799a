#pragma once

// The runtime's error-page reference: a screenshot of Safari showing its own page for an address
// it cannot reach, in this simulator's runtime, theme and orientation. Verification compares each
// screenshot's page area with it, so that Safari's error page never passes as the requested page.
//
// A shipped image (NativeSafariErrorSignatures/ios-<key>.png in the application's resources) that
// the checks accept as such a page is used after one preparation run. Otherwise Safari is sent to
// a loopback port that was just proved closed, and photographed every 2 s until two screenshots in
// a row show the same page and the checks accept it: up to 5 shots after the first opening (which
// is followed by a preparation run, since it may be Safari's first launch), up to 15 after a
// second. The image is left in the job's folder as safari-error-ios-<key>.png.

#include "providers/safari/JobDependencies.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace lumora::IOSSimulatorProvider {

inline constexpr std::string_view closedReferencePath = "/__lumora_closed_reference";
inline constexpr double openURLTimeout = 8;
inline constexpr double screenshotTimeout = 30;

// The PNG of the reference for `key` (runtime version, theme and orientation joined by "-").
// Fails with "Cannot reserve closed-port reference", "Error reference port unexpectedly answered",
// "Error reference destination is a symlink", "Could not establish this runtime's stable Safari
// error-page reference", "xcrun simctl io failed (<status>): <error output>", "Invalid error
// reference key" for a key that could name another folder, and the errors of the runner, the
// page fetch, the preparation and the checks (a check's refusal as its description).
Expected<std::string, ProviderError> errorPageReference(const std::string& udid, const std::string& key,
    const std::filesystem::path& directory, const JobDependencies& dependencies);

// MARK: Building blocks

// A loopback port on which nothing listens: bound to 127.0.0.1 with port 0 and closed again.
Expected<std::uint16_t, ProviderError> reserveClosedPort();

// Whether `key` can name a file: letters, digits, ".", "-" and "_", not empty and not beginning
// with ".".
bool isReferenceKey(std::string_view key);

}
