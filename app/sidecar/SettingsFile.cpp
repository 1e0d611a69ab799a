#include "app/sidecar/SettingsFile.h"

#include "core/base/Characters.h"
#include "core/base/Truncate.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <initializer_list>

namespace lumora {

namespace {

bool isInteger(const JSON& value, double low, double high)
{
    if (!value.isNumber())
        return false;
    double number = value.number();
    return std::isfinite(number) && number == std::round(number) && number >= low && number <= high;
}

bool onlyKeys(const JSON& object, std::initializer_list<std::string_view> keys)
{
    return std::all_of(object.object().begin(), object.object().end(), [&](const auto& member) {
        return std::find(keys.begin(), keys.end(), member.first) != keys.end();
    });
}

// A present member satisfies `valid`; an absent one is fine.
template<typename Valid>
bool memberIs(const JSON& object, std::string_view key, Valid valid)
{
    const JSON* member = object.object().find(key);
    return !member || valid(*member);
}

bool agentAccessIsValid(const JSON& access)
{
    return access.isObject() && onlyKeys(access, { "enabled", "token", "httpPort" })
        && memberIs(access, "enabled", [](const JSON& value) { return value.isBool(); })
        && memberIs(access, "token", [](const JSON& value) {
               return value.isString() && characterCount(value.string(), SettingsFile::minimumTokenCharacters) >= SettingsFile::minimumTokenCharacters;
           })
        && memberIs(access, "httpPort", [](const JSON& value) { return value.isNull() || isInteger(value, 1, 65535); });
}

bool limitsAreValid(const JSON& limits)
{
    return limits.isObject() && onlyKeys(limits, { "maxTargets", "concurrency", "navigationTimeoutMs", "launchTimeoutMs" })
        && memberIs(limits, "maxTargets", [](const JSON& value) { return isInteger(value, 1, 24); })
        && memberIs(limits, "concurrency", [](const JSON& value) { return isInteger(value, 1, 3); })
        && memberIs(limits, "navigationTimeoutMs", [](const JSON& value) { return isInteger(value, 1, 300000); })
        && memberIs(limits, "launchTimeoutMs", [](const JSON& value) { return isInteger(value, 1, 9007199254740991.0); });
}

bool simulatorsAreValid(const JSON& simulators)
{
    return simulators.isObject() && onlyKeys(simulators, { "maxKept", "maxBooted", "idleShutdownSeconds", "guardCommand" })
        && memberIs(simulators, "maxKept", [](const JSON& value) { return isInteger(value, SimulatorBudget::minKept, SimulatorBudget::maxKeptLimit); })
        && memberIs(simulators, "maxBooted", [](const JSON& value) { return isInteger(value, SimulatorBudget::minBooted, SimulatorBudget::maxBootedLimit); })
        && memberIs(simulators, "idleShutdownSeconds", [](const JSON& value) { return isInteger(value, SimulatorBudget::minIdleSeconds, SimulatorBudget::maxIdleSeconds); })
        && memberIs(simulators, "guardCommand", [](const JSON& value) {
               return value.isNull() || (value.isString() && value.string().starts_with('/'));
           });
}

// A number as a bounded integer; out-of-range and non-finite numbers land on a bound.
int boundedInteger(double number, int low, int high)
{
    auto whole = truncatedInt64(number);
    if (!whole)
        return std::isnan(number) || number < 0 ? low : high;
    return static_cast<int>(std::clamp<std::int64_t>(*whole, low, high));
}

std::string hexadecimal(const unsigned char* bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}

bool SettingsFile::isValid(const JSON& document)
{
    return document.isObject() && onlyKeys(document, { "block_analytics", "agentAccess", "limits", "simulators" })
        && memberIs(document, "block_analytics", [](const JSON& value) { return value.isBool(); })
        && memberIs(document, "agentAccess", agentAccessIsValid)
        && memberIs(document, "limits", limitsAreValid)
        && memberIs(document, "simulators", simulatorsAreValid);
}

SettingsFile::Values SettingsFile::values(const JSON& document)
{
    Values values;
    const JSON& simulators = document["simulators"];
    const JSON& maxKept = simulators["maxKept"];
    values.simulators.maxKept = maxKept.exists() ? boundedInteger(maxKept.number(), SimulatorBudget::minKept, SimulatorBudget::maxKeptLimit) : 2;
    values.simulators.guardCommand = simulators["guardCommand"].string();
    const JSON& maxBooted = simulators["maxBooted"];
    values.simulators.maxBooted = boundedInteger(maxBooted.isNumber() && maxBooted.number() != 0 ? maxBooted.number() : 1, SimulatorBudget::minBooted, SimulatorBudget::maxBootedLimit);
    const JSON& idle = simulators["idleShutdownSeconds"];
    values.simulators.idleSeconds = boundedInteger(idle.isNumber() && idle.number() != 0 ? idle.number() : 300, SimulatorBudget::minIdleSeconds, SimulatorBudget::maxIdleSeconds);

    const JSON& access = document["agentAccess"];
    values.enabled = access["enabled"].boolean();
    if (access["token"].exists())
        values.token = access["token"].string();
    return values;
}

JSON SettingsFile::document(const JSON& current, bool enabled, const std::string& token, const SimulatorBudget& simulators)
{
    const JSON& blockAnalytics = current["block_analytics"];
    const JSON& limits = current["limits"];
    JSON defaultLimits { { "maxTargets", 24 }, { "concurrency", 3 }, { "navigationTimeoutMs", 30000 } };
    return JSON {
        { "block_analytics", blockAnalytics.exists() ? blockAnalytics : JSON(true) },
        { "agentAccess", JSON { { "enabled", enabled }, { "token", token }, { "httpPort", current["agentAccess"]["httpPort"] } } },
        { "limits", limits.exists() ? limits : defaultLimits },
        { "simulators", JSON {
              { "maxBooted", simulators.maxBooted },
              { "maxKept", simulators.maxKept },
              { "idleShutdownSeconds", simulators.idleSeconds },
              { "guardCommand", simulators.guardCommand.empty() ? JSON() : JSON(simulators.guardCommand) },
          } },
    };
}

std::string SettingsFile::generateToken()
{
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled == sizeof bytes)
        return hexadecimal(bytes, sizeof bytes);
    std::string token;
    for (int i = 0; i < 2; ++i) {
        std::string id = UUID::random().string();
        id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
        token += id;
    }
    return token;
}

std::string SettingsFile::setAsideName(const UUID& id)
{
    return "settings." + id.string() + ".bad";
}

std::string SettingsFile::repairNotice(std::string_view setAsideName)
{
    return "Settings could not be read. Defaults were restored; the original file was saved as " + std::string(setAsideName) + ".";
}

}
