#pragma once

// The small part of a UI-testing framework that Pelliq's test uses, as an interface: an
// application element found by bundle identifier, queries of its static texts and buttons by
// label, the device's orientation, the process environment and time. Inside the iOS Simulator
// the platform's XCUITest would answer these calls; here the stand-in host answers them from a
// model of Safari, and the unit tests from a scripted fake.
//
// Queries are lazy, as XCUITest's are: an `Element` names what to look for, and each call on it
// looks again.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::Pelliq {

enum class ApplicationState { Unknown, NotRunning, RunningBackground, RunningForeground };

// XCUITest's device orientation values.
enum class DeviceOrientation { Portrait = 1, LandscapeLeft = 3 };

// The two label predicates the test asks with:
//   "label CONTAINS[c] %@"                              any text contains the argument;
//   "label ==[c] 'Close' OR label ==[c] 'Dismiss'"      the label equals one of the texts.
// Letter case is ignored for ASCII letters, as the labels in question are ASCII.
struct LabelPredicate {
    enum class Kind { Contains, EqualsAny };

    Kind kind = Kind::Contains;
    std::vector<std::string> texts;

    bool matches(std::string_view label) const;
    // The predicate in the platform's format, for messages.
    std::string format() const;

    bool operator==(const LabelPredicate&) const = default;
};

// An element's frame in points.
struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Frame&) const = default;
};

// The first element matching a query.
class Element {
public:
    virtual ~Element() = default;
    virtual bool exists() = 0;
    // True once the element exists, false when `timeout` seconds pass first.
    virtual bool waitForExistence(double timeout) = 0;
    // True once the element no longer exists, false when `timeout` seconds pass first.
    virtual bool waitForNonExistence(double timeout) = 0;
    virtual void tap() = 0;
};

class Application {
public:
    virtual ~Application() = default;
    // Launches the application when it does not run, and brings it to the front.
    virtual void activate() = 0;
    // True once the application is in `state`, false when `timeout` seconds pass first.
    virtual bool waitForState(ApplicationState state, double timeout) = 0;
    virtual std::unique_ptr<Element> firstStaticText(const LabelPredicate& predicate) = 0;
    virtual std::unique_ptr<Element> firstButton(const LabelPredicate& predicate) = 0;
    // Taps the point at a normalized offset of the application's frame (x across, y down).
    virtual void tapAt(double x, double y) = 0;
    virtual Frame frame() = 0;
};

// Everything the test reaches: the device, its applications, the environment and the clock.
class Automation {
public:
    virtual ~Automation() = default;
    virtual std::unique_ptr<Application> application(std::string_view bundleIdentifier) = 0;
    virtual void setOrientation(DeviceOrientation orientation) = 0;
    virtual std::optional<std::string> environment(std::string_view name) = 0;
    // Seconds on a monotonic clock.
    virtual double now() = 0;
    virtual void sleep(double seconds) = 0;
};

}
