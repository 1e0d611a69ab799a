/*
 * Adapts a shared PaneRuntime to the InspectorRuntime interface. Reads and actions are passed
 * straight through. The runtime's stateChanged announcements are gathered into one main-loop task,
 * which compares metrics, findings and layout width with the copies last reported and emits
 * changed only when one of them has moved.
 */
#include "app/inspector/PaneRuntimeAdapter.h"

#include "app/panes/PaneRuntime.h"

namespace lumora {

PaneRuntimeAdapter::PaneRuntimeAdapter(std::shared_ptr<PaneRuntime> runtime)
    : m_runtime(std::move(runtime))
    , m_shownMetrics(m_runtime->metrics())
    , m_shownFindings(m_runtime->findings())
    , m_shownLayoutWidth(m_runtime->layoutWidth())
{
    // The layout width is not announced by itself; it changes with a configuration, which
    // announces other properties, so any announcement is a reason to look again.
    m_stateConnection = m_runtime->stateChanged.connect([this](std::string_view, const JSON&) {
        // Only one settle is queued at a time: five announcements before the loop comes round
        // still run settle once, and the next announcement after it queues a fresh one.
        if (!m_settle.active())
            m_settle = MainLoopTask::after(0, [this] { settle(); });
    });
}

PaneRuntimeAdapter::~PaneRuntimeAdapter()
{
    // Drops the handler so that a later announcement never reaches a lambda holding this.
    m_runtime->stateChanged.disconnect(m_stateConnection);
}

void PaneRuntimeAdapter::settle()
{
    if (m_runtime->metrics() == m_shownMetrics && m_runtime->findings() == m_shownFindings
        && m_runtime->layoutWidth() == m_shownLayoutWidth)
        return;
    m_shownMetrics = m_runtime->metrics();
    m_shownFindings = m_runtime->findings();
    m_shownLayoutWidth = m_runtime->layoutWidth();
    m_changed.emit();
}

const JSON& PaneRuntimeAdapter::metrics() const
{
    return m_runtime->metrics();
}

const JSON& PaneRuntimeAdapter::findings() const
{
    return m_runtime->findings();
}

std::optional<double> PaneRuntimeAdapter::layoutWidth() const
{
    return m_runtime->layoutWidth();
}

ResolvedPane PaneRuntimeAdapter::pageAdaptedResolved(const Pane& pane, const ResolvedPane& resolved) const
{
    return m_runtime->pageAdaptedResolved(pane, resolved);
}

bool PaneRuntimeAdapter::runQuirkLens()
{
    m_runtime->runQuirkLens();
    return true;
}

bool PaneRuntimeAdapter::highlight(const std::string& selector, const std::string& label)
{
    m_runtime->highlight(selector, label);
    return true;
}

}
