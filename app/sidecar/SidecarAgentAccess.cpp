// Agent access: the switch, the loopback HTTP endpoint's server and agent-access.json.
#include "app/sidecar/Sidecar.h"

#include "app/sidecar/agents/AgentText.h"
#include "app/sidecar/EngineOutput.h"
#include "core/base/URLComponents.h"

#include <charconv>

namespace lumora {

namespace {

// The port of an address on 127.0.0.1 that names one; nothing for any other address.
std::optional<int> loopbackPort(const std::string& text)
{
    auto url = URLComponents::parse(text);
    if (!url || !url->scheme || url->host != std::optional<std::string>("127.0.0.1") || !url->port || url->port->empty())
        return std::nullopt;
    int port = 0;
    const std::string& digits = *url->port;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end != digits.data() + digits.size() || port < 0 || port > 65535)
        return std::nullopt;
    return port;
}

}

void Sidecar::setAgentAccess(bool on)
{
    // True only when the switch goes from off to on, so turning it on again while already on does
    // not offer engine setup or refresh the list a second time.
    bool switchedOn = on && !m_enabled.get();
    m_enabled.set(on);
    // Saved after the new value is set, so the stored setting matches the switch.
    saveSettings();
    // Turning access on only sets the status here; the loopback server is started separately by
    // startHTTPServer, which itself returns early while the switch is off.
    if (on) {
        m_status.set(std::string(accessOnStatus));
        if (switchedOn) {
            // A one-shot flag read and cleared by engineListEnded. If a refresh is already
            // running, refreshEngines drops this call and that earlier refresh consumes the flag.
            m_offerAgentEngineSetupAfterRefresh = true;
            // The sheet appears at once only when the agent engines are not ready and the current
            // list does not already say downloads are impossible.
            if (!agentEnginesReady() && !engineDownloadsUnavailable())
                m_presentEngineSetup.set(true);
            refreshEngines(false);
        }
        return;
    }
    // Turning off withdraws any pending or shown setup offer before the server stops.
    // stopHTTPServer then shows the off status because m_enabled is already false.
    m_offerAgentEngineSetupAfterRefresh = false;
    m_presentEngineSetup.set(false);
    stopHTTPServer();
}

void Sidecar::startHTTPServer()
{
    // Nothing starts while the switch is off, while a server is already held, or after shutdown.
    if (!m_enabled.get() || m_server || m_shutDown)
        return;
    // Marks the failure in m_serverFailed so that a later successful engine listing does not
    // replace the could-not-start status.
    auto fail = [this](const std::string& description) {
        m_serverFailed = true;
        m_status.set(std::string(couldNotStartStatus));
        setErrorTail(description);
        log(description);
    };
    // checkRuntime yields a description of what is missing, and nothing when the runtime is
    // usable.
    if (auto missing = checkRuntime()) {
        fail(*missing);
        return;
    }

    // Every server gets a new serial, and every callback carries the serial of the server it was
    // made for. Lines, exits and timeouts from a replaced server are therefore ignored.
    std::uint64_t serial = ++m_serverSerial;
    CommandSpec spec;
    spec.executable = launcher();
    // Port 0 leaves the choice of port to the engine; the real address is learned only from the
    // line it announces on its output.
    spec.arguments = { "mcp", "--http", "--port", "0" };
    spec.environment = childEnvironment();
    // The error text is read as lines, so that a token split between two writes is still masked.
    spec.finishErrorLines = true;
    CommandHandlers handlers;
    // Callbacks hold the Sidecar weakly so that a running server does not keep it alive; after it
    // is gone they do nothing.
    std::weak_ptr<Sidecar> weak = weak_from_this();
    handlers.outputLine = [weak, serial](const std::string& line) {
        if (auto sidecar = weak.lock())
            sidecar->handleServerLine(line, serial);
    };
    handlers.errorLine = [weak](const std::string& line) {
        if (auto sidecar = weak.lock())
            sidecar->handleServerError(line);
    };
    handlers.completion = [weak, serial](CommandEnd end) {
        if (auto sidecar = weak.lock())
            sidecar->serverExited(serial, end.status);
    };
    auto started = RunningCommand::start(std::move(spec), std::move(handlers));
    if (!started) {
        fail(started.error());
        return;
    }
    m_server = std::move(*started);
    m_serverFailed = false;
    m_status.set(std::string(startingStatus));
    // The wait for the announcement uses the "announce" timeout when configured and 30000
    // milliseconds otherwise.
    double limit = m_options.timeouts.limit("announce").value_or(CommandTimeouts::Limit { 30000 }).milliseconds;
    m_announceTimer.start(limit, [weak, serial] {
        if (auto sidecar = weak.lock())
            sidecar->serverDidNotAnnounce(serial);
    });
}

