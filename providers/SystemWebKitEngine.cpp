/*
 * Serves the system-webkit engine's verbs. Status prints a fixed record carrying the running
 * WebKitGTK version. Text hands standard input to TextCommand and exits with the status it
 * answers. Render runs the render task, which never returns. Any other verb prints the usage and
 * returns 2.
 */
#include "providers/ProviderEngines.h"
#include "providers/base/ProviderOutput.h"
#include "providers/text/TextCommand.h"
#include "providers/webkit/SystemWebKitProvider.h"

// Status and text use only the version numbers of the running WebKitGTK: they never start GTK
// and need no display. Render starts it (SystemWebKitProvider).
#include <webkit/webkit.h>

#include <charconv>
#include <string>

namespace lumora {

namespace {

std::string decimal(unsigned number)
{
    // Sixteen bytes hold every decimal digit of a 32-bit unsigned, which has at most ten, so
    // to_chars never runs out of room and its end pointer is used unchecked.
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return std::string(digits, end);
}

JSON systemWebKitStatus()
{
    std::string version = decimal(webkit_get_major_version()) + "." + decimal(webkit_get_minor_version()) + "."
        + decimal(webkit_get_micro_version());
    return JSON {
        { "available", true },
        { "analyticsBlocking", true },
        { "nativeChrome", true },
        { "version", version },
        { "notes", "Shipping WebKitGTK with the shared QC collector; host DPR and safe-area limitations are reported." },
    };
}

}

int runSystemWebKit(ProviderVerb verb)
{
    switch (verb) {
    case ProviderVerb::Status:
        emit(systemWebKitStatus(), 0);
    case ProviderVerb::Text: {
        auto input = readStandardInput();
        if (!input)
            emit(failureRecord(input.error(), "provider_failed"), 2);
        ProviderAnswer answer = TextCommand::run(*input);
        emit(answer.record, answer.status);
    }
    case ProviderVerb::Render:
        runSystemWebKitRender();
    case ProviderVerb::IdleWatch:
    case ProviderVerb::Sweep:
    case ProviderVerb::Remove:
        break;
    }
    writeStandardError(providerUsage);
    return 2;
}

}
