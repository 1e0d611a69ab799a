/*
 * Checks, repairs and reads the settings document, and builds the texts written around it. Each
 * nested object has a table that pairs a member name with a check; validMembers drops what fails
 * its table and mended does the same for the top-level names, so isValid is simply a mend that
 * resets nothing. values reads a document assumed valid, filling defaults and bounding numbers.
 * document rebuilds the four top-level members for writing, and generateToken prefers kernel
 * randomness, falling back to UUIDs.
 */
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
    // isfinite rejects NaN and infinities before rounding; 3.0 passes as an integer while 3.5
    // fails the rounding test.
    return std::isfinite(number) && number == std::round(number) && number >= low && number <= high;
}

bool isBoolean(const JSON& value)
{
    return value.isBool();
}

bool isToken(const JSON& value)
{
    // The token passes only when its counted characters reach the minimum.
    return value.isString() && characterCount(value.string(), SettingsFile::minimumTokenCharacters) >= SettingsFile::minimumTokenCharacters;
}

bool isPort(const JSON& value)
{
    return value.isNull() || isInteger(value, 1, 65535);
}

template<int Low, int High>
bool isIntegerIn(const JSON& value)
{
    return isInteger(value, Low, High);
}

bool isLaunchTimeout(const JSON& value)
{
    return isInteger(value, 1, 9007199254740991.0);
}

bool isGuardCommand(const JSON& value)
{
    return value.isNull() || (value.isString() && value.string().starts_with('/'));
}

// One row of a rule table: a member name and the check its value must pass.
struct MemberRule {
    std::string_view name;
    bool (*valid)(const JSON&);
};

constexpr MemberRule agentAccessRules[] = { { "enabled", isBoolean }, { "token", isToken }, { "httpPort", isPort } };
constexpr MemberRule limitsRules[] = { { "maxTargets", isIntegerIn<1, 24> }, { "concurrency", isIntegerIn<1, 3> },
    { "navigationTimeoutMs", isIntegerIn<1, 300000> }, { "launchTimeoutMs", isLaunchTimeout } };
constexpr MemberRule simulatorsRules[] = { { "maxKept", isIntegerIn<SimulatorBudget::minKept, SimulatorBudget::maxKeptLimit> },
    { "maxBooted", isIntegerIn<SimulatorBudget::minBooted, SimulatorBudget::maxBootedLimit> },
    { "idleShutdownSeconds", isIntegerIn<SimulatorBudget::minIdleSeconds, SimulatorBudget::maxIdleSeconds> },
    { "guardCommand", isGuardCommand } };

// Linear search; a name with no row gives null, which validMembers treats as a rule broken.
template<std::size_t N>
const MemberRule* ruleFor(const MemberRule (&rules)[N], std::string_view name)
{
    for (const MemberRule& rule : rules) {
        if (rule.name == name)
            return &rule;
    }
    return nullptr;
}

// The object with every member that breaks its rule (or has none) left out; each one left out is
// named in `reset` as `prefix` + its name.
template<std::size_t N>
JSON validMembers(const JSON& object, const MemberRule (&rules)[N], std::string_view prefix, std::vector<std::string>& reset)
{
    // Members are dropped from the copy while the loop walks the original, so removing one never
    // disturbs the iteration.
    JSON kept = object;
    for (const auto& [name, value] : object.object()) {
        const MemberRule* rule = ruleFor(rules, name);
        if (!rule || !rule->valid(value)) {
            kept = kept.without(name);
            reset.push_back(std::string(prefix) + name);
        }
    }
    return kept;
}

// A number as a bounded integer; out-of-range and non-finite numbers land on a bound.
int boundedInteger(double number, int low, int high)
{
    // When truncatedInt64 gives no value, NaN and negatives land on the low bound and anything
    // else on the high one, so 1e300 gives high. Otherwise the value is clamped, so a maxBooted of
    // 9 becomes 4.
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
        // High nibble first, so the byte 0xA5 becomes "a5".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}

std::optional<SettingsFile::Mended> SettingsFile::mended(const JSON& document)
{
    if (!document.isObject())
        return std::nullopt;
    Mended out { document, {} };
    for (const auto& [name, value] : document.object()) {
        JSON kept;
        // A boolean block_analytics is already in out.document, which began as a full copy, so it
        // is skipped. Any other value leaves kept non-object, which drops the member.
        if (name == "block_analytics") {
            if (value.isBool())
                continue;
        } else if (name == "agentAccess" && value.isObject()) {
            kept = validMembers(value, agentAccessRules, "agentAccess.", out.reset);
        } else if (name == "limits" && value.isObject()) {
            kept = validMembers(value, limitsRules, "limits.", out.reset);
        } else if (name == "simulators" && value.isObject()) {
            kept = validMembers(value, simulatorsRules, "simulators.", out.reset);
        }
        // Unknown names and known names whose value is not an object also reach here with kept not
        // an object, so they are removed and named whole. For {"limits": 5, "x": 1}, reset is
        // ["limits", "x"]. A nested object is kept even when every member was dropped.
        if (kept.isObject()) {
            out.document = out.document.with(name, kept);
        } else {
            out.document = out.document.without(name);
            out.reset.push_back(name);
        }
    }
    return out;
}

bool SettingsFile::isValid(const JSON& document)
{
    auto mendedDocument = mended(document);
    return mendedDocument && mendedDocument->reset.empty();
}

SettingsFile::Values SettingsFile::values(const JSON& document)
{
    Values values;
    const JSON& simulators = document["simulators"];
    const JSON& maxKept = simulators["maxKept"];
    // A present maxKept is always bounded. maxBooted and idleShutdownSeconds instead treat a
    // missing, non-number or zero value as their default of 1 or 300.
    values.simulators.maxKept = maxKept.exists() ? boundedInteger(maxKept.number(), SimulatorBudget::minKept, SimulatorBudget::maxKeptLimit) : 2;
    values.simulators.guardCommand = simulators["guardCommand"].string();
    const JSON& maxBooted = simulators["maxBooted"];
    values.simulators.maxBooted = boundedInteger(maxBooted.isNumber() && maxBooted.number() != 0 ? maxBooted.number() : 1, SimulatorBudget::minBooted, SimulatorBudget::maxBootedLimit);
    const JSON& idle = simulators["idleShutdownSeconds"];
    values.simulators.idleSeconds = boundedInteger(idle.isNumber() && idle.number() != 0 ? idle.number() : 300, SimulatorBudget::minIdleSeconds, SimulatorBudget::maxIdleSeconds);

    const JSON& access = document["agentAccess"];
    values.enabled = access["enabled"].boolean();
    // The token is left empty only when the member is absent, so the caller can make a new one.
    if (access["token"].exists())
        values.token = access["token"].string();
    return values;
}

JSON SettingsFile::document(const JSON& current, bool enabled, const std::string& token, const SimulatorBudget& simulators)
{
    const JSON& blockAnalytics = current["block_analytics"];
    const JSON& limits = current["limits"];
    // These defaults apply only when the current file has no limits; they omit launchTimeoutMs.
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
        // The loop fills the buffer in as many calls as the kernel needs. EINTR retries, while any
        // other error or a zero return stops the loop and leads to the UUID fallback.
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
        // Dashes are removed so that the two UUIDs together give only hexadecimal digits.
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

std::string SettingsFile::mendNotice(const std::vector<std::string>& reset, std::string_view setAsideName)
{
    std::string names;
    for (const std::string& name : reset)
        names += (names.empty() ? "" : ", ") + name;
    return "Some settings could not be read and were reset to their defaults: " + names + ". The original file was saved as "
        + std::string(setAsideName) + ".";
}

}
