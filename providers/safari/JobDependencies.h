#pragma once

// IOSSimulatorProvider::JobDependencies: the operations of a real-Safari render job on top of
// those every simulator routine uses (Dependencies: the runner, sleeping, the clocks). The pool
// and the owned-simulator routines take the base record and know nothing of Safari; the job's
// steps that prepare Safari and check screenshots take this one. It is the base record extended,
// so a job hands itself to any routine of the pool as it is.
//
// Each operation is a replaceable function, so that tests can put their own in its place and a
// render job can bind its deadline into `run` for every step below it.

#include "providers/simulator/IOSSimulatorDependencies.h"
#include "providers/verification/NativeCaptureVerificationChecks.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace lumora::IOSSimulatorProvider {

struct JobDependencies : Dependencies {
    using Prepare = std::function<Expected<void, ProviderError>(const std::string& udid, const std::filesystem::path& directory,
        const JobDependencies& dependencies)>;
    using Orient = std::function<Expected<void, ProviderError>(const std::string& udid, const std::string& orientation,
        const std::filesystem::path& directory, const JobDependencies& dependencies)>;
    // The PNG of Safari's error page for a reference key ("<runtime version>-<theme>-<orientation>").
    using Reference = std::function<Expected<std::string, ProviderError>(const std::string& udid, const std::string& key,
        const std::filesystem::path& directory, const JobDependencies& dependencies)>;

    std::optional<NativeCaptureVerification::LayoutHint> layoutHint; // the expected screen
    Prepare prepare;     // Safari in front, its tutorial gone
    Orient orient;       // the same, then the device turned
    Reference reference; // this runtime's error-page reference
};

// The defaults: `defaultDependencies()`, with `prepareSafari` (without and with an orientation)
// and `errorPageReference`.
JobDependencies defaultJobDependencies();

}
