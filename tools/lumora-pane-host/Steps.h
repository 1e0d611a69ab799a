#pragma once

// The timed steps of a run: a JSON array of {"after": ms, "pane": n, "do": action, …}. Each step
// runs `after` milliseconds after the previous one finished (the first: after every pane settled);
// a step finishes when its action says so (an evaluation when its result is back, the others at
// once). A step with "waitFor" (a navigation event word such as "finish") first waits, at most
// `waitLimitMilliseconds`, until its pane has had that event since the previous step started.
// Actions are registered by name, so that new ones need no change here.

#include "core/base/Expected.h"
#include "core/base/JSON.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lumora::panehost {

struct Step {
    int after = 0;
    int pane = 0;
    std::string action;
    std::string waitFor; // empty: no wait
    JSON step; // the whole step object, for the action's own members
};

class StepRunner {
public:
    // Runs one step; calls `done` once it has finished.
    using Action = std::function<void(const Step& step, std::function<void()> done)>;

    void add(std::string name, Action action) { m_actions[std::move(name)] = std::move(action); }

    // Long enough for a loaded machine: it only tells an event that never comes.
    static constexpr unsigned waitLimitMilliseconds = 60000;
    // Called as each step starts; and asked whether a waiting step may run (true: yes).
    std::function<void(const Step&)> stepStarted;
    std::function<bool(const Step&)> waitOver;
    // Called when a step gave up waiting.
    std::function<void(const Step&)> waitFailed;

    // The steps of a document, checked against the known actions and the number of panes.
    Expected<std::vector<Step>, std::string> parse(const JSON& document, int paneCount) const;

    // Runs the steps in order, then `finished`.
    void run(std::vector<Step> steps, std::function<void()> finished);

private:
    void runFrom(std::size_t index);
    void start(std::size_t index, long long waitingSince);

    std::map<std::string, Action, std::less<>> m_actions;
    std::vector<Step> m_steps;
    std::function<void()> m_finished;
};

}
