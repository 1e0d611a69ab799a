// PaneRuntime: editable focus in the page.
//
// The page's frames report focus one by one (the set is kept by the message handler). A mobile
// pane opens its simulated keyboard when focus arrives and closes it when focus leaves, but only a
// keyboard that focus opened: one the user opened stays. Shortly after focus arrives the focused
// field is scrolled into the space above the keyboard, 8 px clear of its edge.
//
// The engine evaluates scripts in the main frame only. A field of the main frame is measured from
// here; for a field in another frame the main frame passes a request down the frame tree, and the
// editable-focus script of the frame that reported the focus measures and scrolls there and
// reports the distance back (a "focusReveal" message). The engine's visual viewport does not
// shrink for the drawn keyboard, so the main frame's visual bottom comes from the pane's resolved
// visual viewport, scaled to the page's layout width.
#include "app/panes/PaneRuntime.h"

#include "core/linking/PageBridge.h"
#include "core/resolver/Resolver.h"

#include <cmath>

namespace lumora {

namespace {

constexpr unsigned focusRevealMilliseconds = 100;

// The measuring script: the distance to scroll the focused field by, against a visual viewport
// whose height is `visualHeight` (script text).
std::string measuringScript(const std::string& visualHeight)
{
    return "(()=>{let e=document.activeElement;while(e?.shadowRoot?.activeElement)e=e.shadowRoot.activeElement;\n"
           "if(!e||!e.matches('input,textarea,[contenteditable]'))return 0;\n"
           "const r=e.getBoundingClientRect(),v=visualViewport,t=v?.offsetTop??0,b=t+("
        + visualHeight + ");\nreturn r.bottom>b-8?r.bottom-b+8:r.top<t+8?r.top-t-8:0})()";
}

}

void PaneRuntime::setEditableFocused(bool focused)
{
    if (!focused) {
        m_focusRevealTask.cancel();
        ++m_focusRevealGeneration;
    }
    if (!m_mobileLayout || focused == m_editableFocused)
        return;
    if (m_stopped)
        return;
    m_editableFocused = focused;
    auto session = this->session();
    if (!session)
        return;
    const Pane* pane = nullptr;
    for (const Pane& candidate : session->board().panes) {
        if (candidate.id == m_id) {
            pane = &candidate;
            break;
        }
    }
    if (!pane)
        return;
    if (focused) {
        // The user's keyboard stays the user's.
        if (pane->keyboardOpen)
            return;
        m_focusOpenedKeyboard = true;
    } else {
        // Only a keyboard that focus opened closes with it.
        if (!m_focusOpenedKeyboard)
            return;
        m_focusOpenedKeyboard = false;
    }
    m_changingFocusKeyboard = true;
    session->updatePane(m_id, [focused](Pane& changed) { changed.keyboardOpen = focused; });
    m_changingFocusKeyboard = false;
}

std::string PaneRuntime::visualHeightScript() const
{
    std::optional<ResolvedPane> resolved;
    if (auto host = m_host.lock()) {
        resolved = host->resolved();
    } else if (auto session = this->session(); session && m_lastConfiguration) {
        if (auto result = Resolver::resolve(*m_lastConfiguration, session->catalogue(), m_scrollOffset.y))
            resolved = std::move(*result);
    }
    std::string fallback = "v?.height??innerHeight";
    if (!resolved)
        return fallback;
    Viewport visual = resolved->visual();
    Viewport current = resolved->current();
    if (!(visual.h > 0) || !(current.w > 0) || !std::isfinite(visual.h))
        return fallback;
    double height = visual.h * m_layoutWidth.value_or(current.w) / current.w;
    return std::isfinite(height) ? PageBridge::scriptNumber(height) : fallback;
}

void PaneRuntime::scheduleFocusReveal(const std::string& frame, bool mainFrame)
{
    m_focusRevealTask.cancel();
    int generation = ++m_focusRevealGeneration;
    std::weak_ptr<PaneRuntime> weak = weak_from_this();
    m_focusRevealTask = MainLoopTask::after(focusRevealMilliseconds, [weak, frame, mainFrame, generation] {
        auto self = weak.lock();
        // The reveal happens only while the simulated keyboard is open.
        if (!self || self->m_stopped || !self->m_editableFocused || !self->m_lastConfiguration
            || !self->m_lastConfiguration->keyboardOpen || self->m_focusRevealGeneration != generation)
            return;
        if (!mainFrame) {
            // The frame that reported the focus measures and scrolls itself; see handleFocusReveal.
            self->m_focusRevealFrame = frame;
            self->evaluate("(()=>{const m={__lmRevealFocus:" + PageBridge::scriptString(frame) + ",token:"
                + PageBridge::scriptNumber(generation) + "};for(let i=0;i<frames.length;i++){try{frames[i].postMessage(m,'*')}catch(_){}}return true})()");
            return;
        }
        std::weak_ptr<PaneRuntime> again = self;
        self->evaluate(measuringScript(self->visualHeightScript()), [again, generation](const JSON& answer) {
            auto self = again.lock();
            if (!self || self->m_stopped || self->m_focusRevealGeneration != generation)
                return;
            if (!answer.isNumber() || !std::isfinite(answer.number()) || std::fabs(answer.number()) <= 0.5)
                return;
            // The scroll counts as this pane's own input for linked scrolling.
            if (self->m_webView->onInteraction)
                self->m_webView->onInteraction();
            self->evaluate("scrollBy({top:" + PageBridge::scriptNumber(answer.number()) + ",left:0,behavior:'instant'});true");
        });
    });
}

void PaneRuntime::handleFocusReveal(const JSON& message)
{
    // Only the answer to the reveal this pane asked of that frame, while it still stands.
    const JSON& token = message["token"];
    const JSON& distance = message["distance"];
    if (m_stopped || !m_editableFocused || !message["frame"].isString() || message["frame"].string() != m_focusRevealFrame
        || !token.isNumber() || token.number() != m_focusRevealGeneration || !distance.isNumber()
        || !std::isfinite(distance.number()) || std::fabs(distance.number()) <= 0.5)
        return;
    m_focusRevealFrame.clear();
    if (m_webView->onInteraction)
        m_webView->onInteraction();
}

}
