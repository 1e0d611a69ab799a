/*
 * Turns one JSON operation into one call on a BoardSession and one JSON report line. run checks
 * the session number, resolves panes and boards named by index or id against the session's current
 * board or the library, and dispatches on "op". Afterwards report drains the shared call log and
 * the collected save results, so each line shows what happened since the previous report. A
 * malformed operation throws BadOperation inside run and comes out as a short error line with no
 * state. All sessions share one library, one manual clock and one call log, and the harness owns
 * the device hosts, keyed by session and pane.
 */
#include "tools/lumora-session/Harness.h"

#include "core/resolver/Resolver.h"

#include <cmath>
#include <stdexcept>

namespace lumora::fake {

namespace {

// A malformed operation; reported on its line, the run goes on.
struct BadOperation : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Optional values become JSON null rather than a missing key, so every report line has the same
// shape.
JSON optionalText(const std::optional<std::string>& text)
{
    return text ? JSON(*text) : JSON();
}

JSON optionalID(const std::optional<UUID>& id)
{
    return id ? JSON(id->string()) : JSON();
}

// Linear search in board order; gives the first match, or nullopt when the id is not on the board.
std::optional<std::size_t> indexOf(const Board& board, const UUID& id)
{
    for (std::size_t i = 0; i < board.panes.size(); ++i) {
        if (board.panes[i].id == id)
            return i;
    }
    return std::nullopt;
}

JSON indexJSON(const Board& board, const UUID& id)
{
    auto index = indexOf(board, id);
    return index ? JSON(*index) : JSON();
}

// A pane id from an index on the board or an id (which need not be on the board).
UUID paneID(const Board& board, const JSON& reference, std::string_view key = "pane")
{
    if (reference.isNumber()) {
        double index = reference.number();
        // An index must be a whole, finite number in [0, pane count): with three panes, 2 selects
        // the third pane, while 3, -1, 2.5 or NaN are refused, and the message shows the value as
        // given.
        if (!std::isfinite(index) || index < 0 || index >= static_cast<double>(board.panes.size()) || index != std::floor(index))
            throw BadOperation("no pane at index " + reference.encode());
        return board.panes[static_cast<std::size_t>(index)].id;
    }
    // Anything that is not a number is read as a string and parsed as a UUID, and a parsed id is
    // returned even when no pane has it, so operations such as sync or noteInput can name a pane
    // that is not on the board.
    if (auto id = UUID::parse(reference.string()))
        return *id;
    // key names the field in the message, so a bad "before" or "selectedID" reports that field
    // rather than "pane".
    throw BadOperation("\"" + std::string(key) + "\" is neither a pane index nor an id");
}

// The pane itself, which must be on the board.
Pane paneOn(const Board& board, const JSON& reference)
{
    // Unlike paneID, an id that parses but is not on the board is an error here, so callers get a
    // copy of a pane that is actually there.
    UUID id = paneID(board, reference);
    for (const Pane& pane : board.panes) {
        if (pane.id == id)
            return pane;
    }
    throw BadOperation("pane " + id.string() + " is not on the board");
}

UUID boardID(const Library& library, const JSON& reference)
{
    if (reference.isNumber()) {
        double index = reference.number();
        // The same rule as for panes, against the order of library.boards().
        if (!std::isfinite(index) || index < 0 || index >= static_cast<double>(library.boards().size()) || index != std::floor(index))
            throw BadOperation("no board at index " + reference.encode());
        return library.boards()[static_cast<std::size_t>(index)].id;
    }
    if (auto id = UUID::parse(reference.string()))
        return *id;
    throw BadOperation("\"board\" is neither a board index nor an id");
}

const std::string& text(const JSON& operation, std::string_view key)
{
    // A missing key fails too, since it is not a string; optionalString checks for existence first
    // so that absence is let through.
    if (!operation[key].isString())
        throw BadOperation("\"" + std::string(key) + "\" must be a string");
    return operation[key].string();
}

std::optional<std::string> optionalString(const JSON& operation, std::string_view key)
{
    if (!operation[key].exists())
        return std::nullopt;
    return text(operation, key);
}

// Patches a pane by a round trip through its encoding: the operation's fields are merged over the
// encoded JSON and decoded again, so the decoder's checks apply and a bad field becomes a
// BadOperation. The id is put back afterwards, so fields can never change which pane this is.
Pane patched(const Pane& pane, const JSON& fields)
{
    auto encoded = pane.encode();
    if (!encoded)
        throw BadOperation(encoded.error().describe());
    auto decoded = Pane::decode(encoded->merged(fields));
    if (!decoded)
        throw BadOperation("fields: " + decoded.error().describe());
    decoded->id = pane.id;
    return *decoded;
}

// The same round trip for a board; its id is kept in the same way.
Board patched(const Board& board, const JSON& fields)
{
    auto encoded = board.encode();
    if (!encoded)
        throw BadOperation(encoded.error().describe());
    auto decoded = Board::decode(encoded->merged(fields));
    if (!decoded)
        throw BadOperation("fields: " + decoded.error().describe());
    decoded->id = board.id;
    return *decoded;
}

// A board that fails to encode is reported as null instead of failing the whole report.
JSON encodedBoard(const Board& board)
{
    auto encoded = board.encode();
    return encoded ? *encoded : JSON();
}

}

// Every session shares the one library, clock and call log; session i gets a factory tagged with
// i, so log entries say whose runtime received each call.
Harness::Harness(std::shared_ptr<Library> library, int sessions)
    : m_library(std::move(library))
    , m_clock(std::make_shared<ManualClock>())
    , m_log(std::make_shared<CallLog>())
{
    // Save results pile up in m_saves until the next report drains them; the lambda captures this,
    // which is why the destructor disconnects it.
    m_savedConnection = m_library->saved().connect([this](bool ok) { m_saves.push_back(ok); });
    for (int i = 0; i < sessions; ++i)
        m_sessions.push_back(BoardSession::create(m_library, FakeRuntime::factory(m_log, i), m_clock, m_clock));
}

Harness::~Harness()
{
    // The library is shared and can outlive the harness, so disconnecting first keeps a later save
    // from writing into a destroyed m_saves.
    m_savedConnection.disconnect();
}

// Indexes are recomputed against the session's current board, so a runtime or link-bus member
// whose pane has left the board shows index null.
JSON Harness::sessionFields(BoardSession& session) const
{
    const Board& board = session.board();
    JSON::Array runtimes;
    for (const auto& [id, runtime] : session.runtimes()) {
        auto host = runtime->deviceHost();
        ToolbarMachine* machine = runtime->toolbarMachine();
        runtimes.push_back(JSON { { "pane", id.string() }, { "index", indexJSON(board, id) }, { "url", runtime->currentURL() },
            { "notInSync", runtime->notInSync() },
            { "toolbar", machine ? JSON(ToolbarMachine::rawValue(machine->target())) : JSON() },
            { "host", host ? JSON { { "inWindow", host->inWindow() } } : JSON() } });
    }
    JSON::Array visible;
    for (const UUID& id : session.visiblePaneIDs())
        visible.push_back(id.string());
    JSON::Array members;
    for (const auto& [id, member] : session.linkBus().members()) {
        members.push_back(JSON { { "pane", id.string() }, { "index", indexJSON(board, id) }, { "url", member.url },
            { "notInSync", member.notInSync }, { "syncError", optionalText(member.syncError) } });
    }
    const LinkBus& bus = session.linkBus();
    JSON::Array notes;
    for (const std::string& note : session.captureNotes())
        notes.push_back(note);
    // "active" is true only when the library's active session is this very session object.
    return JSON {
        { "boardID", session.boardID().string() },
        { "selectedID", optionalID(session.selectedID()) },
        { "selected", session.selectedID() ? indexJSON(board, *session.selectedID()) : JSON() },
        { "address", session.address() },
        { "showInspector", session.showInspector() },
        { "zoom", session.zoom() },
        { "notice", optionalText(session.notice()) },
        { "captureURL", session.captureURL() ? JSON(session.captureURL()->string()) : JSON() },
        { "captureNotes", JSON(std::move(notes)) },
        { "captureConfirmation", session.captureConfirmationArmed() },
        { "navigationDeadline", session.navigationDeadlineArmed() },
        { "dragID", optionalID(session.dragID()) },
        { "visiblePaneIDs", JSON(std::move(visible)) },
        { "runtimes", JSON(std::move(runtimes)) },
        { "linkBus", JSON { { "leader", optionalID(bus.leader()) }, { "canonicalURL", bus.canonicalURL() },
                          { "progress", JSON::array({ bus.progressX(), bus.progressY() }) }, { "members", JSON(std::move(members)) } } },
        { "active", m_library->activeSession().get() == &session },
    };
}

JSON Harness::report(std::string_view op, int number, std::optional<JSON> result)
{
    // session() uses at(), so an out-of-range number throws std::out_of_range here rather than
    // BadOperation; run checks the number before it gets this far.
    BoardSession& session = this->session(number);
    JSON::Array calls;
    // take empties the shared log, so every session's calls since the last report land on this
    // line, each tagged with its session: a report for session 1 can list calls made by session
    // 0's runtimes.
    for (const RuntimeCall& call : m_log->take())
        calls.push_back(call.toJSON());
    JSON::Array saves;
    // The save results are drained the same way, so each save appears on exactly one line.
    for (bool ok : std::exchange(m_saves, {}))
        saves.push_back(ok);
    JSON::Array boards;
    for (const Board& board : m_library->boards())
        boards.push_back(JSON { { "id", board.id.string() }, { "name", board.name } });
    JSON line {
        { "op", op },
        { "session", number },
        { "calls", JSON(std::move(calls)) },
        { "saved", JSON(std::move(saves)) },
        { "store", m_library->store().directory().string() },
        { "library", JSON { { "error", optionalText(m_library->error()) }, { "boardNotice", optionalText(m_library->boardNotice()) },
                         { "boards", JSON(std::move(boards)) } } },
        { "state", sessionFields(session) },
        { "board", encodedBoard(session.board()) },
    };
    // The result key is added only for operations that produce one, such as postureOrientations,
    // normalizedAddress, replayLinkedProgress or advance.
    if (result)
        line = line.with("result", *result);
    return line;
}

JSON Harness::run(const JSON& operation)
{
    // op and number are set before the try so the error line can name them; number stays 0 if the
    // session field is refused.
    std::string op = operation["op"].string();
    int number = 0;
    try {
        if (!operation.isObject() || !operation["op"].isString())
            throw BadOperation("an operation is an object with a string \"op\"");
        // An absent session means session 0; a given one must be a whole number below the session
        // count, so with two sessions only 0 and 1 pass.
        if (operation["session"].exists()) {
            double value = operation["session"].number();
            if (!operation["session"].isNumber() || value < 0 || value >= static_cast<double>(m_sessions.size()) || value != std::floor(value))
                throw BadOperation("no session " + operation["session"].encode());
            number = static_cast<int>(value);
        }
        // Pane and board references below are resolved against this board as it stands before the
        // operation changes anything.
        BoardSession& session = *m_sessions[static_cast<std::size_t>(number)];
        const Board& board = session.board();
        const JSON& pane = operation["pane"];
        std::optional<JSON> result;

        if (op == "open") {
            session.open(boardID(*m_library, operation["board"]));
        } else if (op == "runtime") {
            session.runtime(paneOn(board, pane));
        } else if (op == "prewarmRuntimes") {
            session.prewarmRuntimes();
        } else if (op == "setPaneVisible") {
            UUID id = paneID(board, pane);
            // With stale, a fresh runtime with no session is passed as the card instead of the
            // session's own runtime for the pane; otherwise whatever existingRuntime returns is
            // passed.
            std::shared_ptr<PaneRuntimeInterface> card = operation["stale"].boolean()
                ? std::make_shared<FakeRuntime>(id, std::weak_ptr<BoardSessionInterface>(), m_log, number)
                : session.existingRuntime(id);
            session.setPaneVisible(id, card, operation["visible"].boolean());
        } else if (op == "updateBoard") {
            // Field patches and drops are applied to a copy, and every dropPanes reference
            // resolves against the unmodified board, so indexes mean positions before any drop:
            // dropping [0, 1] from three panes removes the first two.
            Board changed = operation["fields"].exists() ? patched(board, operation["fields"]) : board;
            for (const JSON& dropped : operation["dropPanes"].array()) {
                UUID id = paneID(board, dropped);
                std::erase_if(changed.panes, [&](const Pane& p) { return p.id == id; });
            }
            // A single updateBoard replaces the whole board with the prepared copy.
            session.updateBoard([&](Board& target) { target = changed; });
        } else if (op == "updatePane") {
            // Without a pane, nullopt is passed on to updatePane; the fields are patched over the
            // target pane's value inside the session's update.
            std::optional<UUID> id;
            if (pane.exists())
                id = paneID(board, pane);
            JSON fields = operation["fields"];
            session.updatePane(id, [&](Pane& target) { target = patched(target, fields); });
        } else if (op == "postureOrientations") {
            JSON::Array list;
            for (auto& orientation : postureOrientations(session.catalogue().device(text(operation, "device")), text(operation, "posture")))
                list.push_back(orientation);
            result = JSON(std::move(list));
        } else if (op == "goToAddress") {
            session.goToAddress();
        } else if (op == "normalizedAddress") {
            result = JSON(normalizedAddress(text(operation, "text")));
        } else if (op == "storeAddress") {
            session.storeAddress(text(operation, "address"));
        } else if (op == "noteNavigationIntent") {
            session.noteNavigationIntent(paneID(board, pane));
        } else if (op == "noteInput") {
            session.noteInput(paneID(board, pane));
        } else if (op == "scheduleNavigationDeadline") {
            session.scheduleNavigationDeadline();
        } else if (op == "publishSyncState") {
            session.publishSyncState();
        } else if (op == "sync") {
            session.sync(paneID(board, pane));
        } else if (op == "requestToolbar") {
            auto state = ToolbarMachine::stateFromRawValue(text(operation, "state"));
            if (!state)
                throw BadOperation("\"state\" is \"expanded\", \"collapsed\" or \"none\"");
            session.requestToolbar(*state, paneID(board, pane));
        } else if (op == "replayLinkedProgress") {
            result = JSON(session.replayLinkedProgress(paneID(board, pane)));
        } else if (op == "didCommitNavigation") {
            session.didCommitNavigation(paneID(board, pane), text(operation, "url"));
        } else if (op == "reloadLinked") {
            session.reloadLinked();
        } else if (op == "goBack") {
            session.goBack();
        } else if (op == "goForward") {
            session.goForward();
        } else if (op == "renameBoard") {
            session.renameBoard(text(operation, "name"));
        } else if (op == "toggleLinking") {
            session.toggleLinking();
        } else if (op == "addPane") {
            session.addPane(optionalString(operation, "deviceID"), optionalString(operation, "browserID"));
        } else if (op == "newBoard") {
            session.newBoard();
        } else if (op == "duplicateBoard") {
            session.duplicateBoard();
        } else if (op == "duplicatePane") {
            session.duplicatePane();
        } else if (op == "toggleDualTheme") {
            session.toggleDualTheme();
        } else if (op == "removePane") {
            session.removePane();
        } else if (op == "movePane") {
            UUID id = paneID(board, pane);
            if (operation["before"].exists()) {
                // The field name is passed so that a bad reference reports "before" rather than
                // "pane".
                UUID before = paneID(board, operation["before"], "before");
                session.updateBoard([&](Board& target) { BoardSession::movePane(target, id, before); });
            } else {
                double by = operation["by"].number();
                // by must be whole and at most a million either way, so the cast to int cannot
                // overflow; 1.5 or 1e7 is refused.
                if (!operation["by"].isNumber() || std::fabs(by) > 1e6 || by != std::floor(by))
                    throw BadOperation("\"by\" must be a whole number");
                session.updateBoard([&](Board& target) { BoardSession::movePane(target, id, static_cast<int>(by)); });
            }
        } else if (op == "rotate") {
            session.rotate();
        } else if (op == "nextFoldPosture") {
            session.nextFoldPosture();
        } else if (op == "openLatestQCBoard") {
            session.openLatestQCBoard(text(operation, "capturePath"), text(operation, "engine"), text(operation, "fidelity"));
        } else if (op == "confirmCapture") {
            std::vector<std::string> notes;
            for (const JSON& note : operation["notes"].array())
                notes.push_back(note.string());
            session.confirmCapture(text(operation, "file"), std::move(notes));
        } else if (op == "set") {
            // Each key is applied only when present, in this order: address, zoom, showInspector,
            // selectedID.
            if (operation["address"].exists())
                session.setAddress(text(operation, "address"));
            if (operation["zoom"].exists())
                session.setZoom(operation["zoom"].number());
            if (operation["showInspector"].exists())
                session.setShowInspector(operation["showInspector"].boolean());
            // A null selectedID clears the selection; any other value must name a pane.
            if (operation["selectedID"].exists())
                session.setSelectedID(operation["selectedID"].isNull() ? std::nullopt : std::optional<UUID>(paneID(board, operation["selectedID"], "selectedID")));
        } else if (op == "commit") {
            UUID id = paneID(board, pane);
            // commit exists only on FakeRuntime, so the runtime is downcast, and a pane with no
            // existing runtime is an error; no runtime is made for it here.
            auto live = std::dynamic_pointer_cast<FakeRuntime>(session.existingRuntime(id));
            if (!live)
                throw BadOperation("pane " + id.string() + " has no runtime");
            live->commit(text(operation, "url"));
        } else if (op == "advance") {
            double ms = operation["ms"].number();
            // The negated test also refuses NaN, which fails every comparison.
            if (!operation["ms"].isNumber() || !(ms >= 0))
                throw BadOperation("\"ms\" must be a number of milliseconds, at least 0");
            result = JSON(m_clock->advance(ms));
        } else if (op == "host") {
            Pane shown = paneOn(board, pane);
            // Keying by session and pane gives the same pane in two sessions separate hosts.
            auto key = std::make_pair(number, shown.id);
            auto live = std::dynamic_pointer_cast<FakeRuntime>(session.runtime(shown));
            // present: false drops the harness's host and clears the runtime's link to it; since
            // the runtime keeps only a weak pointer, the map entry is what keeps a host alive
            // here.
            if (operation["present"].exists() && !operation["present"].boolean()) {
                m_hosts.erase(key);
                live->setHost({});
            } else {
                auto found = m_hosts.find(key);
                if (found == m_hosts.end()) {
                    // A new host resolves the pane with Resolver::resolve and starts in a window;
                    // its constructor configures the runtime, so the first host operation logs a
                    // configure.
                    auto resolved = Resolver::resolve(shown, session.catalogue(), 0);
                    if (!resolved)
                        throw BadOperation("pane " + shown.id.string() + " does not resolve: " + resolved.error().code);
                    auto host = std::make_shared<FakeDeviceHost>(live, shown, *resolved, true);
                    live->setHost(host);
                    found = m_hosts.emplace(key, host).first;
                }
                // inWindow applies to a new or a reused host; without it, a reused host keeps its
                // flag.
                if (operation["inWindow"].exists())
                    found->second->setInWindow(operation["inWindow"].boolean());
            }
        } else {
            throw BadOperation("unknown operation \"" + op + "\"");
        }
        return report(op, number, result);
    } catch (const BadOperation& error) {
        // Error lines carry only op, session and the message; nothing is drained, so calls logged
        // before the failure appear in the next report.
        return JSON { { "op", op }, { "session", number }, { "error", error.what() } };
    }
}

}
