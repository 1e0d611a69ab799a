#pragma once

// When an offscreen copy of a pane shows what the live pane shows: its page has loaded and gone
// quiet, and it has the late content the live page (the reference) has. The page-side tracker
// (CaptureReadiness) counts the copy's loading resources and requests; the reference is read only
// for its content.
//
// The wait polls every 40 ms: it ends when the copy reports itself settled (false: readiness
// confirmed), when it has been quiet for 0.6 s at or after the earliest time (true: not confirmed
// by the page), at the deadline (true), or when cancelled (false). A copy that has a fetch in
// flight while the reference is ahead gets 1.5 s more before the quiet rule, for that poll only.
//
// Pages come through `UnderlayPage` (evaluate, sleep) and time through a `Clock`, so that tables
// run against a fake page and a manual clock. A failed reading is no error here: a failed status
// skips the poll, a failed content reading makes it a poll without reference.
//
// Main thread only; `done` is called once.

#include "app/common/Clock.h"
#include "chrome/composition/ChromeUnderlayCapture.h"
#include "core/base/JSON.h"

#include <functional>
#include <memory>
#include <optional>

namespace lumora {

namespace CaptureReadinessWait {

inline constexpr double defaultEarliestMilliseconds = 3000;
inline constexpr double defaultSpanMilliseconds = 12000; // from the earliest time to the deadline
inline constexpr unsigned pollMilliseconds = 40;
inline constexpr double quietMilliseconds = 600;
inline constexpr double aheadFetchMilliseconds = 1500;

// One readiness wait, in milliseconds of its clock.
struct State {
    double earliest = 0;
    double deadline = 0;
    std::optional<double> lastActivity; // the last poll in which the copy was busy

    bool operator==(const State&) const = default;
};

enum class Step {
    Wait,        // poll again
    Unconfirmed, // the quiet rule ended the wait
    Settled,     // the page says it is settled
};

// What one poll decides from the copy's status and the reference's content (none without a
// reference, or when it could not be read), at `now` (before the deadline). Records activity.
Step poll(State& state, const JSON& status, const std::optional<JSON>& content, double now);

}

// Whether the reference shows late content the copy does not show yet: a gained text it shows
// more often, or (when it gained more elements) more elements.
bool referenceContentAhead(const JSON& status, const std::optional<JSON>& content);

// `done(true)` when readiness was not confirmed by the page. `earliest` defaults to now + 3 s,
// `deadline` to earliest + 12 s; `reference` may be null.
void waitForCaptureReadiness(std::shared_ptr<UnderlayPage> page, std::shared_ptr<UnderlayPage> reference, std::optional<double> earliest,
    std::optional<double> deadline, std::shared_ptr<const Clock> clock, std::shared_ptr<const bool> cancelled,
    std::function<void(bool)> done);

// One reading: whether the copy is still loading, visibly changing, or behind the reference.
void pageStillChanging(std::shared_ptr<UnderlayPage> page, std::shared_ptr<UnderlayPage> reference, std::function<void(bool)> done);

}
