#pragma once

// The toolbar of a mobile browser in one pane: it collapses while the user scrolls the page down
// and comes back when the user scrolls up, reaches the top, reaches the bottom (where the browser
// asks for it) or taps the collapsed mini bar. The pane's toolbar mode can hold it collapsed or
// expanded, an open software keyboard holds it expanded, and a page shown standalone has none.
//
// A small value with no clock or timer of its own: every operation that depends on time takes
// the current time in milliseconds of nowMilliseconds(). A change never happens at once: it is
// scheduled `transitionMilliseconds` ahead, the owner animates the toolbar meanwhile and then
// calls `tick`, which commits it.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora {

class ToolbarMachine {
public:
    enum class State : std::uint8_t {
        Expanded,  // "expanded": full toolbar; the page sees the small viewport
        Collapsed, // "collapsed": collapsed toolbar; the page sees the large viewport
        None,      // "none": the page runs standalone, without a browser toolbar
    };

    static std::string_view rawValue(State state);
    // Exactly "expanded", "collapsed" or "none"; nothing for any other text.
    static std::optional<State> stateFromRawValue(std::string_view raw);

    struct Config {
        double smallHeight = 0;                  // CSS px of the small viewport (toolbar expanded)
        double largeHeight = 0;                  // CSS px of the large viewport (toolbar collapsed)
        std::optional<double> standaloneHeight;  // carried for the owner; never read here
        std::string mode = "auto";               // "auto", "collapsed", anything else holds it expanded
        bool standalone = false;                 // no toolbar at all
        bool keyboardOpen = false;               // the software keyboard holds it expanded
        std::vector<std::string> expandOn;       // further reasons that expand it ("reach-bottom", ...)

        Config(double smallHeight, double largeHeight, std::string mode = "auto", bool standalone = false,
            bool keyboardOpen = false, std::vector<std::string> expandOn = {})
            : smallHeight(smallHeight)
            , largeHeight(largeHeight)
            , mode(std::move(mode))
            , standalone(standalone)
            , keyboardOpen(keyboardOpen)
            , expandOn(std::move(expandOn))
        {
        }

        bool operator==(const Config&) const = default;
    };

    struct Offset {
        double x = 0;
        double y = 0;
        bool operator==(const Offset&) const = default;
    };

    struct Transition {
        State from = State::Expanded; // the target current when it was scheduled
        State to = State::Expanded;
        double commitAt = 0;          // ms
        bool operator==(const Transition&) const = default;
    };

    static constexpr double transitionMilliseconds = 250;
    static constexpr double scrollGuardMilliseconds = 300;
    static constexpr double flipDistance = 24;
    static constexpr double scrollRangeMargin = 1;

    // Milliseconds of a monotonic clock unrelated to wall-clock time; the clock that the owners
    // of ToolbarMachine and LinkBus read the times they pass in from.
    static double nowMilliseconds();

    explicit ToolbarMachine(Config config);

    const Config& config() const { return m_config; }
    State state() const { return m_state; }
    const std::optional<Transition>& pending() const { return m_pending; }
    double accumulated() const { return m_accumulated; }
    double guardUntil() const { return m_guardUntil; }
    const Offset& offset() const { return m_offset; }
    // The direction of the gathered scroll (+1 down, -1 up, 0 none yet); for inspection only.
    int direction() const { return m_direction; }

    // The pending transition's target, else the committed state.
    State target() const { return m_pending ? m_pending->to : m_state; }

    // Each returns true when it scheduled a transition (tick: when it committed one).
    bool tick(double at);
    bool request(State wanted, double at);
    bool scroll(double x, double y, double contentHeight, double clientHeight, bool userInitiated, double at);
    bool expand(std::string_view reason, double at);
    bool setMode(std::string mode, double at);
    bool setKeyboard(bool open, double at);
    bool configure(Config config, double at);
    void viewportResized(Offset offset, double at);
    void repositioned(Offset offset);

    bool operator==(const ToolbarMachine&) const = default;

private:
    static State restingState(const Config& config);
    void clearAccumulation()
    {
        m_direction = 0;
        m_accumulated = 0;
    }
    bool expandsOn(std::string_view reason) const;

    Config m_config;
    State m_state;
    std::optional<Transition> m_pending;
    double m_accumulated = 0;
    double m_guardUntil = -std::numeric_limits<double>::infinity();
    Offset m_offset;
    int m_direction = 0;
};

}
