#pragma once

// The android-emulator engine detects Android tooling but never renders. Its status answer is
// always "unavailable": it says what is missing and how many emulator images already exist,
// promising that none of them is used or changed. Nothing is started, booted, downloaded or
// written; the probe only looks at a few paths under the user's home folder:
//   Android/Sdk/emulator/emulator and Android/Sdk/platform-tools/adb (both executable files),
//   .android/avd (entries whose names end in ".avd").

#include "core/base/JSON.h"

#include <filesystem>

namespace lumora {

// {"available": false, "needs": …, "notes": …} for the user's home folder (GLib's idea of it).
JSON androidEmulatorStatus();

// The same for the given home folder. A home that is empty or not absolute has nothing under it:
// the paths are never looked up relative to the current folder.
JSON androidEmulatorStatus(const std::filesystem::path& home);

}
