/*
 * Turns a JSON step list into Step records, checked against the registered action names and the
 * pane count, and runs them one at a time on the main loop. Each step is scheduled its `after`
 * delay once the previous step's action has called done, and the finished callback runs after the
 * last one.
 */
#include "tools/lumora-pane-host/Steps.h"

#include "app/panes/MainLoopTask.h"

#include <cmath>
#include <optional>

namespace lumora::panehost {

namespace {

// Accepts only finite integral numbers within the bounds, checked before the cast so it cannot
// overflow: 12.0 gives 12; 12.5, NaN or 3600001 give nothing.
std::optional<int> wholeNumber(const JSON& value, double lowest, double highest)
{
    if (!value.isNumber())
        return std::nullopt;
    double number = value.number();
    if (!std::isfinite(number) || number != std::floor(number) || number < lowest || number > highest)
        return std::nullopt;
    return static_cast<int>(number);
}

}

Expected<std::vector<Step>, std::string> StepRunner::parse(const JSON& document, int paneCount) const
{
    if (!document.isArray())
        return Unexpected(std::string("the steps are not a JSON array"));
    std::vector<Step> steps;
    // The first bad entry ends the parse with a message naming its index; no partial list is
    // returned.
    for (std::size_t i = 0; i < document.array().size(); ++i) {
        const JSON& entry = document[i];
        std::string where = "step " + std::to_string(i);
        if (!entry.isObject())
            return Unexpected(where + " is not an object");
        Step step;
        step.step = entry;
        if (entry["after"].exists()) {
            // A missing "after" or "pane" keeps the default 0.
            auto after = wholeNumber(entry["after"], 0, 3600000);
            if (!after)
                return Unexpected(where + ": \"after\" must be a whole number of milliseconds");
            step.after = *after;
        }
        if (entry["pane"].exists()) {
            // With 3 panes, only 0, 1 and 2 are accepted.
            auto pane = wholeNumber(entry["pane"], 0, paneCount - 1);
            if (!pane)
                return Unexpected(where + ": \"pane\" must name a pane from 0 to " + std::to_string(paneCount - 1));
            step.pane = *pane;
        }
        // Actions must be added before parsing, and runFrom relies on this check when it looks the
        // action up without testing the result.
        if (!entry["do"].isString() || !m_actions.contains(entry["do"].string()))
            return Unexpected(where + ": \"do\" must be one of the known actions");
        step.action = entry["do"].string();
        steps.push_back(std::move(step));
    }
    return steps;
}

void StepRunner::run(std::vector<Step> steps, std::function<void()> finished)
{
    m_steps = std::move(steps);
    m_finished = std::move(finished);
    runFrom(0);
}

void StepRunner::runFrom(std::size_t index)
{
    if (index >= m_steps.size()) {
        // Cleared before the call, so the finished callback runs at most once.
        if (auto finished = std::exchange(m_finished, {}))
            finished();
        return;
    }
    const Step& step = m_steps[index];
    // The task keeps `this` and the index, and reads the step again when it fires, so the runner
    // must outlive pending tasks.
    MainLoopTask::detached(static_cast<unsigned>(step.after), [this, index] {
        const Step& current = m_steps[index];
        // The next step is scheduled only from done; an action that never calls it stops the run
        // there.
        m_actions.find(current.action)->second(current, [this, index] { runFrom(index + 1); });
    });
}

}
