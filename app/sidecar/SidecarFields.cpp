// The Sidecar's published fields by name, for tools that print and set them.
#include "app/sidecar/Sidecar.h"

#include <charconv>
#include <cmath>

namespace lumora {

namespace {

JSON toJSON(bool value) { return value; }
JSON toJSON(int value) { return value; }
JSON toJSON(const std::string& value) { return value; }
JSON toJSON(const JSON& value) { return value; }
// An empty optional becomes JSON null, mirroring the fromJSON overload that clears the value on
// null.
JSON toJSON(const std::optional<std::string>& value) { return value ? JSON(*value) : JSON(); }

JSON toJSON(const std::vector<std::string>& values)
{
    JSON::Array list;
    for (const auto& value : values)
        list.emplace_back(value);
    return JSON(std::move(list));
}

// A std::set is ordered, so the array comes out sorted with no duplicates.
JSON toJSON(const std::set<std::string>& values)
{
    JSON::Array list;
    for (const auto& value : values)
        list.emplace_back(value);
    return JSON(std::move(list));
}

// The map's key order becomes the member order of the object.
template<typename Value>
JSON toJSON(const std::map<std::string, Value>& values)
{
    JSON::Object members;
    for (const auto& [key, value] : values)
        members.emplace_back(key, JSON(value));
    return JSON(std::move(members));
}

JSON toJSON(const std::vector<ActivityRun>& runs)
{
    JSON::Array list;
    for (const ActivityRun& run : runs) {
        list.push_back(JSON { { "id", run.id }, { "time", run.time }, { "url", run.url }, { "status", run.status },
            { "directory", run.directory.string() }, { "device", run.device }, { "tool", run.tool }, { "sortTime", run.sortTime } });
    }
    return JSON(std::move(list));
}

// Each job is shown as its id, its argument list and its process id.
JSON toJSON(const std::map<UUID, std::shared_ptr<RunningCommand>>& jobs)
{
    JSON::Array list;
    for (const auto& [id, command] : jobs) {
        JSON::Array arguments;
        for (const auto& argument : command->arguments())
            arguments.emplace_back(argument);
        list.push_back(JSON { { "id", id.string() }, { "arguments", JSON(std::move(arguments)) }, { "pid", command->processID() } });
    }
    return JSON(std::move(list));
}

bool fromJSON(const JSON& json, bool& value)
{
    if (!json.isBool())
        return false;
    value = json.boolean();
    return true;
}

bool fromJSON(const JSON& json, int& value)
{
    double number = json.number();
    // Only whole, finite numbers up to 1e9 in size are accepted: 3.0 becomes 3, while 2.5 or 2e10
    // are refused, so the cast to int cannot overflow.
    if (!json.isNumber() || !std::isfinite(number) || number != std::round(number) || std::fabs(number) > 1e9)
        return false;
    value = static_cast<int>(number);
    return true;
}

bool fromJSON(const JSON& json, std::string& value)
{
    if (!json.isString())
        return false;
    value = json.string();
    return true;
}

// Any JSON is accepted as is, including null.
bool fromJSON(const JSON& json, JSON& value)
{
    value = json;
    return true;
}

bool fromJSON(const JSON& json, std::optional<std::string>& value)
{
    // Null clears the optional; any other type except string is refused.
    if (json.isNull()) {
        value.reset();
        return true;
    }
    if (!json.isString())
        return false;
    value = json.string();
    return true;
}

bool fromJSON(const JSON& json, std::vector<std::string>& values)
{
    if (!json.isArray())
        return false;
    // The vector is cleared and then may be left half filled if a later element is not a string.
    // assign passes a fresh temporary, so the published value is unchanged on failure.
    values.clear();
    for (const JSON& element : json.array()) {
        if (!element.isString())
            return false;
        values.push_back(element.string());
    }
    return true;
}

template<typename T>
Sidecar::Field field(std::string_view name, Published<T>& published, bool settable = true)
{
    // The lambdas below hold references to `published`, so a Field may only be used while the
    // Sidecar that owns the field lives.
    Sidecar::Field made;
    made.name = name;
    made.value = [&published] { return toJSON(published.get()); };
    made.observe = [&published](std::function<void()> observer) {
        // The observer takes no value; it is only told that the field changed. The returned
        // connection is what keeps it subscribed.
        return published.changed().connect([observer = std::move(observer)](const T&) { observer(); });
    };
    made.assign = [&published, settable](const JSON& json) {
        // Types with no fromJSON overload, such as sets, maps, activity runs and jobs, are never
        // assignable whatever `settable` says.
        if constexpr (requires(const JSON& given, T& value) { fromJSON(given, value); }) {
            T value {};
            // The value is parsed into a default-constructed temporary, so a refused or malformed
            // value leaves the field untouched.
            if (!settable || !fromJSON(json, value))
                return false;
            // Assignment only sets the value. Setting "enabled" this way changes m_enabled without
            // the saving and server handling of setAgentAccess.
            published.set(value);
            return true;
        } else {
            return false;
        }
    };
    return made;
}

}

void Sidecar::registerFields()
{
    // Names are those shown to tools; a field made with false can be read and observed but never
    // set.
    m_fields = {
        field("enabled", m_enabled),
        field("token", m_token),
        field("status", m_status),
        field("settingsNotice", m_settingsNotice),
        field("activity", m_activity),
        field("engines", m_engines),
        field("refreshingEngines", m_refreshingEngines, false),
        field("simulatorMaxBooted", m_simulatorMaxBooted),
        field("simulatorMaxKept", m_simulatorMaxKept),
        field("simulatorGuardCommand", m_simulatorGuardCommand),
        field("simulatorIdleSeconds", m_simulatorIdleSeconds),
        field("endpoint", m_endpoint, false),
        field("stderrTail", m_stderrTail, false),
        field("jobs", m_jobs, false),
        field("presentEngineSetup", m_presentEngineSetup),
        field("installing", m_installing, false),
        field("installProgress", m_installProgress, false),
        field("installPercent", m_installPercent, false),
        field("installStarted", m_installStarted, false),
        field("installErrors", m_installErrors, false),
        field("engineActions", m_engineActions, false),
        field("running", m_running),
        field("activityRuns", m_activityRuns, false),
        field("simulatorBusy", m_simulatorBusy, false),
        field("report", m_report, false),
        field("reportText", m_reportText, false),
        field("targetProgress", m_targetProgress, false),
        field("presentRunQC", m_presentRunQC),
        field("qcURL", m_qcURL),
        field("qcDevice", m_qcDevice),
        field("qcBrowser", m_qcBrowser),
        field("qcTheme", m_qcTheme),
        field("qcEngine", m_qcEngine),
        field("qcSelectedOnly", m_qcSelectedOnly),
    };
}

}
