#pragma once

// Where the real iOS Safari provider keeps its files. Every provider process that shares this
// folder shares the provider lock, the simulator pool, the log and the application's settings:
//   real-mobile-provider.lock   the provider lock (empty file)
//   simulators/watcher.lock     the idle watcher's lock (empty file)
//   simulators/pool.json        the owned simulators
//   logs/simulators.log         the simulator log
//   settings.json               the application's settings; its "simulators" object is read
// Nothing here creates the folder; each writer creates the part it needs, private to the user.

#include "core/base/Expected.h"
#include "core/base/FileError.h"

#include <filesystem>

namespace lumora::IOSSimulatorProvider {

inline constexpr std::string_view providerLockName = "real-mobile-provider.lock";
inline constexpr std::string_view settingsFileName = "settings.json";

// The data folder by the application's rule (core/base/DataFolder.h): LUMORA_DATA_DIR, which
// the application and the QC engine hand down; else what the environment names; else, in a test
// or QA run, a private folder of this process; else $XDG_DATA_HOME/Lumora. Never fails.
std::filesystem::path dataDirectory();

// The user's temporary folder (TMPDIR, else /tmp), in which each command run and each render job
// makes its own private folder.
std::filesystem::path temporaryDirectory();

// Creates `folder` and every missing folder above it with mode 0700; folders that exist are left
// as they are. Other users never see inside a folder the provider made.
Expected<void, FileError> createPrivateFolders(const std::filesystem::path& folder);

}
