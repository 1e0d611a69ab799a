#pragma once

// The inspector's view of a real pane runtime: metrics, findings and layout width read straight
// from the PaneRuntime, and `changed` sent once the runtime's published state has settled.
//
// The runtime announces each assignment before it takes effect, so the adapter waits for the
// main loop to come round (one idle callback for any number of announcements) before it tells
// the inspector; by then the new values are in place. The page adaptation, the quirk lens and the
// highlight are the runtime's own. Main thread only.

#include "app/inspector/InspectorRuntime.h"
#include "app/panes/MainLoopTask.h"

#include <cstddef>
#include <memory>

namespace lumora {

class PaneRuntime;

class PaneRuntimeAdapter final : public InspectorRuntime {
public:
    explicit PaneRuntimeAdapter(std::shared_ptr<PaneRuntime> runtime);
    ~PaneRuntimeAdapter() override;
    PaneRuntimeAdapter(const PaneRuntimeAdapter&) = delete;
    PaneRuntimeAdapter& operator=(const PaneRuntimeAdapter&) = delete;

    const JSON& metrics() const override;
    const JSON& findings() const override;
    std::optional<double> layoutWidth() const override;
    ResolvedPane pageAdaptedResolved(const Pane& pane, const ResolvedPane& resolved) const override;
    bool runQuirkLens() override;
    bool highlight(const std::string& selector, const std::string& label) override;
    sigc::signal<void()>& changed() override { return m_changed; }

    PaneRuntime& runtime() const { return *m_runtime; }

private:
    void settle();

    std::shared_ptr<PaneRuntime> m_runtime;
    std::size_t m_stateConnection = 0;
    // The announcement that fires `changed` once the runtime's assignments are done.
    MainLoopTask m_settle;
    // What the inspector was last told about.
    JSON m_shownMetrics;
    JSON m_shownFindings;
    std::optional<double> m_shownLayoutWidth;
    sigc::signal<void()> m_changed;
};

}
