// PaneRuntime: the messages the page scripts post to the handler "lumora".
//
// The relay in the application's script world posts each message with `mainFrame`, which the
// page cannot forge; every other member is the page's word and is read with a type check and a
// default.
#include "app/panes/PaneRuntime.h"

#include "app/panes/WeakHandler.h"
#include "core/Resolver.h"
#include "web/ScriptValue.h"

namespace lumora {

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
    } else if (type == "probe") {
        handleProbe(message);
    } else if (type == "expand") {
        if (m_toolbarMachine && m_toolbarMachine->expand("mini-bar", ToolbarMachine::nowMilliseconds()))
            beginToolbarTransition(true);
    }
}

void PaneRuntime::handleViewportMeta(const JSON& message)
{
    applyLinking();
    const JSON& content = message["content"];
    m_viewportMeta = content.isString() ? std::optional<std::string>(content.string()) : std::nullopt;
    m_hasViewportMetaReport = true;
    auto host = m_host.lock();
    if (!host)
        return;
    std::optional<ResolvedPane> fresh;
    if (auto session = this->session()) {
        auto resolved = Resolver::resolve(host->pane(), session->catalogue(), m_scrollOffset.y);
        if (resolved)
            fresh = std::move(*resolved);
    }
    host->configure(host->pane(), fresh ? *fresh : host->resolved());
    updateLayoutWidth(host->resolved());
    applyViewportGeometry(host->resolved());
    host->setNeedsLayout();
    host->layoutNow();
}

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
    if (host && host->resolved().behaviour()["safeAreaByScrollState"].exists() && message["y"].isNumber()) {
        double x = message["x"].isNumber() ? message["x"].number() : m_scrollOffset.x;
        m_scrollOffset = { x, message["y"].number() };
        ++m_scrollOffsetRevision;
    }
    setMetrics(message);
    if (message["edge"].isString()) {
        if (auto color = NativeChromeCapture::color(message["edge"].string()))
            setEdgeColor(*color);
    }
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
}

}
