#pragma once

// IOSSimulatorProvider::JobDependencies: the operations of a real-Safari render job on top of
// those every simulator routine uses (Dependencies: the runner, sleeping, the clocks). The pool
// and the owned-simulator routines take the base record and know nothing of Safari; the job's
// steps that prepare Safari and check screenshots take this one. It is the base record extended,
// so a job hands itself to any routine of the pool as it is.
//
// Each operation is a replaceable function, so that tests can put their own in its place and a
// render job can bind its deadline into `run` for every step below it. A check's refusal
// (VerificationError) stays apart from the provider's own errors: the job takes it as a rejected
// page opening, and tries again.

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

    // Proves that a screenshot (PNG) shows Safari on the URL's host; with this runtime's error-page
    // reference (PNG) and the expected screen.
    using Verify = std::function<Expected<NativeCaptureVerification::Evidence, NativeCaptureVerification::VerificationError>(
        const std::string& screenshot, const std::string& url, const std::optional<std::string>& reference,
        const std::optional<NativeCaptureVerification::LayoutHint>& layout)>;
    // Proves that the page area shows the page's words and not the error page.
    using VerifyPage = std::function<Expected<void, NativeCaptureVerification::VerificationError>(const std::string& screenshot,
        const NativePagePreflight::Page& page, const std::string& reference,
        const std::optional<NativeCaptureVerification::LayoutHint>& layout)>;
    // Fetches the page once on this machine.
    using Preflight = std::function<Expected<NativePagePreflight::Page, SimulatorProviderError>(const std::string& url)>;

    std::optional<NativeCaptureVerification::LayoutHint> layoutHint; // the expected screen
    Verify verify;
    Prepare prepare;     // Safari in front, its tutorial gone
    Orient orient;       // the same, then the device turned
    Preflight preflight;
    Reference reference; // this runtime's error-page reference
    VerifyPage verifyPage;
};

// The defaults: `defaultDependencies()`, with the screenshot checks of NativeCaptureVerification,
// `prepareSafari` (without and with an orientation), the page preflight and `errorPageReference`.
JobDependencies defaultJobDependencies();

}
