#include "providers/ProviderEngines.h"
#include "providers/base/ProviderCancellation.h"
#include "providers/base/ProviderOutput.h"
#include "providers/safari/RealSafariRender.h"
#include "providers/simulator/IOSSimulatorDependencies.h"
#include "providers/simulator/SimulatorPool.h"
#include "providers/simulator/SimulatorStatus.h"

namespace lumora {

namespace {

// Reads the job, runs it and prints its record; every way out is one record and exit status 0.
[[noreturn]] void renderFromStandardInput()
{
    auto input = readStandardInput();
    if (!input)
        emit(IOSSimulatorProvider::renderFailureRecord(SimulatorProviderError { input.error() }), 0);
    // Text that is no JSON at all is no job object either.
    auto job = JSON::decode(*input);
    if (!job || !job->isObject())
        emit(failureRecord("RenderJob must be a JSON object", SimulatorProviderError::providerFailed), 0);
    auto record = IOSSimulatorProvider::render(*job, IOSSimulatorProvider::defaultJobDependencies());
    emit(record ? *record : IOSSimulatorProvider::renderFailureRecord(record.error()), 0);
}

}

int runIOSSimulator(ProviderVerb verb)
{
    // Every verb runs outside tools, each in a process group of its own: a SIGTERM or SIGINT
    // meant for the provider must become a cancellation that stops the tool, not an end that
    // leaves it running. The idle watcher is detached from its parent on purpose, so only it
    // goes without the parent watch.
    // A render also leads a process group of its own, so that whoever stops that group reaches
    // the job's whole process.
    ProviderCancellation::shared().start(verb == ProviderVerb::Render, ProviderCancellation::signalZero, verb != ProviderVerb::IdleWatch);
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
        renderFromStandardInput();
    case ProviderVerb::Text:
        break;
    }
    return 2;
}

}
