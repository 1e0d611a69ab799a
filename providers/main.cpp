// lumora-mac-providers: the provider program the QC engine starts for every status and render
// request, with exactly two arguments, an engine and a verb. Its name is an interface: the engine
// finds it through providers.json.

#include "providers/ProviderEngines.h"
#include "providers/base/ProviderCancellation.h"
#include "providers/base/ProviderOutput.h"

#include <signal.h>

#include <algorithm>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    using namespace lumora;
    // Before anything else: a parent that ends while the program starts up must not go unnoticed.
    ProviderCancellation::recordParent();
    // An "ignore SIGCHLD" inherited from whoever started us makes the kernel reap every child at
    // once, so no tool's exit status could ever be read ("No child processes").
    ::signal(SIGCHLD, SIG_DFL);
    // Nothing is read from standard input before the arguments are known to be good.
    std::vector<std::string_view> words(argv + std::min(argc, 1), argv + argc);
    auto call = parseProviderCall(words);
    if (!call) {
        writeStandardError(providerUsage);
        return 2;
    }
    switch (call->engine) {
    case ProviderEngine::SystemWebKit:
        return runSystemWebKit(call->verb);
    case ProviderEngine::AndroidEmulator:
        return runAndroidEmulator(call->verb);
    case ProviderEngine::IOSSimulator:
        return runIOSSimulator(call->verb);
    }
    return 2;
}
