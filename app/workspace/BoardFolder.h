#pragma once

// Which folder holds the board file of this run, chosen once at start-up from the environment
// and the launch arguments:
//
// 1. LUMORA_QA_STORE set (any value): that folder.
// 2. An integration-test host run (LUMORA_TEST_HOST exactly "1"): the folder LUMORA_TEST_BOARD_DIR
//    names, else "boards" in a fresh private folder (0700) "lumora-test-host-<process id>-XXXXXX"
//    of the temporary folder; its parent is the run's data folder.
// 3. Any other test or QA run (isTestOrQARun: LUMORA_TEST_RUN, XCTestConfigurationFilePath,
//    --qa-evidence, --use-app-session): "boards" in a fresh private folder (mode 0700) made in
//    the temporary folder ($TMPDIR), so that such a run starts from the starter boards and never
//    writes over the user's boards (it rewrites remote addresses to the welcome page).
// 4. Otherwise the user's folder, BoardStore::defaultDirectory().
//
// Fails only when the private folder of case 2 or 3 cannot be made.

#include "core/base/Expected.h"
#include "core/base/FileError.h"
#include "core/base/TestOrQARun.h"

#include <filesystem>
#include <string>
#include <vector>

namespace lumora {

Expected<std::filesystem::path, FileError> boardFolder(const ProcessEnvironment& environment,
    const std::vector<std::string>& arguments);

}
