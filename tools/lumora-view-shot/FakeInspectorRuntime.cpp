/*
 * Serves as the inspector's runtime without a page. It stores the metrics, findings and layout
 * width that its setters are given, and each setter emits changed unless setFindings is told not
 * to. It also counts lens runs and logs highlight requests. The page adaptation calls adapt when
 * one is set.
 */
#include "tools/lumora-view-shot/FakeInspectorRuntime.h"

namespace lumora::fake {

ResolvedPane FakeInspectorRuntime::pageAdaptedResolved(const Pane& pane, const ResolvedPane& resolved) const
{
    return adapt ? adapt(pane, resolved) : resolved;
}

// Counts every run, even when no lensFindings are set. When they are set, they replace the
// findings and are announced. It always reports success.
bool FakeInspectorRuntime::runQuirkLens()
{
    ++m_lensRuns;
    if (lensFindings)
        setFindings(*lensFindings);
    return true;
}

bool FakeInspectorRuntime::highlight(const std::string& selector, const std::string& label)
{
    m_highlights.emplace_back(selector, label);
    return true;
}

void FakeInspectorRuntime::setMetrics(JSON metrics)
{
    m_metrics = std::move(metrics);
    m_changed.emit();
}

void FakeInspectorRuntime::setFindings(JSON findings, bool announce)
{
    m_findings = std::move(findings);
    if (announce)
        m_changed.emit();
}

void FakeInspectorRuntime::setLayoutWidth(std::optional<double> width)
{
    m_layoutWidth = width;
    m_changed.emit();
}

}
