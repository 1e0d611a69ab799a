// pelliq-host --state FILE --udid UDID --screen WxH
//
// The stand-in for the XCTest runner host that loads Pelliq inside an iOS Simulator. The fake
// xcrun's `xcodebuild test-without-building` starts it with the test-run copy's
// TestingEnvironmentVariables as its whole environment, the fake's state file, the destination's
// UDID and the device's screen in points (portrait). It runs SafariPreparationTests against the
// Safari model of that device (SafariModel.h) and reports as XCTest does: on standard output
// "Test Case '-[SafariPreparationTests testPrepareOwnedSafari]' passed (…)" with exit status 0,
// or the failure's message and "… failed (…)" on standard error with exit status 65.
//
// Time: the model changes only through what the test does, so a wait whose condition does not
// hold now would not hold to its end either. The host lets such time pass on its own clock at
// once instead of the wall clock's, and the report counts it.
//
// Exit codes: 0 passed, 65 failed, 64 usage, 70 the model could not be read or written.

#include "providers/pelliq/SafariPreparationTests.h"
#include "providers/pelliq/host/SafariModel.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

namespace {

using namespace lumora;
using namespace lumora::Pelliq;

[[noreturn]] void modelFailed(const std::string& message)
{
    std::cerr << "pelliq-host: " << message << std::endl;
    std::exit(70);
}

struct Screen {
    double width = 0; // points, portrait
    double height = 0;
};

// The world of one run: the model, the screen and the host's clock.
struct World {
    SafariModel model;
    Screen screen;
    double clock = 0;

    JSON safari() const
    {
        auto read = model.read();
        if (!read)
            modelFailed(read.error());
        return *read;
    }

    void change(const std::function<JSON(const JSON&)>& update) const
    {
        if (auto changed = model.update(update); !changed)
            modelFailed(changed.error());
    }

    static JSON appended(const JSON& safari, const JSON& tap)
    {
        JSON::Array taps = safari["taps"].array();
        taps.push_back(tap);
        return safari.with("taps", JSON(std::move(taps)));
    }

    // A tap dismisses the tutorial unless it is stuck.
    void tap(const JSON& what) const
    {
        change([&](const JSON& safari) {
            JSON next = appended(safari, what);
            return safari["tutorialSticky"].boolean() ? next : next.with("tutorial", false);
        });
    }

    bool inFront() const
    {
        JSON state = safari();
        return state["running"].boolean() && state["foreground"].boolean();
    }

    // Whether the condition holds now; when it does not, the wait's time passes.
    bool waitFor(bool holds, double timeout)
    {
        if (!holds)
            clock += std::max(timeout, 0.0);
        return holds;
    }
};

// Safari's visible elements: the tutorial card's text and button while it shows.
class ModelElement final : public Element {
public:
    enum class Role { StaticText, Button };

    ModelElement(World& world, Role role, LabelPredicate predicate)
        : m_world(world)
        , m_role(role)
        , m_predicate(std::move(predicate))
    {
    }

    bool exists() override { return label().has_value(); }
    bool waitForExistence(double timeout) override { return m_world.waitFor(exists(), timeout); }
    bool waitForNonExistence(double timeout) override { return m_world.waitFor(!exists(), timeout); }
    void tap() override
    {
        if (auto name = label())
            m_world.tap(JSON { { "button", *name } });
    }

private:
    std::optional<std::string> label() const
    {
        JSON safari = m_world.safari();
        if (!safari["foreground"].boolean() || !safari["tutorial"].boolean())
            return std::nullopt;
        std::vector<std::string> labels;
        if (m_role == Role::StaticText)
            labels = { "View Bookmarks", "Open your bookmarks, Reading List and History from the toolbar." };
        else if (safari["tutorialClose"].boolean())
            labels = { "Close" };
        for (const auto& text : labels) {
            if (m_predicate.matches(text))
                return text;
        }
        return std::nullopt;
    }

    World& m_world;
    Role m_role;
    LabelPredicate m_predicate;
};

class ModelSafari final : public Application {
public:
    explicit ModelSafari(World& world)
        : m_world(world)
    {
    }

    void activate() override
    {
        m_world.change([](const JSON& safari) {
            if (safari["launchFails"].boolean())
                return safari;
            JSON next = safari.with("running", true).with("foreground", true);
            // The first launch on a simulator greets with the tutorial.
            if (!safari["launched"].boolean())
                next = next.with("launched", true).with("tutorial", true);
            return next;
        });
    }

    bool waitForState(ApplicationState state, double timeout) override
    {
        bool reached = state == ApplicationState::RunningForeground && m_world.inFront();
        return m_world.waitFor(reached, timeout);
    }

    std::unique_ptr<Element> firstStaticText(const LabelPredicate& predicate) override
    {
        return std::make_unique<ModelElement>(m_world, ModelElement::Role::StaticText, predicate);
    }

