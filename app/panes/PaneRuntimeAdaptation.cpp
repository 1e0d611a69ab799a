// PaneRuntime: the resolved pane adapted to the page, and the scroll offset with its observer.
#include "app/panes/PaneRuntime.h"

namespace lumora {

ResolvedPane PaneRuntime::pageAdaptedResolved(const Pane& pane, const ResolvedPane& resolved) const
{
    auto session = this->session();
    PageAdaptation::Page page { m_scrollOffset.y, m_viewportMeta, m_hasViewportMetaReport };
    return PageAdaptation::adapt(pane, resolved, session ? &session->catalogue() : nullptr, page);
}

void PaneRuntime::setScrollOffset(ToolbarMachine::Offset offset)
{
    ToolbarMachine::Offset previous = m_scrollOffset;
    m_scrollOffset = offset;
    ++m_scrollOffsetRevision;
    // Some browsers give the page another safe area once it leaves its top: the host draws and
    // the page sees that one from the moment the page crosses it, in either direction.
    if (!PageAdaptation::crossesTop(previous.y, offset.y))
        return;
    auto host = m_host.lock();
    if (!host || !PageAdaptation::dependsOnScroll(host->resolved()))
        return;
    resetUnderlay();
    Pane pane = host->pane();
    ResolvedPane resolved = host->resolved();
    host->configure(pane, resolved);
    host->setNeedsLayout();
    if (!stateChanged.empty())
        stateChanged.emit("scrollOffset", JSON { { "x", offset.x }, { "y", offset.y } });
}

}
