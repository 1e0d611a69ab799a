// PaneRuntime: editable focus in the page.
//
// The page's frames report focus one by one (the set is kept by the message handler); what the
// pane does with the state, opening the simulated keyboard and revealing the focused field,
// follows from here.
#include "app/panes/PaneRuntime.h"

namespace lumora {

void PaneRuntime::setEditableFocused(bool focused)
{
    if (!focused)
        m_focusRevealTask.cancel();
    if (m_stopped)
        return;
    m_editableFocused = focused;
}

void PaneRuntime::scheduleFocusReveal(const std::string&)
{
}

}
