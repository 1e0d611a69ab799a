/*
 * Serves the android-emulator engine's verbs. Status prints the home-folder probe's record. Render
 * checks that standard input can be read and holds JSON, then always answers with the unavailable
 * failure record and exit status 0. Any other verb prints the usage and returns 2.
 */
#include "providers/ProviderEngines.h"
#include "providers/android/AndroidEmulatorStatus.h"
#include "providers/base/ProviderCancellation.h"
#include "providers/base/ProviderOutput.h"

#include <string>

namespace lumora {

int runAndroidEmulator(ProviderVerb verb)
{
    switch (verb) {
    case ProviderVerb::Status:
        emit(androidEmulatorStatus(), 0);
    case ProviderVerb::Render: {
        // The render starts no tool of its own, so it stays in its parent's process group.
        ProviderCancellation::shared().start(false);
        // The job is read and must be JSON even though nothing renders it: a broken job is
        // reported as such.
        auto input = readStandardInput();
        if (!input)
            emit(failureRecord(input.error(), "provider_failed"), 0);
        if (auto job = JSON::decode(*input); !job)
            emit(failureRecord(job.error().describe(), "provider_failed"), 0);
        emit(failureRecord(std::string(engineName(ProviderEngine::AndroidEmulator)) + " rendering is unavailable; see status",
                 "provider_failed"),
            0);
    }
    case ProviderVerb::Text:
    case ProviderVerb::IdleWatch:
    case ProviderVerb::Sweep:
    case ProviderVerb::Remove:
        // Parsing admits only status and render for this engine, so these verbs fall through to
        // the usage exit.
        break;
    }
    writeStandardError(providerUsage);
    return 2;
}

}
