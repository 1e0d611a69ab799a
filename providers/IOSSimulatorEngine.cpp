#include "providers/ProviderEngines.h"
#include "providers/base/ProviderOutput.h"
#include "providers/simulator/IOSSimulatorDependencies.h"
#include "providers/simulator/SimulatorPool.h"
#include "providers/simulator/SimulatorStatus.h"

namespace lumora {

int runIOSSimulator(ProviderVerb verb)
{
    switch (verb) {
    case ProviderVerb::Status:
        emit(IOSSimulatorProvider::status(IOSSimulatorProvider::defaultDependencies()), 0);
    case ProviderVerb::Sweep:
    case ProviderVerb::Remove: {
        auto running = IOSSimulatorProvider::sweep(verb == ProviderVerb::Remove, IOSSimulatorProvider::defaultDependencies());
        if (!running) {
            // The application discards this; whoever runs the command by hand reads why.
            writeStandardError(running.error().describe());
            return 1;
        }
        emit(JSON { { "booted", *running } }, 0);
    }
    case ProviderVerb::IdleWatch: {
        auto watched = IOSSimulatorProvider::runIdleWatcher();
        if (!watched) {
            writeStandardError(watched.error().describe());
            return 1;
        }
        return 0;
    }
    case ProviderVerb::Render:
    case ProviderVerb::Text:
        break;
    }
    // The render job comes with the rest of the iOS Safari provider.
    writeStandardError("ios-simulator: not built yet\n");
    return 1;
}

}
