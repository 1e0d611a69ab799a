#include "providers/IOSSimulatorDependencies.h"
#include "providers/ProviderEngines.h"
#include "providers/ProviderOutput.h"
#include "providers/SimulatorStatus.h"

namespace lumora {

int runIOSSimulator(ProviderVerb verb)
{
    switch (verb) {
    case ProviderVerb::Status:
        emit(IOSSimulatorProvider::status(IOSSimulatorProvider::defaultDependencies()), 0);
    case ProviderVerb::Render:
    case ProviderVerb::IdleWatch:
    case ProviderVerb::Sweep:
    case ProviderVerb::Remove:
    case ProviderVerb::Text:
        break;
    }
    // The simulator pool, its sweeps and the render job come with the rest of the iOS Safari
    // provider.
    writeStandardError("ios-simulator: not built yet\n");
    return 1;
}

}
