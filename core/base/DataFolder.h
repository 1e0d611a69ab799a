#pragma once

// The data folder: the one private folder (0700) that the application, its panes, the QC engine
// and the provider program share. It holds settings.json and providers.json, the QC engine's
// runs, engine jobs and browser builds, the provider's lock, simulators and logs, and the panes'
// website data and compiled content rules. Every process decides it by the rule below, so that
// each of them finds the others' files, and a test or QA run writes nothing into the user's
// folders.
//
// The rule, the first that applies:
//   1. A folder named by the caller (the application names one for its test-host and QA
//      evidence runs; the evidence runner names its own).
//   2. LUMORA_DATA_DIR when it is set and not empty, resolved against the current folder. The
//      application hands it to every child process, so children always agree with it.
//   3. With a board folder (the application, whose board folder is already decided):
//      LUMORA_QA_STORE set: the board folder itself (the QA store, whose parent may be any
//      folder); otherwise the board folder's parent: the private test-run folder around its
//      "boards", or $XDG_DATA_HOME/Lumora around the user's.
//   4. Without one (the provider program, the QC engine, tools that host panes):
//      LUMORA_QA_STORE set and not empty: that folder; an integration-test host run with
//      LUMORA_TEST_BOARD_DIR: that folder's parent; any other test or QA run: a private folder
//      made once for this process in the temporary folder; otherwise $XDG_DATA_HOME/Lumora.
//
// The QC engine's stand-in (qc/dist/datafolder.js) follows the same rule.

#include "core/base/TestOrQARun.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumora::DataFolder {

// $XDG_DATA_HOME/Lumora; an XDG_DATA_HOME that is not absolute counts as unset, giving
// $HOME/.local/share/Lumora. The user's board folder is "boards" inside it.
std::filesystem::path userFolder(const ProcessEnvironment& environment);

// Rules 2 and 3, for a process whose board folder is decided.
std::filesystem::path forBoardFolder(const ProcessEnvironment& environment, const std::filesystem::path& boardFolder);

// Rules 2 and 4 where the environment decides; nothing where the rule asks for a private folder
// of this run.
std::optional<std::filesystem::path> fromEnvironment(const ProcessEnvironment& environment,
    const std::vector<std::string>& arguments);

// This process's data folder: the folder set with `setForProcess`, else rule 4 for the current
// environment (read afresh on every call), where the private folder of a test run is made on
// first need (mode 0700, "lumora-run-XXXXXX" in $TMPDIR, else /tmp) and kept for the process.
std::filesystem::path forProcess();

// Fixes the folder `forProcess` gives from now on (nothing: back to the rule). The application
// sets the folder its QC engine manager uses, so that its panes keep their data beside it.
void setForProcess(std::optional<std::filesystem::path> folder);

}
