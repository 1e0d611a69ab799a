#pragma once

// A simulator tool and clocks in memory, for driving the owned-simulator operations, the pool and
// the idle watcher through injected `run`, `sleep`, `now` and `wallNow`: simctl's device list,
// create, boot, bootstatus, shutdown and delete act on `devices`; a command starting with "/" is
// the guard, answering with `guardStatus` for its action. Every call is recorded. Time passes only
// when something sleeps (and by `runCost` per call), so loops that wait seconds run at once.

#include "providers/simulator/IOSSimulatorDependencies.h"
#include "providers/simulator/PoolRecords.h"

#include "core/base/JSON.h"
#include "core/base/UUID.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumora::test {

inline constexpr const char* kRuntime = "com.apple.CoreSimulator.SimRuntime.iOS-26-0";
inline constexpr const char* kDeviceType = "com.apple.CoreSimulator.SimDeviceType.iPhone-16";

class SimulatorWorld {
public:
    using Result = Expected<SimulatorCommandResult, ProviderError>;

    struct Device {
        std::string udid;
        std::string name;
        std::string state = "Shutdown";
        std::string runtime = kRuntime;
        std::string deviceType = ""; // listed as "deviceTypeIdentifier" when set, as simctl does
    };

    std::vector<Device> devices;
    // What `simctl list --json` offers besides the devices: iPhone 16 and 17, iOS 26.0.
    std::vector<JSON> deviceTypes = {
        JSON { { "name", "iPhone 16" }, { "identifier", kDeviceType } },
        JSON { { "name", "iPhone 17" }, { "identifier", "com.apple.CoreSimulator.SimDeviceType.iPhone-17" } },
    };
    std::vector<JSON> runtimes = {
        JSON { { "identifier", kRuntime }, { "version", "26.0" }, { "isAvailable", true }, { "name", "iOS 26.0" } },
    };
    std::vector<std::vector<std::string>> calls;
    std::vector<double> sleeps;
    double clock = 1000;         // monotonic seconds
    double wall = 1772352000;    // seconds since 1970
    double runCost = 0;          // seconds each call takes
    std::map<std::string, int> guardStatus; // by action; 0 when absent
    std::string guardStderr;
    // Answers a call in place of the world when it returns something (a fault); may change the
    // world first, as a create that made its simulator before timing out.
    std::function<std::optional<Result>(const std::vector<std::string>&, double timeout)> fault;
    // Called after every sleep, to change the world while a loop waits.
    std::function<void()> onSleep;

    // A device with a fresh UDID named `name`; returns it.
    Device& add(std::string name, std::string state = "Shutdown")
    {
        devices.push_back({ UUID::random().string(), std::move(name), std::move(state) });
        return devices.back();
    }

    Device* find(const std::string& udid)
    {
        for (auto& device : devices) {
            if (device.udid == udid)
                return &device;
        }
        return nullptr;
    }

    // The pool entry of a device.
    static IOSSimulatorProvider::PoolEntry entry(const Device& device, double lastUsed = 0)
    {
        return { device.udid, device.name, kDeviceType, device.runtime, lastUsed };
    }

    IOSSimulatorProvider::Dependencies dependencies()
    {
        IOSSimulatorProvider::Dependencies dependencies;
        dependencies.run = [this](const std::vector<std::string>& arguments, double timeout) { return run(arguments, timeout); };
        dependencies.sleep = [this](double seconds) {
            sleeps.push_back(seconds);
            if (seconds > 0) {
                clock += seconds;
                wall += seconds;
            }
            if (onSleep)
                onSleep();
        };
        dependencies.now = [this] { return clock; };
        dependencies.wallNow = [this] { return wall; };
        dependencies.startWatcher = [] {};
        return dependencies;
    }

    // The calls that are not device listings.
    std::vector<std::vector<std::string>> changes() const
    {
        std::vector<std::vector<std::string>> found;
        for (const auto& call : calls) {
            if (!(call.size() >= 2 && call[0] == "simctl" && call[1] == "list"))
                found.push_back(call);
        }
        return found;
    }

    std::size_t listings() const { return calls.size() - changes().size(); }

    // The device list; with `everything`, the device types and runtimes too (`simctl list --json`).
    std::string listing(bool everything = false) const
    {
        JSON::Object runtimes;
        std::map<std::string, JSON::Array> byRuntime;
        for (const auto& device : devices) {
            JSON listed { { "udid", device.udid }, { "name", device.name }, { "state", device.state } };
            byRuntime[device.runtime].push_back(device.deviceType.empty() ? listed : listed.with("deviceTypeIdentifier", device.deviceType));
        }
        for (auto& [runtime, list] : byRuntime)
            runtimes.emplace_back(runtime, JSON(std::move(list)));
        JSON listed { { "devices", JSON(std::move(runtimes)) } };
        if (everything)
            listed = listed.with("devicetypes", JSON(deviceTypes))
                         .with("runtimes", JSON(this->runtimes));
        return listed.encode();
    }

    static SimulatorCommandResult answer(int status, std::string out = {}, std::string err = {})
    {
        return SimulatorCommandResult { status, std::move(out), std::move(err) };
    }

    static Result timedOut(const std::vector<std::string>& arguments, double timeout)
    {
        return Unexpected(ProviderError(SimulatorProviderError {
            "xcrun " + arguments.at(0) + " " + arguments.at(1) + " timed out after " + IOSSimulatorProvider::secondsText(timeout) + " seconds", true }));
    }

private:
    Result run(const std::vector<std::string>& arguments, double timeout)
    {
        calls.push_back(arguments);
        clock += runCost;
        wall += runCost;
        if (fault) {
            if (auto answered = fault(arguments, timeout))
                return *answered;
        }
        if (!arguments.empty() && arguments[0].starts_with('/')) {
            auto status = guardStatus.find(arguments.size() > 1 ? arguments[1] : "");
            return answer(status == guardStatus.end() ? 0 : status->second, "", guardStderr);
        }
        if (arguments.size() < 2 || arguments[0] != "simctl")
            return answer(64, "", "unknown command");
        const std::string& verb = arguments[1];
        if (verb == "list")
            return answer(0, listing(arguments.size() == 3 && arguments[2] == "--json"));
        if (verb == "create" && arguments.size() == 5) {
            devices.push_back({ UUID::random().string(), arguments[2], "Shutdown", arguments[4], arguments[3] });
            return answer(0, devices.back().udid + "\n");
        }
        Device* device = arguments.size() > 2 ? find(arguments[2]) : nullptr;
        if (!device)
            return answer(148, "", "Invalid device");
        if (verb == "boot") {
            if (device->state == "Booted")
                return answer(149, "", "Unable to boot device in current state: Booted");
            device->state = "Booted";
            return answer(0);
        }
        if (verb == "bootstatus") {
            device->state = "Booted";
            return answer(0);
        }
        if (verb == "shutdown") {
            if (device->state != "Booted")
                return answer(149, "", "Unable to shutdown device in current state: " + device->state);
            device->state = "Shutdown";
            return answer(0);
        }
        if (verb == "delete") {
            std::erase_if(devices, [&](const Device& d) { return d.udid == arguments[2]; });
            return answer(0);
        }
        return answer(64, "", "unknown command");
    }
};

}
