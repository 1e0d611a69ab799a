/*
 * Records every call a board session makes on a pane's runtime or device host into a shared
 * CallLog, and keeps just enough state for the session to read back. FakeRuntime::log tags each
 * entry with the session number its factory was given, the pane id and, when the owning session is
 * alive and holds the pane, the pane's current board index. FakeDeviceHost logs its own calls
 * through its runtime, so a pane's host calls and runtime calls interleave in one ordered log.
 * configure builds the toolbar machine once and then loads only a changed address; commit updates
 * the address before telling the session.
 */
#include "tools/lumora-session/FakeRuntime.h"

namespace lumora::fake {

JSON RuntimeCall::toJSON() const
{
    // An absent index is written as JSON null, so a call from a pane that left the board, or whose
    // session is gone, still gives a line with every key.
    return JSON { { "session", session }, { "pane", pane.string() }, { "index", index ? JSON(*index) : JSON() },
        { "call", call }, { "args", arguments } };
}

std::vector<std::string> CallLog::of(const UUID& pane) const
{
    std::vector<std::string> names;
    // Filters by pane id and keeps the recorded order; a pane with no calls gives an empty list.
    for (const RuntimeCall& call : m_calls) {
        if (call.pane == pane)
            names.push_back(call.call);
    }
    return names;
}

FakeRuntime::FakeRuntime(const UUID& id, std::weak_ptr<BoardSessionInterface> session, std::shared_ptr<CallLog> log,
    int sessionNumber)
    : m_id(id)
    , m_session(std::move(session))
    , m_log(std::move(log))
    , m_sessionNumber(sessionNumber)
{
}

std::function<std::shared_ptr<PaneRuntimeInterface>(const UUID&, std::weak_ptr<BoardSessionInterface>)>
FakeRuntime::factory(std::shared_ptr<CallLog> log, int sessionNumber)
{
    // The lambda holds its own copy of the shared log pointer, so every runtime this factory makes
    // appends to the same CallLog.
    return [log, sessionNumber](const UUID& id, std::weak_ptr<BoardSessionInterface> session) {
        return std::make_shared<FakeRuntime>(id, std::move(session), log, sessionNumber);
    };
}

void FakeRuntime::log(std::string call, JSON arguments)
{
    std::optional<std::size_t> index;
    // The index is looked up on every call rather than stored, so it follows moves and removals on
    // the board; if the session has expired or the pane is not found, it stays empty.
    if (auto owner = m_session.lock()) {
        const auto& panes = owner->board().panes;
        for (std::size_t i = 0; i < panes.size(); ++i) {
            if (panes[i].id == m_id)
                index = i;
        }
    }
    m_log->record({ m_sessionNumber, m_id, index, std::move(call), std::move(arguments) });
}

void FakeRuntime::configure(const Pane& pane, const ResolvedPane& resolved)
{
    log("configure", JSON::array({ pane.url }));
    m_lastPane = pane;
    // Only the first configure builds the machine from the resolved small and large heights; later
    // configures keep it, so its target survives reconfiguration.
    if (!m_toolbarMachine) {
        ToolbarMachine::Config config(resolved.small().h, resolved.large().h, pane.toolbar, pane.standalone, pane.keyboardOpen);
        m_toolbarMachine.emplace(config);
    }
    // Comparing with the current address keeps a reconfigure of an unchanged pane from logging a
    // second load.
    if (pane.url != m_currentURL)
        load(pane.url);
}

void FakeRuntime::load(const std::string& address)
{
    log("load", JSON::array({ address }));
    m_currentURL = address;
}

void FakeRuntime::reload()
{
    log("reload");
}

void FakeRuntime::goBack()
{
    log("goBack");
}

void FakeRuntime::goForward()
{
    log("goForward");
}

void FakeRuntime::stop()
{
    log("stop");
    m_stopped = true;
}

void FakeRuntime::applyLinking()
{
    log("applyLinking");
}

void FakeRuntime::applyScroll(double progressY, double progressX, std::optional<double> leaderEventAt, bool preserveProgress)
{
    log("applyScroll", JSON::array({ progressY, progressX, leaderEventAt ? JSON(*leaderEventAt) : JSON(), preserveProgress }));
}

void FakeRuntime::beginToolbarTransition(bool recordState)
{
    std::string target = m_toolbarMachine ? std::string(ToolbarMachine::rawValue(m_toolbarMachine->target())) : std::string();
    log("beginToolbarTransition", JSON::array({ recordState, target }));
}

void FakeRuntime::setNotInSync(bool notInSync)
{
    // Setting the flag it already has logs nothing, so the log shows only changes.
    if (notInSync == m_notInSync)
        return;
    m_notInSync = notInSync;
    log("setNotInSync", JSON::array({ notInSync }));
}

void FakeRuntime::setViewSize(double width, double height)
{
    log("setViewSize", JSON::array({ width, height }));
}

// commit itself is not logged; only what the session calls in response appears, and the address is
// already current when the session hears of it.
void FakeRuntime::commit(const std::string& url)
{
    m_currentURL = url;
    if (auto owner = m_session.lock())
        owner->didCommitNavigation(m_id, url);
}

FakeDeviceHost::FakeDeviceHost(std::shared_ptr<FakeRuntime> runtime, const Pane& pane, const ResolvedPane& resolved, bool inWindow)
    : m_runtime(std::move(runtime))
    , m_pane(pane)
    , m_resolved(resolved)
    , m_inWindow(inWindow)
{
    // The constructor configures the runtime directly, without a host.configure entry, so making a
    // host logs only the runtime's configure.
    m_runtime->configure(pane, resolved);
}

void FakeDeviceHost::configure(const Pane& pane, const ResolvedPane& resolved)
{
    m_runtime->log("host.configure", JSON::array({ pane.url }));
    m_pane = pane;
    m_resolved = resolved;
    m_runtime->configure(pane, resolved);
}

void FakeDeviceHost::layoutNow()
{
    m_runtime->log("host.layoutNow");
}

}
