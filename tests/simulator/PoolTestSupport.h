#pragma once

// Helpers of the owned-simulator and pool tests over the fake xcrun: a state with iOS 26.0, the
// device types of tests/fakes/simulators and given devices; pool entries as JSON; the calls that
// change something; the simulator log's messages; and a private copy of tests/fakes/guard.

#include "tests/simulator/SimulatorTestSupport.h"

#include "core/base/JSON.h"

#include <sys/stat.h>

#include <sstream>

namespace lumora::test {

inline const std::string kRuntime26 = "com.apple.CoreSimulator.SimRuntime.iOS-26-0";
inline const std::string kIPhone16 = "com.apple.CoreSimulator.SimDeviceType.iPhone-16";
inline const std::string kIPhone16Pro = "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro";
inline const std::string kFakeGuard = std::string(LUMORA_SOURCE_DIR) + "/tests/fakes/guard";

struct FakeDevice {
    std::string udid;
    std::string name;
    std::string state = "Shutdown";
    double lastUsed = 0; // for its pool entry

    JSON device() const { return JSON { { "udid", udid }, { "name", name }, { "state", state } }; }
    JSON entry(const std::string& deviceType = kIPhone16) const
    {
        return JSON { { "udid", udid }, { "name", name }, { "deviceType", deviceType }, { "runtime", kRuntime26 }, { "lastUsed", lastUsed } };
    }
};

// The device types of tests/fakes/simulators, plus one without a description.
inline JSON fixtureDeviceTypes()
{
    auto type = [](const std::string& name, const std::string& identifier, const std::string& bundle) {
        JSON entry { { "name", name }, { "identifier", "com.apple.CoreSimulator.SimDeviceType." + identifier } };
        return bundle.empty() ? entry : entry.with("bundlePath", bundle + ".simdevicetype");
    };
    return JSON::array({
        type("iPhone 17", "iPhone-17", "iPhone 17"),
        type("iPhone 16", "iPhone-16", "iPhone 16"),
        type("iPhone 16 Pro", "iPhone-16-Pro", "iPhone 16 Pro"),
        type("iPhone SE (3rd generation)", "iPhone-SE-3rd-generation", "iPhone SE (3rd generation)"),
        type("iPad Pro 11-inch (M4)", "iPad-Pro-11-inch-M4-8GB", "iPad Pro 11-inch (M4)"),
        type("iPad Pro 13-inch (M4)", "iPad-Pro-13-inch-M4-8GB", "iPad Pro 13-inch (M4)"),
        type("iPhone 15", "iPhone-15", "iPhone 15"),
        type("iPhone Air", "iPhone-Air", ""),
    });
}

inline JSON poolState(const std::vector<FakeDevice>& devices, JSON faults = JSON::array({}))
{
    JSON::Array list;
    for (const auto& device : devices)
        list.push_back(device.device());
    return JSON { { "runtimes", JSON::array({ runtime("iOS", "26.0") }) }, { "devicetypes", fixtureDeviceTypes() },
        { "devices", JSON { { kRuntime26, JSON(std::move(list)) } } }, { "faults", std::move(faults) } };
}

// The devices the fake holds now.
inline std::vector<JSON> fakeDevices(const SimulatorSandbox& sandbox)
{
    auto state = JSON::decode(readText(sandbox.state()));
    std::vector<JSON> all;
    if (state) {
        for (const auto& [runtime, list] : (*state)["devices"].object())
            all.insert(all.end(), list.array().begin(), list.array().end());
    }
    return all;
}

// The fake's calls that are not listings.
inline std::vector<std::vector<std::string>> changes(const SimulatorSandbox& sandbox)
{
    std::vector<std::vector<std::string>> found;
    for (auto& call : sandbox.calls()) {
        if (!(call.size() >= 2 && call[0] == "simctl" && call[1] == "list"))
            found.push_back(std::move(call));
    }
    return found;
}

// The messages of the simulator log in the data folder, without their times.
inline std::vector<std::string> logMessages(const std::filesystem::path& data)
{
    std::vector<std::string> messages;
    std::istringstream lines(readText(data / "logs/simulators.log"));
    for (std::string line; std::getline(lines, line);)
        messages.push_back(line.substr(line.find(' ') + 1));
    return messages;
}

// A copy of the fake guard at `path` with `mode`.
inline std::string installGuard(const std::filesystem::path& path, mode_t mode)
{
    writeText(path, readText(kFakeGuard));
    ::chmod(path.c_str(), mode);
    return path.string();
}

// The guard's calls, one argument list each.
inline std::vector<std::vector<std::string>> guardCalls(const std::filesystem::path& log)
{
    std::vector<std::vector<std::string>> calls;
    std::istringstream lines(readText(log));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> args;
        if (auto entry = JSON::decode(line)) {
            for (const JSON& word : entry->array())
                args.push_back(word.string());
        }
        calls.push_back(std::move(args));
    }
    return calls;
}

inline void writeSettings(const SimulatorSandbox& sandbox, const JSON& simulators)
{
    std::filesystem::create_directories(sandbox.data());
    writeText(sandbox.data() / "settings.json", JSON { { "simulators", simulators } }.encode());
}

}
