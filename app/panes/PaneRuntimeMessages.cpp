// PaneRuntime: the messages the page scripts post to the handler "lumora".
//
// The relay in the application's script world posts each message with `mainFrame`, which the
// page cannot forge; every other member is the page's word and is read with a type check and a
// default (a number that is not finite counts as absent). Each message type has a handler of its
// own below; `handleScriptMessage` only dispatches, so a new type is one more branch and one more
// handler.
#include "app/panes/PaneRuntime.h"

#include "app/panes/WeakHandler.h"
#include "core/resolver/Resolver.h"
#include "web/ScriptValue.h"

#include <cmath>

namespace lumora {

namespace {

// The member `key` when it is a finite number.
std::optional<double> number(const JSON& message, std::string_view key)
{
    const JSON& value = message[key];
    if (!value.isNumber() || !std::isfinite(value.number()))
        return std::nullopt;
    return value.number();
}

double milliseconds()
{
    return ToolbarMachine::nowMilliseconds();
}

}

void PaneRuntime::onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data)
{
    auto self = WeakHandler::runtimeOf(data);
    if (!self || self->m_stopped)
        return;
    self->handleScriptMessage(jsonFromScriptValue(value));
}

void PaneRuntime::handleScriptMessage(const JSON& message)
{
    if (!message.isObject() || !message["type"].isString())
        return;
    messageReceived.emit(message);
    const std::string& type = message["type"].string();
    // Editable focus (and the reveal of a focused field) counts in every frame; everything else
    // is the main frame's to say.
    if (type == "editableFocus") {
        handleEditableFocus(message);
        return;
    }
    if (type == "focusReveal") {
        handleFocusReveal(message);
        return;
    }
    // A link or form of any frame that the engine refused for its port, as a navigation the
    // policy sees is refused (a page's word: the port is checked here).
    if (type == "portRefused") {
        if (const JSON& url = message["url"]; url.isString() && NavigationRules::usesBlockedPort(url.string()))
            refuseBlockedPort(url.string(), false);
        return;
    }
    if (!message["mainFrame"].boolean())
        return;
    if (type == "viewportMeta") {
        handleViewportMeta(message);
    } else if (type == "leader") {
        if (auto session = this->session())
            session->noteInput(m_id);
    } else if (type == "navigationIntent") {
        if (auto session = this->session())
            session->noteNavigationIntent(m_id);
    } else if (type == "scroll") {
        handleScroll(message);
    } else if (type == "probe") {
        handleProbe(message);
    } else if (type == "expand") {
        handleExpand();
    }
    // Any other type ("error" among them) changes nothing.
}

// MARK: Editable focus

void PaneRuntime::handleEditableFocus(const JSON& message)
{
    const JSON& frame = message["frame"];
    if (!frame.isString())
        return;
    bool focused = message["focused"].boolean();
    if (focused)
        m_focusedFrames.insert(frame.string());
    else
        m_focusedFrames.erase(frame.string());
    setEditableFocused(!m_focusedFrames.empty());
    if (focused)
        scheduleFocusReveal(frame.string(), message["mainFrame"].boolean());
}

// MARK: Viewport meta

void PaneRuntime::handleViewportMeta(const JSON& message)
{
    // A new document's bridge learns here whether its pane is linked.
    applyLinking();
    const JSON& content = message["content"];
    m_viewportMeta = content.isString() ? std::optional<std::string>(content.string()) : std::nullopt;
    m_hasViewportMetaReport = true;
    auto host = m_host.lock();
    if (!host)
        return;
    // The host adapts the fresh resolution to the meta and configures this runtime with it.
    std::optional<ResolvedPane> fresh;
    if (auto session = this->session()) {
        auto resolved = Resolver::resolve(host->pane(), session->catalogue(), m_scrollOffset.y);
        if (resolved)
            fresh = std::move(*resolved);
    }
    Pane pane = host->pane();
    ResolvedPane resolved = fresh ? std::move(*fresh) : host->resolved();
    host->configure(pane, resolved);
    updateLayoutWidth(host->resolved());
    applyViewportGeometry(host->resolved());
    host->setNeedsLayout();
    host->layoutNow();
}

// MARK: Scrolling

