#include "providers/ProviderEngines.h"
#include "providers/ProviderOutput.h"

namespace lumora {

int runIOSSimulator(ProviderVerb)
{
    // The simulator pool and its verification come with the iOS Safari provider.
    writeStandardError("ios-simulator: not built yet\n");
    return 1;
}

}
