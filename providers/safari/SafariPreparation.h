#pragma once

// Safari's preparation inside an owned simulator: Pelliq's UI test run by
// `xcodebuild test-without-building` from a per-call copy of the shipped test-run file
// (Pelliq/Pelliq.xctestrun in the application's resources). The copy has "__TESTROOT__" in every
// string replaced by the absolute path of Pelliq/TestProducts, and, when an orientation is asked
// for, LUMORA_SAFARI_ORIENTATION set in both "EnvironmentVariables" and
// "TestingEnvironmentVariables" of every test entry. The test's outcome is xcodebuild's exit
// status: 0 prepared, anything else the runner's error ("xcrun xcodebuild test-without-building
// failed (<status>): <error output>").
//
// Resources come from the running executable's bundle (ResourceBundle::application()), never
// from the command line's argument 0, which the caller chooses.

#include "providers/safari/JobDependencies.h"
#include "providers/simulator/PropertyList.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumora::IOSSimulatorProvider {

inline constexpr double preparationTimeout = 120;
inline constexpr std::string_view orientationVariable = "LUMORA_SAFARI_ORIENTATION";
inline constexpr std::string_view testRootPlaceholder = "__TESTROOT__";
inline constexpr std::string_view runnerMissingMessage = "Bundled native Safari preparation runner is missing";

// Runs Pelliq in the simulator `udid`, writing the test-run copy and the result bundles into
// `directory` (an existing folder). Without an orientation the device is not turned. Fails with
// "Bundled native Safari preparation runner is missing" (before anything is written),
// "Bundled native Safari preparation runner is not a test-run file" when it does not hold a
// dictionary, the file's read or parse error, the copy's write error, or the runner's errors. A
// run that times out is tried once more with a new result bundle.
Expected<void, ProviderError> prepareSafari(const std::string& udid, const std::optional<std::string>& orientation,
    const std::filesystem::path& directory, const JobDependencies& dependencies);

// MARK: Building blocks

// `value` with every occurrence of "__TESTROOT__" in its strings replaced by `testRoot`, at any
// depth of arrays and dictionaries (keys stay as they are; other kinds are unchanged).
PropertyList replacingTestRoot(const PropertyList& value, const std::filesystem::path& testRoot);

// The copy of a test-run dictionary as prepareSafari writes it.
PropertyList testRunCopy(const PropertyList& testRun, const std::optional<std::string>& orientation,
    const std::filesystem::path& testRoot);

// The 17 arguments after xcrun.
std::vector<std::string> preparationArguments(const std::filesystem::path& testRunCopy, const std::string& udid,
    const std::filesystem::path& resultBundle);

// Pelliq/TestProducts and Pelliq/Pelliq.xctestrun in the application's resources.
std::optional<std::filesystem::path> shippedTestRun();
std::optional<std::filesystem::path> shippedTestProducts();

}