    std::unique_ptr<Element> firstButton(const LabelPredicate& predicate) override
    {
        return std::make_unique<ModelElement>(m_world, ModelElement::Role::Button, predicate);
    }

    void tapAt(double x, double y) override { m_world.tap(JSON { { "x", x }, { "y", y } }); }

    Frame frame() override
    {
        bool landscape = m_world.safari()["orientation"].string() == "landscape";
        const Screen& screen = m_world.screen;
        return landscape ? Frame { 0, 0, screen.height, screen.width } : Frame { 0, 0, screen.width, screen.height };
    }

private:
    World& m_world;
};

// Answers for any other bundle identifier: an application that never runs.
class AbsentApplication final : public Application {
public:
    explicit AbsentApplication(World& world)
        : m_world(world)
    {
    }
    void activate() override { }
    bool waitForState(ApplicationState state, double timeout) override
    {
        return m_world.waitFor(state == ApplicationState::NotRunning, timeout);
    }
    std::unique_ptr<Element> firstStaticText(const LabelPredicate&) override { return std::make_unique<Nothing>(m_world); }
    std::unique_ptr<Element> firstButton(const LabelPredicate&) override { return std::make_unique<Nothing>(m_world); }
    void tapAt(double, double) override { }
    Frame frame() override { return {}; }

private:
    class Nothing final : public Element {
    public:
        explicit Nothing(World& world)
            : m_world(world)
        {
        }
        bool exists() override { return false; }
        bool waitForExistence(double timeout) override { return m_world.waitFor(false, timeout); }
        bool waitForNonExistence(double) override { return true; }
        void tap() override { }

    private:
        World& m_world;
    };

    World& m_world;
};

class ModelAutomation final : public Automation {
public:
    explicit ModelAutomation(World& world)
        : m_world(world)
    {
    }

    std::unique_ptr<Application> application(std::string_view bundleIdentifier) override
    {
        if (bundleIdentifier == SafariPreparationTests::safariBundleIdentifier)
            return std::make_unique<ModelSafari>(m_world);
        return std::make_unique<AbsentApplication>(m_world);
    }

    void setOrientation(DeviceOrientation orientation) override
    {
        m_world.change([&](const JSON& safari) {
            JSON next = safari.with("deviceOrientation", static_cast<int>(orientation));
            if (safari["rotationIgnored"].boolean())
                return next;
            return next.with("orientation", orientation == DeviceOrientation::LandscapeLeft ? "landscape" : "portrait");
        });
    }

    std::optional<std::string> environment(std::string_view name) override
    {
        const char* value = std::getenv(std::string(name).c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    double now() override { return m_world.clock; }
    void sleep(double seconds) override { m_world.clock += std::max(seconds, 0.0); }

private:
    World& m_world;
};

std::optional<Screen> parseScreen(std::string_view text)
{
    auto cross = text.find('x');
    if (cross == std::string_view::npos)
        return std::nullopt;
    Screen screen;
    auto [endW, errorW] = std::from_chars(text.data(), text.data() + cross, screen.width);
    auto [endH, errorH] = std::from_chars(text.data() + cross + 1, text.data() + text.size(), screen.height);
    if (errorW != std::errc() || errorH != std::errc() || endW != text.data() + cross || endH != text.data() + text.size()
        || !(screen.width > 0) || !(screen.height > 0))
        return std::nullopt;
    return screen;
}

std::string secondsText(double seconds)
{
    char digits[64];
    auto end = std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::fixed, 3).ptr;
    return std::string(digits, end);
}

}

int main(int argc, char** argv)
{
    std::string state, udid;
    std::optional<Screen> screen;
    bool understood = argc % 2 == 1;
    for (int i = 1; understood && i + 1 < argc; i += 2) {
        std::string_view option = argv[i];
        if (option == "--state")
            state = argv[i + 1];
        else if (option == "--udid")
            udid = argv[i + 1];
        else if (option == "--screen")
            screen = parseScreen(argv[i + 1]);
        else
            understood = false;
    }
    if (!understood || state.empty() || udid.empty() || !screen) {
        std::cerr << "usage: pelliq-host --state FILE --udid UDID --screen WxH\n";
        return 64;
    }

    World world { SafariModel(state, udid), *screen, 0 };
    world.safari(); // the device must exist before the test touches anything
    ModelAutomation automation(world);
    TestRun run = SafariPreparationTests::run(automation);

    const std::string name = "-[" + std::string(SafariPreparationTests::className) + " " + std::string(SafariPreparationTests::testName) + "]";
    const std::string seconds = secondsText(world.clock);
    if (run.passed()) {
        std::cout << "Test Case '" << name << "' passed (" << seconds << " seconds)." << std::endl;
        return 0;
    }
    // As xcodebuild reports a failed assertion: where, what, then the case's outcome.
    std::cerr << "SafariPreparationTests.swift: error: " << name << " : " << run.failures().front() << "\n"
              << "Test Case '" << name << "' failed (" << seconds << " seconds)." << std::endl;
    return 65;
}
