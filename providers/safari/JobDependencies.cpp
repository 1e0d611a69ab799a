/*
 * Assembles the job's production dependencies: the base Dependencies from defaultDependencies,
 * plus lambdas that send each job step to prepareSafari, errorPageReference,
 * NativeCaptureVerification or NativePagePreflight. None of the lambdas captures anything; those
 * that need further dependencies use the JobDependencies they are called with, so nested calls see
 * whatever object the caller passes in.
 */
#include "providers/safari/JobDependencies.h"

#include "providers/safari/ErrorPageReference.h"
#include "providers/safari/SafariPreparation.h"

#include "providers/preflight/NativePagePreflight.h"

namespace lumora::IOSSimulatorProvider {

JobDependencies defaultJobDependencies()
{
    JobDependencies dependencies;
    // Assigning through the base reference fills only the Dependencies part, leaving the job
    // members to be set below.
    static_cast<Dependencies&>(dependencies) = defaultDependencies();
    dependencies.prepare = [](const std::string& udid, const std::filesystem::path& directory, const JobDependencies& job) {
        // prepare and orient both go to prepareSafari; prepare passes no orientation
        // (std::nullopt), orient the requested one.
        return prepareSafari(udid, std::nullopt, directory, job);
    };
    dependencies.orient = [](const std::string& udid, const std::string& orientation, const std::filesystem::path& directory,
                              const JobDependencies& job) { return prepareSafari(udid, orientation, directory, job); };
    dependencies.reference = [](const std::string& udid, const std::string& key, const std::filesystem::path& directory,
                                 const JobDependencies& job) { return errorPageReference(udid, key, directory, job); };
    dependencies.verify = [](const std::string& screenshot, const std::string& url, const std::optional<std::string>& reference,
                              const std::optional<NativeCaptureVerification::LayoutHint>& layout) {
        // The optional view points into `reference` and is valid only for this call.
        std::optional<std::string_view> referenceView;
        if (reference)
            referenceView = *reference;
        return NativeCaptureVerification::verify(screenshot, url, referenceView, layout);
    };
    dependencies.verifyPage = [](const std::string& screenshot, const NativePagePreflight::Page& page, const std::string& reference,
                                  const std::optional<NativeCaptureVerification::LayoutHint>& layout) {
        return NativeCaptureVerification::verifyPage(screenshot, page, reference, layout);
    };
    // The fetch runs with default options, so the process-wide cancellation and LUMORA_TEST_RUN
    // decide its behaviour.
    dependencies.preflight = [](const std::string& url) { return NativePagePreflight::fetch(url); };
    return dependencies;
}

}
