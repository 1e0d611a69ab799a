#pragma once

// Stand-ins for a pane's runtime and its device host, for the lumora-session tool and the
// workspace tests: no web view and no window, only the state a board session reads (current
// address, out-of-sync flag, toolbar machine, device host) and a log of every call it receives.
//
// FakeRuntime follows the rules of the real runtime that a session relies on: `load` makes the
// address current at once; `configure` makes a toolbar machine on its first call and loads the
// pane's address when it differs from the current one; a commit (`commit`) makes the address
// current and reports it to the session. FakeDeviceHost configures its runtime whenever it is
// configured, as the real host does.

#include "app/panes/BoardSessionInterface.h"
#include "app/panes/DeviceHostInterface.h"
#include "app/panes/PaneRuntimeInterface.h"
#include "core/base/JSON.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::fake {

// One call a runtime or host received: the session that owns the runtime (the number given to
// its factory), the pane, the pane's index on that session's board when it is on it, the call's
// name and its arguments.
struct RuntimeCall {
    int session = 0;
    UUID pane;
    std::optional<std::size_t> index;
    std::string call;
    JSON arguments;

    JSON toJSON() const;
};

class CallLog {
public:
    void record(RuntimeCall call) { m_calls.push_back(std::move(call)); }
    const std::vector<RuntimeCall>& calls() const { return m_calls; }
    // The calls recorded since the last take, and an empty log.
    std::vector<RuntimeCall> take() { return std::exchange(m_calls, {}); }
    // Names of the calls of one pane, in order (for tests).
    std::vector<std::string> of(const UUID& pane) const;

private:
    std::vector<RuntimeCall> m_calls;
};

class FakeRuntime final : public PaneRuntimeInterface, public std::enable_shared_from_this<FakeRuntime> {
public:
    FakeRuntime(const UUID& id, std::weak_ptr<BoardSessionInterface> session, std::shared_ptr<CallLog> log, int sessionNumber);

    // A factory for BoardSession that makes fake runtimes logging to `log` under `sessionNumber`.
    static std::function<std::shared_ptr<PaneRuntimeInterface>(const UUID&, std::weak_ptr<BoardSessionInterface>)>
    factory(std::shared_ptr<CallLog> log, int sessionNumber);

    const UUID& id() const override { return m_id; }
    void configure(const Pane& pane, const ResolvedPane& resolved) override;
    void load(const std::string& address) override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    void stop() override;
    void applyLinking() override;
    void applyScroll(double progressY, double progressX, std::optional<double> leaderEventAt, bool preserveProgress) override;
    void beginToolbarTransition(bool recordState) override;
    const std::string& currentURL() const override { return m_currentURL; }
    bool notInSync() const override { return m_notInSync; }
    void setNotInSync(bool notInSync) override;
    ToolbarMachine* toolbarMachine() override { return m_toolbarMachine ? &*m_toolbarMachine : nullptr; }
    bool keyboardOpen() const override { return m_lastPane && m_lastPane->keyboardOpen; }
    std::shared_ptr<DeviceHostInterface> deviceHost() const override { return m_host.lock(); }
    void setViewSize(double width, double height) override;

    // What the page would report: a main-frame navigation to `url` committed.
    void commit(const std::string& url);
    void setHost(std::weak_ptr<DeviceHostInterface> host) { m_host = std::move(host); }
    bool stopped() const { return m_stopped; }
    int sessionNumber() const { return m_sessionNumber; }
    std::shared_ptr<BoardSessionInterface> session() const { return m_session.lock(); }
    // Adds a call to the log under this runtime's pane (the host records its own calls here).
    void log(std::string call, JSON arguments = JSON(JSON::Array {}));

private:

    UUID m_id;
    std::weak_ptr<BoardSessionInterface> m_session;
    std::shared_ptr<CallLog> m_log;
    int m_sessionNumber;
    std::string m_currentURL;
    bool m_notInSync = false;
    bool m_stopped = false;
    std::optional<Pane> m_lastPane;
    std::optional<ToolbarMachine> m_toolbarMachine;
    std::weak_ptr<DeviceHostInterface> m_host;
};

class FakeDeviceHost final : public DeviceHostInterface {
public:
    // A host made for a card, configured at once with the pane and its resolved geometry.
    FakeDeviceHost(std::shared_ptr<FakeRuntime> runtime, const Pane& pane, const ResolvedPane& resolved, bool inWindow);

    void configure(const Pane& pane, const ResolvedPane& resolved) override;
    const Pane& pane() const override { return m_pane; }
    const ResolvedPane& resolved() const override { return m_resolved; }
    void setNeedsLayout() override { }
    void layoutNow() override;
    void clearUnderlay() override { }
    bool inWindow() const override { return m_inWindow; }
    void setInWindow(bool inWindow) { m_inWindow = inWindow; }

private:
    std::shared_ptr<FakeRuntime> m_runtime;
    Pane m_pane;
    ResolvedPane m_resolved;
    bool m_inWindow;
};

}