void PaneRuntime::handleScroll(const JSON& message)
{
    if (m_capturingChromeUnderlay)
        return;
    auto now = std::chrono::steady_clock::now();
    if (now < m_captureScrollUntil)
        return;
    resetUnderlay();
    bool settle = message["settle"].boolean();
    // The user's own wheel gesture is still moving the page: its settle comes later.
    if (settle && m_nativeScrollActive)
        return;
    // The echo of a position another pane just applied; a settle still passes.
    if (!settle && now < m_suppressionUntil)
        return;
    double x = number(message, "x").value_or(0);
    std::optional<double> y = number(message, "y");
    setScrollOffset({ x, y.value_or(0) });

    auto session = this->session();
    if (!session)
        return;
    double progress = number(message, "progress").value_or(0);
    double range = number(message, "range").value_or(0);
    std::optional<double> clientHeight = number(message, "clientHeight");
    double progressX = number(message, "progressX").value_or(0);
    std::optional<double> eventAt = number(message, "eventAt");

    LinkBus& bus = session->linkBus();
    if (!settle && !bus.maySend(m_id, milliseconds()))
        return;

    // The board may change under the calls below: work from copies.
    std::vector<Pane> panes = session->board().panes;
    bool linking = session->board().linking;
    std::optional<Pane> own;
    for (const Pane& pane : panes) {
        if (pane.id == m_id) {
            own = pane;
            break;
        }
    }
    bool linked = linking && own && own->linked;

    std::optional<LinkMessage> linkMessage;
    if (settle && linked) {
        linkMessage = bus.settle(m_id, progressX, progress, milliseconds());
        // This input's settle went out already (or may not): nothing more for this report.
        if (!linkMessage)
            return;
    }

    if (own)
        followScrollWithToolbar(*session, *own, x, y, progress, range, clientHeight);

    if (!linked)
        return;
    if (!settle) {
        // Still moving: the pane keeps leading beyond its input window until it settles.
        bus.scrollActivity(m_id, milliseconds());
        if (bus.queueScroll(m_id, progressX, progress, milliseconds(), false))
            linkMessage = bus.flushFrame(milliseconds());
    }
    if (!linkMessage)
        return;
    for (const Pane& pane : panes) {
        if (pane.id == m_id || !pane.linked)
            continue;
        if (bus.receive(*linkMessage, pane.id, "", milliseconds()))
            session->runtime(pane)->applyScroll(progress, progressX, eventAt, false);
    }
}

void PaneRuntime::followScrollWithToolbar(BoardSessionInterface& session, const Pane& pane, double x, std::optional<double> y,
    double progress, double range, std::optional<double> clientHeight)
{
    auto resolved = Resolver::resolve(pane, session.catalogue(), 0);
    if (!resolved)
        return;
    // The session's runtime of this pane: this one, unless this runtime is an offscreen one of
    // the same pane.
    std::shared_ptr<PaneRuntimeInterface> target = session.runtime(pane);
    double scrolledY = y.value_or(progress * range);
    double height = clientHeight.value_or(resolved->current().h);
    if (auto runtime = std::dynamic_pointer_cast<PaneRuntime>(target))
        runtime->setScrollOffset({ x, scrolledY });
    if (ToolbarMachine* machine = target->toolbarMachine()) {
        if (machine->scroll(x, scrolledY, range + height, height, true, milliseconds()))
            target->beginToolbarTransition(true);
    }
    // Linked panes follow the state this pane's toolbar is heading for.
    if (ToolbarMachine* machine = target->toolbarMachine())
        session.requestToolbar(machine->target(), m_id);
}

// MARK: Probe

void PaneRuntime::handleProbe(const JSON& message)
{
    if (m_capturingChromeUnderlay || m_loading)
        return;
    // A probe of a page that has gone since.
    const char* uri = webkit_web_view_get_uri(m_webView->view());
    const JSON& reported = message["url"];
    bool same = reported.isString() ? (uri && reported.string() == uri) : (!uri || !*uri);
    if (!same)
        return;
    auto host = m_host.lock();
    if (host && PageAdaptation::dependsOnScroll(host->resolved())) {
        if (auto y = number(message, "y"))
            setScrollOffset({ number(message, "x").value_or(m_scrollOffset.x), *y });
    }
    setMetrics(message);
    if (message["edge"].isString()) {
        if (auto color = NativeChromeCapture::color(message["edge"].string()))
            setEdgeColor(*color);
    }
    // The host may have gone with the configuration the offset caused.
    host = m_host.lock();
    const JSON& selection = host ? host->resolved().selection() : JSON::null();
    if (auto top = PageEmulation::pageEdgeColor(message, selection, "topEdge", "fixedTop")) {
        if (auto color = NativeChromeCapture::color(*top))
            setTopEdgeColor(*color);
    }
    if (auto column = PageEmulation::pageEdgeColor(message, selection, "columnEdge", "fixedSide")) {
        if (auto color = NativeChromeCapture::color(*column))
            setColumnEdgeColor(*color);
    }
    const JSON& theme = message["themeColor"];
    setThemeColor(theme.isString() ? NativeChromeCapture::color(theme.string()) : std::nullopt);
    probeAccepted.emit(m_metrics);
    scheduleLiveUnderlay();
}

// MARK: Expand

void PaneRuntime::handleExpand()
{
    if (m_toolbarMachine && m_toolbarMachine->expand("mini-bar", milliseconds()))
        beginToolbarTransition(true);
}

}
