// The operations on owned simulators, each run once as a job would run it (without the provider
// lock): the device list, creating, booting within the budget, shutting down, deleting, the guard
// command, and the choice of device type for a catalogue device. Settings come from the data
// folder, the tools from LUMORA_XCRUN.

#include "tools/lumora-simulator-tool/Command.h"
#include "tools/lumora-simulator-tool/ToolAnswers.h"

#include "providers/simulator/DeviceTypeMatching.h"
#include "providers/simulator/IOSSimulatorDependencies.h"
#include "providers/simulator/OwnedSimulators.h"
#include "providers/simulator/PoolRecords.h"
#include "providers/simulator/SimulatorStatus.h"

#include <charconv>

namespace lumora::simcli {

namespace {

namespace provider = IOSSimulatorProvider;

// Takes no words at all. Any leftover word is reported as a usage error before simctl is run.
int devicesTool(Context& c)
{
    // rejectRest returns ExitOK, which is zero, when every word was used, so this only returns on
    // a leftover word.
    if (int code = c.args.rejectRest(c.err))
        return code;
    auto devices = provider::listDevices(provider::defaultDependencies());
    // A provider failure is printed as the JSON error line on standard output and ends with
    // ExitFailure.
    if (!devices)
        return printProviderError(c, devices.error());
    printAnswer(c, JSON { { "devices", JSON::Array(*devices) } });
    return ExitOK;
}

int createTool(Context& c)
{
    // next() hands out the plain words in order, so if a third word exists the first two do too.
    // That is why only `runtime` is checked before all three are dereferenced.
    auto name = c.args.next();
    auto type = c.args.next();
    auto runtime = c.args.next();
    if (!runtime)
        return fail(c.err, "create needs NAME TYPE RUNTIME", ExitUsage);
    if (int code = c.args.rejectRest(c.err))
        return code;
    auto udid = provider::createSimulator(*name, *type, *runtime, provider::defaultDependencies());
    if (!udid)
        return printProviderError(c, udid.error());
    printAnswer(c, JSON { { "udid", *udid } });
    return ExitOK;
}

int bootTool(Context& c)
{
    // The option is taken first so that its FILE value is removed and cannot be handed out as the
    // ENTRY word.
    auto poolFile = c.args.option("--pool");
    auto text = c.args.next();
    if (!text)
        return fail(c.err, "boot needs ENTRY [--pool FILE]", ExitUsage);
    if (int code = c.args.rejectRest(c.err))
        return code;
    auto entry = poolEntryArgument(c, *text);
    // poolEntryArgument has already printed its own message, so only the exit code is returned
    // here.
    if (!entry)
        return ExitUsage;
    // Without --pool, the pool given to boot is just this entry. A --pool file replaces it
    // completely, whether or not the file contains the entry.
    std::vector<provider::PoolEntry> pool { *entry };
    if (poolFile) {
        auto bytes = readFile(*poolFile, c.err);
        // readFile has already written why the file could not be read.
        if (!bytes)
            return ExitFailure;
        auto decoded = provider::decodePool(*bytes);
        if (!decoded)
            return printProviderError(c, decoded.error());
        pool = std::move(*decoded);
    }
    // The settings are read from the data folder on each run; maxBooted and the
    // least-recently-used shutdown named in the usage work over `pool`.
    auto booted = provider::boot(*entry, provider::loadPoolSettings(), provider::defaultDependencies(), pool);
    if (!booted)
        return printProviderError(c, booted.error());
    // The answer echoes the udid of the entry given on the command line, not anything boot
    // returned.
    printAnswer(c, JSON { { "booted", entry->udid } });
    return ExitOK;
}

int shutdownTool(Context& c)
{
    auto text = c.args.next();
    if (!text)
        return fail(c.err, "shutdown needs ENTRY", ExitUsage);
    if (int code = c.args.rejectRest(c.err))
        return code;
    auto entry = poolEntryArgument(c, *text);
    if (!entry)
        return ExitUsage;
    // Unlike delete, shutdown is handed the pool settings, which carry the guard command.
    auto stopped = provider::shutdown(*entry, provider::loadPoolSettings(), provider::defaultDependencies());
    if (!stopped)
        return printProviderError(c, stopped.error());
    printAnswer(c, JSON { { "shutdown", entry->udid } });
    return ExitOK;
}

int deleteTool(Context& c)
{
    auto text = c.args.next();
    if (!text)
        return fail(c.err, "delete needs ENTRY", ExitUsage);
    if (int code = c.args.rejectRest(c.err))
        return code;
    auto entry = poolEntryArgument(c, *text);
    if (!entry)
        return ExitUsage;
    // Delete takes no pool settings, only the entry and the tools.
    auto deleted = provider::deleteSimulator(*entry, provider::defaultDependencies());
    if (!deleted)
        return printProviderError(c, deleted.error());
    printAnswer(c, JSON { { "deleted", entry->udid } });
    return ExitOK;
}

int guardTool(Context& c)
{
    auto actionName = c.args.next();
    auto text = c.args.next();
    // Checking the second word is enough, because it can only exist if the first one does.
    if (!text)
        return fail(c.err, "guard needs ACTION ENTRY", ExitUsage);
    if (int code = c.args.rejectRest(c.err))
        return code;
    // The action name is checked before the entry is parsed, so a bad ACTION is reported even when
    // ENTRY is malformed too.
    auto action = provider::guardAction(*actionName);
    if (!action)
        return fail(c.err, "ACTION is boot, renew or done", ExitUsage);
    auto entry = poolEntryArgument(c, *text);
    if (!entry)
        return ExitUsage;
    auto called = provider::runGuard(*action, *entry, provider::loadPoolSettings(), provider::defaultDependencies());
    if (!called)
        return printProviderError(c, called.error());
    // The answer repeats the action as it was typed, together with the owner the provider reports.
    printAnswer(c, JSON { { "guard", *actionName }, { "owner", provider::simulatorOwner() } });
    return ExitOK;
}

// "393x852" as {"w": 393, "h": 852}.
std::optional<JSON> screenArgument(const std::string& text)
{
    // The split is at the first 'x'. For "393x852", `by` is 3, "393" is read as the width and
    // "852" as the height.
    auto by = text.find('x');
    if (by == std::string::npos)
        return std::nullopt;
    double w = 0, h = 0;
    auto [wEnd, wError] = std::from_chars(text.data(), text.data() + by, w);
    auto [hEnd, hError] = std::from_chars(text.data() + by + 1, text.data() + text.size(), h);
    // Each number must fill its whole side of the 'x'. So "393x852pt", "3x9x2" (where the height
    // stops at the second 'x') and "393x" (an empty height) are all rejected.
    if (wError != std::errc() || hError != std::errc() || wEnd != text.data() + by || hEnd != text.data() + text.size())
        return std::nullopt;
    return JSON { { "w", w }, { "h", h } };
}

int matchTool(Context& c)
{
    auto device = c.args.option("--device");
    auto screenText = c.args.option("--screen");
    if (!device)
        return fail(c.err, "match needs --device ID [--screen WxH]", ExitUsage);
    if (int code = c.args.rejectRest(c.err))
        return code;
    // Without --screen, the matcher is given an empty object rather than a screen.
    JSON resolved = JSON::emptyObject();
    if (screenText) {
        auto screen = screenArgument(*screenText);
        if (!screen)
            return fail(c.err, "--screen is WIDTHxHEIGHT in points", ExitUsage);
        resolved = JSON { { "screen", *screen } };
    }
    auto found = provider::inventory(provider::defaultDependencies(), false);
    if (!found)
        return printProviderError(c, found.error());
    // No matching device type is still a success: the answer carries "deviceType": null and the
    // exit code is 0.
    auto match = provider::matchingDeviceType(found->deviceTypes, *device, resolved);
    printAnswer(c, JSON { { "deviceType", match ? *match : JSON() } });
    return ExitOK;
}

}

// Each use of the macro registers its command during static initialization. __LINE__ gives every
// registration flag its own name, so these seven lines need to stay on separate lines.
LUMORA_SIMULATOR_COMMAND("devices", "devices  every simulator of simctl list devices --json", devicesTool)
LUMORA_SIMULATOR_COMMAND("create", "create NAME TYPE RUNTIME  create a simulator as the pool does (a timed-out create looked up by name): {udid}", createTool)
LUMORA_SIMULATOR_COMMAND("boot", "boot ENTRY [--pool FILE]  boot a pool entry (JSON) within maxBooted, shutting down the least recently used of the pool file", bootTool)
LUMORA_SIMULATOR_COMMAND("shutdown", "shutdown ENTRY  shut a pool entry's simulator down (through the guard when one is set)", shutdownTool)
LUMORA_SIMULATOR_COMMAND("delete", "delete ENTRY  delete a pool entry's simulator after proving its identity", deleteTool)
LUMORA_SIMULATOR_COMMAND("guard", "guard ACTION ENTRY  call the guard command (boot, renew or done) for a pool entry", guardTool)
LUMORA_SIMULATOR_COMMAND("match", "match --device ID [--screen WxH]  the simulator device type that stands for a catalogue device: {deviceType}", matchTool)

}
