#pragma once

// A stand-in for the selected pane's runtime as the inspector sees it, for lumora-view-shot and
// the inspector tests: metrics, findings and layout width that the caller sets (each change is
// announced at once), the page adaptation the caller gives, and a record of every lens run and
// highlight asked for. A lens run replaces the findings with `lensFindings` when one is given.

#include "app/inspector/InspectorRuntime.h"

#include <functional>
#include <utility>
#include <vector>

namespace lumora::fake {

class FakeInspectorRuntime final : public InspectorRuntime {
public:
    const JSON& metrics() const override { return m_metrics; }
    const JSON& findings() const override { return m_findings; }
    std::optional<double> layoutWidth() const override { return m_layoutWidth; }
    ResolvedPane pageAdaptedResolved(const Pane& pane, const ResolvedPane& resolved) const override;
    bool runQuirkLens() override;
    bool highlight(const std::string& selector, const std::string& label) override;
    sigc::signal<void()>& changed() override { return m_changed; }

    void setMetrics(JSON metrics);
    // With `announce` false the findings change without `changed`, as a list that changed
    // between a render and a click.
    void setFindings(JSON findings, bool announce = true);
    void setLayoutWidth(std::optional<double> width);
    // Replaces the page adaptation (by default the resolved pane comes back unchanged).
    std::function<ResolvedPane(const Pane&, const ResolvedPane&)> adapt;
    // What the next lens runs find.
    std::optional<JSON> lensFindings;

    int lensRuns() const { return m_lensRuns; }
    // Every highlight asked for: (selector, label).
    const std::vector<std::pair<std::string, std::string>>& highlights() const { return m_highlights; }

private:
    JSON m_metrics = JSON::emptyObject();
    JSON m_findings = JSON(JSON::Array {});
    std::optional<double> m_layoutWidth;
    int m_lensRuns = 0;
    std::vector<std::pair<std::string, std::string>> m_highlights;
    sigc::signal<void()> m_changed;
};

}
