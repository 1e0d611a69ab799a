#pragma once

// The timed steps of a lumora-sidecar run: a JSON array of {"after": ms, "do": name, "args": {…}}.
// Each step starts `after` milliseconds after the previous one finished; most finish at once,
// `waitFor` when its condition holds or its time is up. The names are the Sidecar's public
// operations, plus:
//   set      {field, value}                       assigns a published field
//   waitFor  {field, equals | notEquals | contains, timeoutMs} waits until the field equals the
//            value, differs from it, or (for a text) contains it or (for a list) holds an element
//            that equals or contains it; default time 10000 ms
//   waitForText {label, text, timeoutMs}          waits until the engine command of that label
//            printed that line or progress text
//   serverProcess                                 the agent-access server's process id
//   signalServer {signal}                         sends the signal to the server's process alone
//   agentEngines                                  {listed, missing, ready, downloadSummary}
//   prepareRunQC                                  prepares Run QC for the board window in front;
//            {board: the prepared board as stored, boards: [{id, name, panes}]}
//   showLatestCapture                             then the boards: [{name, capturePaths}]
//   qcTexts {key}                                 {busy, caption, resolvedEngine, runningOnOtherBoard}
//   openBoard {index}                             the board window (with --boards) shows the library's
//            board at that index; {ok}
// Each step prints a "call" line; engine commands print their lines, status texts and end.

#include "app/sidecar/Sidecar.h"
#include "core/base/Expected.h"
#include "core/base/JSON.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumora::sidecartool {

class SidecarSteps {
public:
    explicit SidecarSteps(std::shared_ptr<Sidecar> sidecar);

    // The steps of `document`, each naming a known operation; why not otherwise.
    Expected<void, std::string> load(const JSON& document);
    // Runs the steps in order, then `finished`.
    void run(std::function<void()> finished);
    // A wait ran out of time.
    bool waitFailed() const { return m_waitFailed; }
    // What `openBoard` does: shows the library's board at that index; false when there is none.
    void setBoardOpener(std::function<bool(std::size_t index)> open) { m_openBoard = std::move(open); }

private:
    using Done = std::function<void()>;
    using Operation = std::function<void(const JSON& args, std::size_t step, Done done)>;

    void add(std::string name, Operation operation) { m_operations[std::move(name)] = std::move(operation); }
    void addSimple(std::string name, std::function<JSON(const JSON& args)> operation);
    void runFrom(std::size_t index);
    void waitFor(const JSON& args, std::size_t step, Done done);
    void waitForText(const JSON& args, std::size_t step, Done done);
    void heard(const std::string& label, const std::string& text);
    const Sidecar::Field* field(const std::string& name) const;

    std::shared_ptr<Sidecar> m_sidecar;
    std::function<bool(std::size_t)> m_openBoard;
    std::map<std::string, Operation, std::less<>> m_operations;
    std::vector<JSON> m_steps;
    std::function<void()> m_finished;
    bool m_waitFailed = false;
    // The lines and progress texts each labelled command printed, and the text a step waits for.
    std::map<std::string, std::vector<std::string>, std::less<>> m_heard;
    std::function<void()> m_textWaiter;
    MainContextTimer m_timer;
};

// Milliseconds of the monotonic clock since the run began.
double elapsedMilliseconds();

}
