/*
 * Implements the toolbar machine as a committed state plus at most one pending transition. request
 * schedules a transition transitionMilliseconds ahead, after applying the standalone and keyboard
 * overrides, and tick commits it once it is due and opens a scroll guard window. scroll, expand,
 * setMode, setKeyboard and configure call tick first, so a transition that is already due is
 * committed before the event is judged.
 */
#include "core/linking/ToolbarMachine.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace lumora {

std::string_view ToolbarMachine::rawValue(State state)
{
    switch (state) {
    case State::Expanded:
        return "expanded";
    case State::Collapsed:
        return "collapsed";
    case State::None:
        return "none";
    }
    return "expanded";
}

std::optional<ToolbarMachine::State> ToolbarMachine::stateFromRawValue(std::string_view raw)
{
    for (State state : { State::Expanded, State::Collapsed, State::None }) {
        if (raw == rawValue(state))
            return state;
    }
    return std::nullopt;
}

double ToolbarMachine::nowMilliseconds()
{
    timespec now {};
    // CLOCK_MONOTONIC does not jump when the wall clock is changed, so commit and guard times stay
    // ordered; for example, 5 s plus 250000000 ns gives 5250 ms.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1'000'000.0;
}

ToolbarMachine::ToolbarMachine(Config config)
    : m_config(std::move(config))
    , m_state(restingState(m_config))
{
}

// Standalone outranks the keyboard, and the keyboard outranks the mode; any mode other than
// "collapsed", "auto" included, rests expanded.
ToolbarMachine::State ToolbarMachine::restingState(const Config& config)
{
    if (config.standalone)
        return State::None;
    if (config.keyboardOpen)
        return State::Expanded;
    if (config.mode == "collapsed")
        return State::Collapsed;
    return State::Expanded;
}

bool ToolbarMachine::expandsOn(std::string_view reason) const
{
    return std::find(m_config.expandOn.begin(), m_config.expandOn.end(), reason) != m_config.expandOn.end();
}

bool ToolbarMachine::tick(double at)
{
    // A NaN time compares false and so is never due.
    if (!m_pending || !(at >= m_pending->commitAt))
        return false;
    Transition due = *m_pending;
    m_pending.reset();
    // A pending collapse replaced by a request to expand before it is due ends up targeting the
    // committed state; it is dropped here without opening a guard window.
    if (due.to == m_state)
        return false;
    m_state = due.to;
    clearAccumulation();
    // Until the guard ends, scroll clears its accumulation instead of counting, so movement right
    // after the toolbar changed cannot flip it straight back.
    m_guardUntil = at + scrollGuardMilliseconds;
    return true;
}

bool ToolbarMachine::request(State wanted, double at)
{
    State desired = wanted;
    if (m_config.standalone)
        desired = State::None;
    else if (m_config.keyboardOpen)
        desired = State::Expanded;
    // The comparison is with target(), not the committed state, so repeating a pending request
    // does nothing and an opposite request replaces the pending one.
    if (desired == target())
        return false;
    clearAccumulation();
    m_pending = Transition { target(), desired, at + transitionMilliseconds };
    return true;
}

bool ToolbarMachine::scroll(double x, double y, double contentHeight, double clientHeight, bool userInitiated, double at)
{
    tick(at);
    // Non-finite input is rejected before the offset is stored, so one bad event cannot distort
    // the next delta.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(contentHeight) || !std::isfinite(clientHeight))
        return false;
    double delta = y - m_offset.y;
    // The offset is stored even when the scroll is ignored below, so after a guard or a pending
    // transition the next delta counts only from the last position seen.
    m_offset = { x, y };

    bool followsScrolling = !m_config.standalone && m_config.mode == "auto" && !m_config.keyboardOpen;
    if (!followsScrolling || m_pending || !(at >= m_guardUntil) || !userInitiated) {
        clearAccumulation();
        return false;
    }

    // Reaching the top expands before the range test, even on pages too short ever to collapse.
    if (y <= 0)
        return request(State::Expanded, at);

    // A page must be able to scroll away at least the height the toolbar gives up, or hiding
    // the toolbar would leave nothing to scroll and it would flap at the end of the range.
    double range = std::max(contentHeight - clientHeight, 0.0);
    // For example, a small height of 600 and a large height of 680 need a range of at least 81 px;
    // a 60 px range never collapses.
    if (range < m_config.largeHeight - m_config.smallHeight + scrollRangeMargin) {
        clearAccumulation();
        return false;
    }

    if (y >= range && expandsOn("reach-bottom"))
        return request(State::Expanded, at);

    if (delta == 0)
        return false;
    int d = delta > 0 ? 1 : -1;
    if (d != m_direction) {
        m_direction = d;
        m_accumulated = 0;
    }
    m_accumulated += std::abs(delta);
    // For example, deltas of 10 and 15 px downward add up to 25, which reaches flipDistance (24)
    // and requests a collapse; request clears the accumulation only when it schedules.
    if (m_accumulated >= flipDistance)
        return request(d > 0 ? State::Collapsed : State::Expanded, at);
    return false;
}

bool ToolbarMachine::expand(std::string_view reason, double at)
{
    tick(at);
    // "mini-bar" always expands the toolbar; any other reason expands it only when it is listed in
    // expandOn.
    if (reason == "mini-bar" || expandsOn(reason))
        return request(State::Expanded, at);
    return false;
}

bool ToolbarMachine::setMode(std::string mode, double at)
{
    tick(at);
    m_config.mode = std::move(mode);
    clearAccumulation();
    return request(m_config.mode == "collapsed" ? State::Collapsed : State::Expanded, at);
}

bool ToolbarMachine::setKeyboard(bool open, double at)
{
    tick(at);
    m_config.keyboardOpen = open;
    clearAccumulation();
    if (open)
        return request(State::Expanded, at);
    return request(m_config.mode == "collapsed" ? State::Collapsed : State::Expanded, at);
}

bool ToolbarMachine::configure(Config config, double at)
{
    tick(at);
    m_config = std::move(config);
    clearAccumulation();
    return request(restingState(m_config), at);
}

// The offset is stored directly, so the resize's jump is never counted as scroll delta; tick is
// not called, so a due transition waits for the next event that calls it.
void ToolbarMachine::viewportResized(Offset offset, double at)
{
    m_offset = offset;
    m_guardUntil = at + scrollGuardMilliseconds;
    clearAccumulation();
}

void ToolbarMachine::repositioned(Offset offset)
{
    // An unchanged offset keeps the accumulation, so a repeated report does not lose the scroll
    // gathered so far.
    if (offset == m_offset)
        return;
    m_offset = offset;
    clearAccumulation();
}

}
