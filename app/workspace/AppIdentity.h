#pragma once

// Which build of Lumora this is, told apart by its application id, and the start-up decisions
// that follow from it and from the environment.
//
//   com.quorvel.lumora.linux             the release application
//   com.quorvel.lumora.linux.qa…         QA builds (any id that begins so)
//   com.quorvel.lumora.linux.test-host   the integration-test host build
//
// A build also carries two build-time facts about itself (what a bundle's information dictionary
// would hold elsewhere): whether it was made for the attended update test, and the root folder
// of that test. Pure functions of their arguments.

#include "core/base/TestOrQARun.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumora::AppIdentity {

inline constexpr std::string_view releaseID = "com.quorvel.lumora.linux";
inline constexpr std::string_view qaPrefix = "com.quorvel.lumora.linux.qa";
inline constexpr std::string_view testHostID = "com.quorvel.lumora.linux.test-host";

// The application's display name and the placeholder a test-host run shows in its windows.
inline constexpr std::string_view displayName = "Lumora";
inline constexpr std::string_view testHostPlaceholder = "Lumora integration test host";

// Exit status when the attended-update-test guard fails before start.
inline constexpr int attendedTestExitStatus = 64;

// LUMORA_TEST_HOST is exactly "1".
bool testing(const ProcessEnvironment& environment);

// LUMORA_TEST_HOST is exactly "1" and the application id is the test-host build's.
bool isTestHost(const ProcessEnvironment& environment, const std::optional<std::string>& applicationID);

// The attended update test's guard: a QA build, an absolute test root, and HOME-equivalent
// (CFFIXED_USER_HOME), LUMORA_QA_STORE and LUMORA_DATA_DIR naming exactly the folders "home",
// "boards" and "data" of that root, each compared with symbolic links resolved.
bool attendedTestLayoutIsValid(const ProcessEnvironment& environment, const std::optional<std::string>& testRoot,
    const std::optional<std::string>& applicationID);

}
