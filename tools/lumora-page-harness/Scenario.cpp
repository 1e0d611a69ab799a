#include "tools/lumora-page-harness/Scenario.h"

#include <cmath>
#include <set>

namespace lumora::harness {

namespace {

// A whole number of milliseconds or pixels in a sane range, or an error.
Expected<int, std::string> integer(const JSON& value, const std::string& what, int fallback, int low, int high)
{
    if (!value.exists())
        return fallback;
    if (!value.isNumber() || !std::isfinite(value.number()) || value.number() < low || value.number() > high)
        return Unexpected(what + " must be a number from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<int>(std::lround(value.number()));
}

}

Expected<Scenario, std::string> Scenario::parse(const JSON& document)
{
    if (!document.isObject())
        return Unexpected(std::string("the scenario must be an object"));
    Scenario scenario;
    std::set<std::string> names;
    for (const JSON& pane : document["panes"].array()) {
        PaneSetup setup;
        setup.name = pane["name"].isString() ? pane["name"].string() : "pane" + std::to_string(scenario.panes.size());
        if (!names.insert(setup.name).second)
            return Unexpected("two panes are named \"" + setup.name + "\"");
        setup.path = pane["path"].isString() ? pane["path"].string() : "/";
        if (setup.path.empty() || setup.path.front() != '/')
            return Unexpected("pane \"" + setup.name + "\": the path must begin with \"/\"");
        auto width = integer(pane["width"], "width", 390, 50, 3000);
        auto height = integer(pane["height"], "height", 700, 50, 2000);
        if (!width)
            return Unexpected(width.error());
        if (!height)
            return Unexpected(height.error());
        setup.width = *width;
        setup.height = *height;
        setup.scripts = !pane["scripts"].isBool() || pane["scripts"].boolean();
        if (pane["theme"].isString())
            setup.theme = pane["theme"].string();
        setup.emulation = pane["emulation"];
        setup.orientation = pane["orientation"];
        setup.mobile = pane["mobile"].boolean();
        setup.instrumented = pane["readiness"].string() == "instrumented";
        if (pane["analytics"].isArray()) {
            setup.analytics = true;
            std::vector<std::string> filters;
            for (const JSON& filter : pane["analytics"].array())
                filters.push_back(filter.string());
            setup.analyticsFilters = std::move(filters);
        } else {
            setup.analytics = pane["analytics"].boolean();
        }
        scenario.panes.push_back(std::move(setup));
    }
    if (scenario.panes.empty())
        return Unexpected(std::string("the scenario has no panes"));

    for (const JSON& item : document["steps"].array()) {
        Step step;
        step.pane = item["pane"].isString() ? item["pane"].string() : scenario.panes.front().name;
        if (!names.count(step.pane))
            return Unexpected("a step names the unknown pane \"" + step.pane + "\"");
        auto after = integer(item["after"], "after", 0, 0, 60000);
        if (!after)
            return Unexpected(after.error());
        step.after = *after;
        step.label = item["label"].string();
        if (item["evaluate"].isString()) {
            step.kind = Step::Kind::Evaluate;
            step.text = item["evaluate"].string();
        } else if (item["inject"].isString()) {
            step.kind = Step::Kind::Inject;
            step.text = item["inject"].string();
            step.arguments = item["arguments"];
        } else if (item["scroll"].isObject()) {
            step.kind = Step::Kind::Scroll;
            const JSON& scroll = item["scroll"];
            step.scrollBy = scroll["by"].number();
            if (scroll["to"].isNumber())
                step.scrollTo = scroll["to"].number();
            auto count = integer(scroll["count"], "scroll count", 1, 1, 1000);
            auto interval = integer(scroll["interval"], "scroll interval", 16, 0, 10000);
            if (!count)
                return Unexpected(count.error());
            if (!interval)
                return Unexpected(interval.error());
            step.count = *count;
            step.interval = *interval;
        } else if (item["click"].isString()) {
            step.kind = Step::Kind::Click;
            step.text = item["click"].string();
        } else if (item["navigate"].isString()) {
            step.kind = Step::Kind::Navigate;
            step.text = item["navigate"].string();
            if (step.text.empty() || step.text.front() != '/')
                return Unexpected(std::string("a navigation path must begin with \"/\""));
        } else if (item["wait"].exists()) {
            step.kind = Step::Kind::Wait;
            auto wait = integer(item["wait"], "wait", 0, 0, 60000);
            if (!wait)
                return Unexpected(wait.error());
            step.wait = *wait;
        } else {
            return Unexpected("step " + std::to_string(scenario.steps.size()) + " has no action");
        }
        scenario.steps.push_back(std::move(step));
    }
    auto settle = integer(document["settle"], "settle", 300, 0, 60000);
    if (!settle)
        return Unexpected(settle.error());
    scenario.settle = *settle;
    return scenario;
}

}
