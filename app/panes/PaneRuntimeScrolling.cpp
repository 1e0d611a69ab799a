// PaneRuntime: the wheel routing of linked scrolling.
//
// Wheel and touchpad events reach the runtime through the web view's capture-phase controller
// before the page sees them. While nothing holds the page's scroll position, each one claims the
// pane (the user's own input; there is no momentum phase to tell inertia apart) and reports
// whether scrolling goes on, and the engine scrolls natively; while capture holds the position,
// or held events still wait for its restore, the event joins the view's queue instead.
#include "app/panes/PaneRuntime.h"

namespace lumora {

bool PaneRuntime::routeScrollWheel(const ScrollEvent& event)
{
    TrackedWebView& view = *m_webView;
    if (!m_capturingChromeUnderlay && !view.waitingForScrollRestore()) {
        if (event.momentumPhase == ScrollEvent::Phase::None && view.onInteraction)
            view.onInteraction();
        view.reportScrollActivity(event);
        return true;
    }
    // Held until the page has its position back; the queue replays it then.
    return !view.holdScrollEvent(event);
}

}
