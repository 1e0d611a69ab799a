#include "providers/ProviderEngines.h"
#include "providers/base/ProviderCancellation.h"
#include "providers/base/ProviderOutput.h"
#include "providers/simulator/IOSSimulatorDependencies.h"
#include "providers/simulator/SimulatorPool.h"
#include "providers/simulator/SimulatorStatus.h"

namespace lumora {

int runIOSSimulator(ProviderVerb verb)
{
    // Every verb runs outside tools, each in a process group of its own: a SIGTERM or SIGINT
    // meant for the provider must become a cancellation that stops the tool, not an end that
    // leaves it running. The idle watcher is detached from its parent on purpose, so only it
    // goes without the parent watch.
    ProviderCancellation::shared().start(false, ProviderCancellation::signalZero, verb != ProviderVerb::IdleWatch);
    switch (verb) {
    case ProviderVerb::Status:
        emit(IOSSimulatorProvider::status(IOSSimulatorProvider::defaultDependencies()), 0);
    case ProviderVerb::Sweep:
    case ProviderVerb::Remove: {
        auto running = IOSSimulatorProvider::sweep(verb == ProviderVerb::Remove, IOSSimulatorProvider::sweepDependencies());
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
