#pragma once

// Whether this process runs for a test, an integration-test host or the QA evidence mode. Such
// runs keep page navigation on loopback addresses, install the analytics rules before a pane's
// first load, replace a pane address off loopback with the welcome page and mark child processes
// as test runs.
//
// The decision reads the environment and the launch arguments afresh on every call; nothing is
// cached, so a test that changes the environment sees the change.

#include <map>
#include <string>
#include <vector>

namespace lumora {

using ProcessEnvironment = std::map<std::string, std::string, std::less<>>;

// The first rule that holds decides:
//   LUMORA_TEST_HOST is exactly "1"; LUMORA_TEST_RUN is exactly "1"; LUMORA_QA_STORE is set
//   (any value, the empty one too); XCTestConfigurationFilePath is set; one of the arguments
//   (the program path included) is exactly "--qa-evidence" or exactly "--use-app-session".
bool isTestOrQARun(const ProcessEnvironment& environment, const std::vector<std::string>& arguments);

// The same for this process: its environment and the arguments of /proc/self/cmdline.
bool isTestOrQARun();

ProcessEnvironment processEnvironment();
// The program path and its arguments as the kernel recorded them; empty when unreadable.
std::vector<std::string> processArguments();

}