void Sidecar::handleServerLine(const std::string& line, std::uint64_t serial)
{
    // Lines arriving after the switch is turned off, after the server is dropped, or from an
    // earlier server are discarded.
    if (!m_enabled.get() || !m_server || serial != m_serverSerial)
        return;
    // Output that is not JSON is skipped, as is JSON without a usable "url". The announce timer
    // keeps running until a valid line arrives.
    auto decoded = JSON::decode(line);
    if (!decoded)
        return;
    const std::string& url = (*decoded)["url"].string();
    auto port = loopbackPort(url);
    if (!port)
        return;
    // Cancelling the timer here matters. serverDidNotAnnounce also checks that the endpoint is
    // still empty, so a timer that has already fired does nothing.
    m_announceTimer.cancel();
    m_endpoint.set(url);
    m_status.set(std::string(accessOnStatus));
    m_stderrTail.set({});
    // agent-access.json is written only once the real port is known. The stop, exit and timeout
    // paths remove it again.
    writeJSON(JSON { { "enabled", true }, { "port", *port }, { "token", m_token.get() } }, dataFile(agentAccessFileName));
}

void Sidecar::handleServerError(const std::string& chunk)
{
    setErrorTail(chunk);
    log(agenttext::trimmed(chunk));
}

void Sidecar::serverExited(std::uint64_t serial, int status)
{
    // stopHTTPServer and serverDidNotAnnounce clear m_server before terminating, so the exit of a
    // process they ended returns here without reporting anything.
    if (!m_server || serial != m_serverSerial)
        return;
    m_server.reset();
    m_announceTimer.cancel();
    m_endpoint.set({});
    removeAgentAccessFile();
    // When the switch was turned off, an exit is not a failure; the endpoint and file are still
    // cleared above.
    if (!m_enabled.get())
        return;
    // The captured error text is preferred. Without it the message reads, for example, "QC process
    // exited with status 1."
    std::string message = !m_stderrTail.get().empty() ? m_stderrTail.get() : "QC process exited with status " + JSON(status).encode() + ".";
    m_serverFailed = true;
    m_status.set(std::string(couldNotStartStatus));
    setErrorTail(message);
    log(message);
}

void Sidecar::serverDidNotAnnounce(std::uint64_t serial)
{
    // A non-empty endpoint means the server announced in time, so a late timer does nothing.
    if (!m_server || serial != m_serverSerial || !m_endpoint.get().empty())
        return;
    // A server that never says where it listens holds its port for nothing: it is stopped, and
    // its end reported as if it had ended by itself.
    double limit = m_options.timeouts.limit("announce").value_or(CommandTimeouts::Limit { 30000 }).milliseconds;
    // Taking the process out of m_server before terminating it makes serverExited ignore its exit,
    // so this message is the one that remains.
    std::shared_ptr<RunningCommand> server = std::move(m_server);
    server->terminate();
    removeAgentAccessFile();
    std::string message = "The QC engine did not announce its address within " + EngineOutput::secondsText(limit)
        + (EngineOutput::secondsText(limit) == "1" ? " second." : " seconds.");
    m_serverFailed = true;
    m_status.set(std::string(couldNotStartStatus));
    setErrorTail(message);
    log(message);
}

void Sidecar::stopHTTPServer()
{
    // Moved out before terminate so the resulting exit reaches serverExited with no server held
    // and is not reported as a failure.
    if (std::shared_ptr<RunningCommand> server = std::move(m_server))
        server->terminate();
    m_announceTimer.cancel();
    m_endpoint.set({});
    removeAgentAccessFile();
    // A deliberate stop clears any earlier failure, so the status falls back to plain on or off.
    m_serverFailed = false;
    m_status.set(std::string(m_enabled.get() ? accessOnStatus : accessOffStatus));
}

}
