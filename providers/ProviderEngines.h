#pragma once

// The per-engine entry points of lumora-mac-providers. `main` checks the command line and hands
// the verb to its engine; each entry point either ends the process through `emit` or returns the
// exit status (usage, sweep and idle-watch errors go to standard error instead of a JSON line).

#include "providers/base/ProviderCommandLine.h"

namespace lumora {

// status (fixed record with the running WebKitGTK's version), text (a text image), render.
int runSystemWebKit(ProviderVerb);
// status (the SDK probe), render (always the "unavailable" failure record).
int runAndroidEmulator(ProviderVerb);
// status, render, idle-watch, sweep, remove: the real iOS Safari provider.
int runIOSSimulator(ProviderVerb);

}
