/*
 * Runs the readiness wait for an offscreen copy as a chain of callbacks on the main loop, and also
 * judges single readings. waitForCaptureReadiness builds one shared Wait and calls pollOnce. Each
 * poll reads the copy's status, then the reference's content when there is a reference, and
 * CaptureReadinessWait::poll turns them into a Step that either calls done or sleeps and polls
 * again. The Wait stays alive between polls through the shared_ptr each callback captures.
 */
#include "app/capture/CaptureReadinessWait.h"

#include "core/scripts/CaptureReadiness.h"

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace lumora {

namespace {

// A number that is a whole number; nothing for anything else.
std::optional<double> integer(const JSON& value)
{
    // Rejects non-numbers, NaN, infinities and fractions, so a value of 3.5 loading resources
    // reads as absent rather than as busy.
    if (!value.isNumber() || !std::isfinite(value.number()) || std::trunc(value.number()) != value.number())
        return std::nullopt;
    return value.number();
}

std::map<std::string, int> counts(const JSON& list)
{
    // Counts how often each string occurs and skips non-strings, so the same text listed twice
    // counts 2.
    std::map<std::string, int> result;
    for (const JSON& item : list.array()) {
        if (item.isString())
            ++result[item.string()];
    }
    return result;
}

int countOf(const std::map<std::string, int>& counts, const std::string& text)
{
    auto found = counts.find(text);
    return found == counts.end() ? 0 : found->second;
}

std::optional<JSON> objectOf(const Expected<JSON, std::string>& result)
{
    if (!result || !result->isObject())
        return std::nullopt;
    return *result;
}

struct Wait {
    std::shared_ptr<UnderlayPage> page;
    std::shared_ptr<UnderlayPage> reference;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<const bool> cancelled;
    CaptureReadinessWait::State state;
    std::function<void(bool)> done;
};

void pollOnce(std::shared_ptr<Wait> wait);

void sleepThenPoll(std::shared_ptr<Wait> wait)
{
    wait->page->sleep(CaptureReadinessWait::pollMilliseconds, wait->cancelled, [wait] { pollOnce(wait); });
}

void decide(std::shared_ptr<Wait> wait, const JSON& status, const std::optional<JSON>& content)
{
    // Both Unconfirmed and Settled end the wait; done(true) means the page did not confirm
    // readiness.
    switch (CaptureReadinessWait::poll(wait->state, status, content, wait->clock->nowMilliseconds())) {
    case CaptureReadinessWait::Step::Unconfirmed:
        return wait->done(true);
    case CaptureReadinessWait::Step::Settled:
        return wait->done(false);
    case CaptureReadinessWait::Step::Wait:
        return sleepThenPoll(wait);
    }
}

void pollOnce(std::shared_ptr<Wait> wait)
{
    // The deadline is checked before the cancel flag, so a wait that is both past due and
    // cancelled reports true.
    if (wait->clock->nowMilliseconds() >= wait->state.deadline)
        return wait->done(true);
    if (*wait->cancelled)
        return wait->done(false);
    wait->page->evaluate(std::string(CaptureReadiness::status()), [wait](Expected<JSON, std::string> result) {
        auto status = objectOf(result);
        // A status that fails or is not an object costs only this poll, and the deadline still
        // ends the wait.
        if (!status)
            return sleepThenPoll(wait);
        if (!wait->reference)
            return decide(wait, *status, std::nullopt);
        wait->reference->evaluate(std::string(CaptureReadiness::content()), [wait, status = *status](Expected<JSON, std::string> content) {
            decide(wait, status, objectOf(content));
        });
    });
}

}

namespace CaptureReadinessWait {

Step poll(State& state, const JSON& status, const std::optional<JSON>& content, double now)
{
    bool ahead = referenceContentAhead(status, content);
    std::set<std::string> pictures;
    // These are the picture URLs the reference requested; a pending copy request for one of them
    // counts as busy only while the reference is ahead.
    if (content) {
        for (const JSON& url : (*content)["pictureRequests"].array()) {
            if (url.isString())
                pictures.insert(url.string());
        }
    }
    const JSON& pending = status["pendingNetwork"];
    bool fetching = pending.isNumber() && pending.number() > 0;
    // Example: with earliest 3000, the reference ahead and 2 fetches pending, this poll uses 4500;
    // the stored earliest is unchanged.
    double effectiveEarliest = state.earliest + (ahead && fetching ? aheadFetchMilliseconds : 0);

    std::optional<double> loading = integer(status["loadingResources"]);
    bool busy = loading && *loading > 0;
    if (ahead) {
        for (const JSON& url : status["pendingURLs"].array())
            busy = busy || (url.isString() && pictures.contains(url.string()));
    }
    // A busy poll restarts the quiet period. A quiet poll past the effective earliest time ends
    // the wait once 600 ms have passed since the last busy poll, or at once if the copy was never
    // busy; with last activity at 5000, a poll at 5599 waits and one at 5600 ends.
    if (busy)
        state.lastActivity = now;
    else if (now >= effectiveEarliest && (!state.lastActivity || now - *state.lastActivity >= quietMilliseconds))
        return Step::Unconfirmed;

    // A page that says it is settled ends the wait at once, earliest time or not.
    if (status["settled"].isBool() && status["settled"].boolean() && !ahead && (!loading || *loading == 0))
        return Step::Settled;
    return Step::Wait;
}

}

bool referenceContentAhead(const JSON& status, const std::optional<JSON>& content)
{
    if (!content)
        return false;
    // Compares occurrence counts per text: the reference is ahead when any gained text appears
    // more often in it than in the copy, for example twice against once.
    auto copy = counts(status["textNodes"]);
    auto reference = counts((*content)["textNodes"]);
    const JSON& gained = (*content)["gainedText"];
    if (gained.isArray()) {
        for (const JSON& text : gained.array()) {
            if (text.isString() && countOf(reference, text.string()) > countOf(copy, text.string()))
                return true;
        }
    }
    double referenceGained = integer((*content)["gainedElements"]).value_or(0);
    double copyGained = integer(status["gainedElements"]).value_or(0);
    // Element totals matter only when the copy gained fewer elements than the reference; missing
    // or fractional numbers read as 0.
    if (copyGained < referenceGained)
        return integer(status["elements"]).value_or(0) < integer((*content)["elements"]).value_or(0);
    return false;
}

void waitForCaptureReadiness(std::shared_ptr<UnderlayPage> page, std::shared_ptr<UnderlayPage> reference, std::optional<double> earliest,
    std::optional<double> deadline, std::shared_ptr<const Clock> clock, std::shared_ptr<const bool> cancelled, std::function<void(bool)> done)
{
    auto wait = std::make_shared<Wait>();
    wait->page = std::move(page);
    wait->reference = std::move(reference);
    wait->clock = std::move(clock);
    wait->cancelled = cancelled ? std::move(cancelled) : std::make_shared<const bool>(false);
    wait->state.earliest = earliest.value_or(wait->clock->nowMilliseconds() + CaptureReadinessWait::defaultEarliestMilliseconds);
    // With both left out and the clock at 1000, earliest is 4000 and the deadline is 16000.
    wait->state.deadline = deadline.value_or(wait->state.earliest + CaptureReadinessWait::defaultSpanMilliseconds);
    wait->done = std::move(done);
    pollOnce(wait);
}

void pageStillChanging(std::shared_ptr<UnderlayPage> page, std::shared_ptr<UnderlayPage> reference, std::function<void(bool)> done)
{
    page->evaluate(std::string(CaptureReadiness::status()), [reference, done = std::move(done)](Expected<JSON, std::string> result) {
        auto status = objectOf(result);
        // A status that cannot be read answers false, meaning not changing.
        if (!status)
            return done(false);
        auto judge = [status = *status, done](const std::optional<JSON>& content) {
            // Loading resources, or a page that reports itself changing, answers true without
            // looking at the reference's content.
            std::optional<double> loading = integer(status["loadingResources"]);
            if (loading && *loading > 0)
                return done(true);
            if (status["changing"].isBool() && status["changing"].boolean())
                return done(true);
            done(referenceContentAhead(status, content));
        };
        if (!reference)
            return judge(std::nullopt);
        reference->evaluate(std::string(CaptureReadiness::content()), [judge](Expected<JSON, std::string> content) { judge(objectOf(content)); });
    });
}

}
