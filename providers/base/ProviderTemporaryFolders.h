#pragma once

// The private folders the provider makes in the user's temporary folder: one for each outside
// command it runs ("lumora-provider-…", the command's two output files) and one for each real-Safari
// render job ("lumora-native-verification-…", the job's working files). The process removes its
// own when the run or the job ends; a process killed outright (SIGKILL) cannot, so the names carry
// the id of the process that made them: "<prefix><pid>-<UUID>". A later job removes the folders of
// that form whose process no longer exists.
//
// Only what is certainly the provider's own goes: a real folder (never a symbolic link, never
// followed into one), owned by this user, named exactly by the pattern, whose process is gone
// (kill(pid, 0) fails with ESRCH; a process that exists, whoever it is now, keeps its folder).
// Inside, nothing is followed either: links are removed as links.

#include "providers/base/ProviderDataDirectory.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::IOSSimulatorProvider {

inline constexpr std::string_view runFolderPrefix = "lumora-provider-";
inline constexpr std::string_view jobFolderPrefix = "lumora-native-verification-";

// `prefix` + this process's id in decimal + "-" + a new UUID in upper case.
std::string temporaryFolderName(std::string_view prefix);

// The process id of a name `temporaryFolderName` gives with one of the two prefixes; nothing for
// any other name.
std::optional<pid_t> temporaryFolderOwner(std::string_view name);

// Removes from `folder` every folder of the two forms left by a process that no longer exists, as
// described above, with everything in it. Never fails: what cannot be looked at or removed stays.
// The names removed.
std::vector<std::string> removeAbandonedTemporaryFolders(const std::filesystem::path& folder = temporaryDirectory());

}
