#pragma once

// What the pane inspector reads and asks of the selected pane's live runtime: the page's last
// probe metrics, the quirk-lens findings, the layout width applied to the page, the resolved pane
// adapted to what the page declared, running the lens, highlighting a finding's element, and a
// signal when any of it changed. The inspector sees nothing else of the runtime, so that it is
// built and tested without a web view (a fake implements this in the tests; PaneRuntimeAdapter
// wraps the real runtime). Main thread only.

#include "core/base/JSON.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <sigc++/sigc++.h>

#include <optional>
#include <string>

namespace lumora {

class InspectorRuntime {
public:
    virtual ~InspectorRuntime() = default;

    // The fields of the page's latest accepted probe message; an empty object before the first.
    virtual const JSON& metrics() const = 0;
    // The findings of the last quirk-lens run, a list of objects of strings ("title", "detail",
    // "label", "selector"); empty before any run.
    virtual const JSON& findings() const = 0;
    // The CSS layout width applied to the page, while one is applied.
    virtual std::optional<double> layoutWidth() const = 0;
    // The resolved pane adapted to what the live page declared. Never fails.
    virtual ResolvedPane pageAdaptedResolved(const Pane& pane, const ResolvedPane& resolved) const = 0;

    // Runs the quirk lens over the current page; its findings arrive later through `changed`.
    // False when this runtime has no lens to run.
    virtual bool runQuirkLens() = 0;
    // Frames the first element matching `selector` in the page with `label` as its caption.
    // The selector and label are passed on as they are; the runtime encodes them. False when
    // this runtime cannot highlight.
    virtual bool highlight(const std::string& selector, const std::string& label) = 0;

    // Sent after the metrics, the findings or the layout width changed.
    virtual sigc::signal<void()>& changed() = 0;
};

}
