// The plumbing under every simulator job: running an outside tool, the provider lock, the
// simulator log, the pool settings and the runtime inventory. Each command answers with one JSON
// line (sorted keys); a failure of the provider is {"error": {"code", "isTimeout", "message"}}
// with exit status 1.

#include "tools/lumora-simulator-tool/Command.h"

#include "providers/base/ProviderDataDirectory.h"
#include "providers/simulator/IOSSimulatorDependencies.h"
#include "providers/simulator/PoolRecords.h"
#include "providers/simulator/ProviderLock.h"
#include "providers/simulator/SimulatorCommandRunner.h"
#include "providers/simulator/SimulatorLog.h"
#include "providers/simulator/SimulatorStatus.h"

#include "core/base/JSON.h"

#include <algorithm>
#include <charconv>
#include <ostream>

namespace lumora::simcli {

namespace {

namespace provider = IOSSimulatorProvider;

void printLine(Context& c, const JSON& value)
{
    c.out << value.encode() << "\n";
    c.out.flush();
}

int printError(Context& c, const ProviderError& error)
{
    printLine(c, JSON { { "error", JSON { { "code", error.code() }, { "isTimeout", error.isTimeout() }, { "message", error.describe() } } } });
    return ExitFailure;
}

// A number of seconds as given on the command line ("5", "0.5", "-1"), read without the locale.
std::optional<double> seconds(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

int runTool(Context& c)
{
    // Everything after "--" is the command, taken word for word.
    std::vector<std::string> words = c.args.rest();
    auto separator = std::find(words.begin(), words.end(), "--");
    if (separator == words.end())
        return fail(c.err, "run needs -- before the command", ExitUsage);
    std::vector<std::string> command(std::next(separator), words.end());
    Arguments options(std::vector<std::string>(words.begin(), separator));
    c.args = Arguments({});
    auto timeout = seconds(options.option("--timeout"));
    if (!timeout)
        return fail(c.err, "run needs --timeout SECONDS", ExitUsage);
    if (int code = options.rejectRest(c.err))
        return code;

    auto result = provider::runCommand(command, *timeout);
    if (!result)
        return printError(c, result.error());
    printLine(c, JSON { { "status", result->status }, { "stdout", result->stdout }, { "stderr", result->stderr } });
    return ExitOK;
}

int lockTool(Context& c)
{
    // Options first, so that their values are not taken for the path.
    auto timeout = seconds(c.args.option("--timeout"));
    auto holdText = c.args.option("--hold");
    auto hold = holdText ? seconds(holdText) : std::optional<double>(0);
    auto path = c.args.next();
    if (!path || !timeout || !hold)
        return fail(c.err, "lock needs PATH --timeout SECONDS [--hold SECONDS]", ExitUsage);
    if (int code = c.args.rejectRest(c.err))
        return code;

    auto lease = provider::lockProvider(*path, *timeout);
    if (!lease)
        return printError(c, lease.error());
    // Announced before the wait, so that whoever started the tool knows the lock is held.
    printLine(c, JSON { { "locked", true }, { "path", *path } });
    provider::sleep(*hold);
    lease->release();
    return ExitOK;
}

int logTool(Context& c)
{
    auto message = c.args.next();
    if (!message)
        return fail(c.err, "log needs MESSAGE", ExitUsage);
    if (int code = c.args.rejectRest(c.err))
        return code;
    provider::log(*message);
    printLine(c, JSON { { "logged", *message }, { "path", (provider::dataDirectory() / "logs" / "simulators.log").string() } });
    return ExitOK;
}

int settingsTool(Context& c)
{
    if (int code = c.args.rejectRest(c.err))
        return code;
    provider::PoolSettings settings = provider::loadPoolSettings();
    printLine(c, JSON {
        { "maxBooted", settings.maxBooted },
        { "maxKept", settings.maxKept },
        { "idleShutdownSeconds", settings.idleShutdownSeconds },
        { "guardCommand", settings.guardCommand ? JSON(*settings.guardCommand) : JSON() },
    });
    return ExitOK;
}

int inventoryTool(Context& c)
{
    if (int code = c.args.rejectRest(c.err))
        return code;
    auto found = provider::inventory(provider::defaultDependencies(), false);
    if (!found)
        return printError(c, found.error());
    printLine(c, JSON { { "deviceTypes", JSON::Array(found->deviceTypes) }, { "runtimes", JSON::Array(found->runtimes) } });
    return ExitOK;
}

}

LUMORA_SIMULATOR_COMMAND("run", "run --timeout S -- ARG...  run a command as the provider does (xcrun unless ARG starts with /): {status, stdout, stderr}", runTool)
LUMORA_SIMULATOR_COMMAND("lock", "lock PATH --timeout S [--hold S]  take the provider lock at PATH, hold it S seconds, release it", lockTool)
LUMORA_SIMULATOR_COMMAND("log", "log MESSAGE  add a line to logs/simulators.log of the data folder", logTool)
LUMORA_SIMULATOR_COMMAND("settings", "settings  the pool settings read from settings.json of the data folder", settingsTool)
LUMORA_SIMULATOR_COMMAND("inventory", "inventory  device types and available iOS runtimes (newest first) of simctl list --json", inventoryTool)

}
