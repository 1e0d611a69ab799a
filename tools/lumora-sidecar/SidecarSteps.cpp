/*
 * Maps step names to operations that call the Sidecar and print a "call" line, then runs the
 * loaded steps one after another on the GLib main loop. Each operation gets its args, its step
 * index and a done callback. runFrom schedules the next step only once done runs, so waits hold
 * the sequence while plain calls release it at once. Engine commands record their lines and status
 * texts in m_heard, where waitForText looks for them. Any wait that runs out of time sets the
 * lasting failure flag.
 */
#include "tools/lumora-sidecar/SidecarSteps.h"

#include "tools/lumora-sidecar/Output.h"

#include <glib.h>
#include <signal.h>

#include <algorithm>
#include <cmath>

namespace lumora::sidecartool {

namespace {

// Reads each element with string(), keeping their order, to form an engine command's arguments.
std::vector<std::string> strings(const JSON& list)
{
    std::vector<std::string> words;
    for (const JSON& word : list.array())
        words.push_back(word.string());
    return words;
}

// equals wins over notEquals, which wins over contains, so only the first key present counts. A
// text holds when it includes the wanted text. A list holds when any element equals the wanted
// value or is a text including it: ["alpha","beta"] with contains "et" holds through "beta". Any
// other kind of value never holds for contains.
bool holds(const JSON& value, const JSON& args)
{
    if (const JSON* equals = args.object().find("equals"))
        return value == *equals;
    if (const JSON* differs = args.object().find("notEquals"))
        return value != *differs;
    const JSON& wanted = args["contains"];
    auto containsIn = [&](const JSON& text) {
        return text.isString() && wanted.isString() && text.string().find(wanted.string()) != std::string::npos;
    };
    if (value.isArray()) {
        for (const JSON& element : value.array()) {
            if (element == wanted || containsIn(element))
                return true;
        }
        return false;
    }
    return containsIn(value);
}

}

double elapsedMilliseconds()
{
    // The function-local static fixes the origin at the first call. g_get_monotonic_time counts
    // microseconds, so 2500 elapsed gives 2.5.
    static const gint64 start = g_get_monotonic_time();
    return double(g_get_monotonic_time() - start) / 1000;
}

SidecarSteps::SidecarSteps(std::shared_ptr<Sidecar> sidecar)
    : m_sidecar(std::move(sidecar))
{
    // The step finishes as soon as the command has been handed over, without waiting for it to
    // complete. Its lines, status texts and end arrive later as events, and their label lets a
    // later waitForText name them.
    add("runEngineCommand", [this](const JSON& args, std::size_t step, Done done) {
        // Without a text label the step index names the command, so step 3 gives "3".
        std::string label = args["label"].isString() ? args["label"].string() : std::to_string(step);
        ProcessEnvironment extra;
        for (const auto& [name, value] : args["environment"].object())
            extra.insert_or_assign(name, value.string());
        // Kept so that completion reports the command's own duration rather than the time since
        // the run began.
        double started = elapsedMilliseconds();
        m_sidecar->runEngineCommand(strings(args["arguments"]), extra, args["reportFailure"].boolean(),
            [this, label](const std::string& line) {
                print("line", JSON { { "label", label }, { "text", line } });
                heard(label, line);
            },
            [this, label](const std::string& text) {
                print("statusText", JSON { { "label", label }, { "text", text } });
                heard(label, text);
            },
            [label, started](const std::string& output, const std::string& errorText, int status) {
                print("completion", JSON { { "label", label }, { "output", output }, { "outputBytes", output.size() },
                    { "error", errorText }, { "status", status }, { "ms", elapsedMilliseconds() - started } });
            });
        print("call", JSON { { "do", "runEngineCommand" }, { "step", step }, { "label", label } });
        done();
    });
    add("waitFor", [this](const JSON& args, std::size_t step, Done done) { waitFor(args, step, std::move(done)); });
    add("waitForText", [this](const JSON& args, std::size_t step, Done done) { waitForText(args, step, std::move(done)); });
    add("set", [this](const JSON& args, std::size_t step, Done done) {
        // load already rejects unknown names, but a null target or a value that assign turns down
        // still gives ok false instead of a crash.
        const Sidecar::Field* target = field(args["field"].string());
        bool ok = target && target->assign(args["value"]);
        print("call", JSON { { "do", "set" }, { "step", step }, { "field", args["field"] }, { "ok", ok } });
        done();
    });
    addSimple("refreshEngines", [this](const JSON& args) {
        m_sidecar->refreshEngines(args["report"].boolean());
        return JSON();
    });
    addSimple("log", [this](const JSON& args) {
        m_sidecar->log(args["message"].string());
        return JSON();
    });
    addSimple("loadSettings", [this](const JSON&) {
        m_sidecar->loadSettings();
        return JSON();
    });
    addSimple("saveSettings", [this](const JSON&) {
        m_sidecar->saveSettings();
        return JSON();
    });
    addSimple("writeProviders", [this](const JSON&) {
        m_sidecar->writeProviders();
        return JSON();
    });
    addSimple("removeAgentAccessFile", [this](const JSON&) {
        m_sidecar->removeAgentAccessFile();
        return JSON();
    });
    // Only the length and whether every character is a lowercase hex digit are printed, so the
    // token itself never reaches the output.
    addSimple("generateToken", [](const JSON&) {
        std::string token = Sidecar::generateToken();
        return JSON { { "length", token.size() }, { "lowercaseHex", token.find_first_not_of("0123456789abcdef") == std::string::npos } };
    });
    addSimple("checkRuntime", [this](const JSON&) {
        auto problem = m_sidecar->checkRuntime();
        return problem ? JSON(*problem) : JSON();
    });
    addSimple("childEnvironment", [this](const JSON&) {
        // Keeps only LUMORA_ variables and PLAYWRIGHT_BROWSERS_PATH, in the order childEnvironment
        // yields them.
        JSON::Object variables;
        for (const auto& [name, value] : m_sidecar->childEnvironment()) {
            if (name.starts_with("LUMORA_") || name == "PLAYWRIGHT_BROWSERS_PATH")
                variables.emplace_back(name, value);
        }
        return JSON(std::move(variables));
    });
    addSimple("setAgentAccess", [this](const JSON& args) {
        m_sidecar->setAgentAccess(args["on"].boolean());
        return JSON();
    });
    addSimple("startHTTPServer", [this](const JSON&) {
        m_sidecar->startHTTPServer();
        return JSON();
    });
    addSimple("stopHTTPServer", [this](const JSON&) {
        m_sidecar->stopHTTPServer();
        return JSON();
    });
    addSimple("scanRuns", [this](const JSON&) {
        m_sidecar->scanRuns();
        return JSON();
    });
    addSimple("engineJobsFingerprint", [this](const JSON&) {
        JSON::Array sizes;
        // Reports the byte length of each fingerprint entry rather than its content.
        for (const std::string& bytes : m_sidecar->engineJobsFingerprint())
            sizes.emplace_back(bytes.size());
        return JSON(std::move(sizes));
    });
    addSimple("runSimulatorMaintenance", [this](const JSON& args) {
        m_sidecar->runSimulatorMaintenance(args["action"].string());
        return JSON();
    });
    addSimple("isBusy", [this](const JSON&) { return JSON(m_sidecar->isBusy()); });
    addSimple("serverProcess", [this](const JSON&) {
        auto pid = m_sidecar->serverProcessID();
        return pid ? JSON(*pid) : JSON();
    });
    // Stands for something outside ending the server: the signal goes to its process alone.
    addSimple("signalServer", [this](const JSON& args) {
        auto pid = m_sidecar->serverProcessID();
        if (pid)
            ::kill(*pid, static_cast<int>(args["signal"].number()));
        return pid ? JSON(*pid) : JSON();
    });
    addSimple("installEngine", [this](const JSON& args) {
        m_sidecar->installEngine(args["id"].string());
        return JSON();
    });
    addSimple("cancelInstall", [this](const JSON& args) {
        m_sidecar->cancelInstall(args["id"].string());
        return JSON();
    });
    addSimple("removeEngine", [this](const JSON& args) {
        m_sidecar->removeEngine(args["id"].string());
        return JSON();
    });
    addSimple("installMissingAgentEngines", [this](const JSON&) {
        m_sidecar->installMissingAgentEngines();
        return JSON();
    });
    addSimple("addEngineObserver", [this](const JSON&) {
        m_sidecar->addEngineObserver();
        return JSON();
    });
    addSimple("removeEngineObserver", [this](const JSON&) {
        m_sidecar->removeEngineObserver();
        return JSON();
    });
    addSimple("agentEngines", [this](const JSON&) {
        JSON::Array missing;
        for (const std::string& id : m_sidecar->missingAgentEngines())
            missing.emplace_back(id);
        auto summary = m_sidecar->agentEngineDownloadSummary();
        return JSON { { "listed", m_sidecar->agentEnginesListed() }, { "missing", JSON(std::move(missing)) },
            { "ready", m_sidecar->agentEnginesReady() }, { "downloadSummary", summary ? JSON(*summary) : JSON() } };
    });
    addSimple("prepareRunQC", [this](const JSON&) {
        // Without a library the session is null, and prepareRunQC is still called with it.
        auto session = m_sidecar->library() ? m_sidecar->library()->activeSession() : nullptr;
        m_sidecar->prepareRunQC(session);
        JSON::Array boards;
        if (m_sidecar->library()) {
            for (const Board& board : m_sidecar->library()->boards())
                boards.push_back(JSON { { "id", board.id.string() }, { "name", board.name }, { "panes", board.panes.size() } });
        }
        JSON prepared;
        if (session) {
            // The board field stays null when there is no session or when its board does not
            // encode.
            if (auto encoded = session->board().encode())
                prepared = *encoded;
        }
        return JSON { { "board", prepared }, { "boards", JSON(std::move(boards)) } };
    });
    addSimple("runQC", [this](const JSON&) {
        m_sidecar->runQC();
        return JSON();
    });
    addSimple("showLatestCapture", [this](const JSON&) {
        m_sidecar->showLatestCapture();
        JSON::Array boards;
        if (m_sidecar->library()) {
            for (const Board& board : m_sidecar->library()->boards()) {
                JSON::Array captures;
                for (const Pane& pane : board.panes)
                    captures.push_back(pane.capturePath ? JSON(*pane.capturePath) : JSON());
                boards.push_back(JSON { { "name", board.name }, { "capturePaths", JSON(std::move(captures)) } });
            }
        }
        return JSON(std::move(boards));
    });
    addSimple("selectQCDevice", [this](const JSON& args) {
        m_sidecar->selectQCDevice(args["device"].string());
        return JSON();
    });
    addSimple("qcTexts", [this](const JSON& args) {
        return JSON { { "busy", m_sidecar->qcBusyText() }, { "caption", m_sidecar->targetCaption(args["key"].string()) },
            { "resolvedEngine", m_sidecar->resolvedQCEngine() }, { "runningOnOtherBoard", m_sidecar->qcRunningOnOtherBoard() } };
    });
    addSimple("openBoard", [this](const JSON& args) {
        double index = args["index"].number();
        // ok needs an opener, a numeric index that is finite and not negative, and the opener's
        // own success. A fraction is cut toward zero, so 1.7 opens index 1.
        bool ok = m_openBoard && args["index"].isNumber() && index >= 0 && std::isfinite(index) && m_openBoard(std::size_t(index));
        return JSON { { "ok", ok } };
    });
    addSimple("shutdown", [this](const JSON&) {
        m_sidecar->shutdown();
        return JSON();
    });
}

void SidecarSteps::addSimple(std::string name, std::function<JSON(const JSON& args)> operation)
{
    // The step finishes as soon as the operation returns, so every simple operation is synchronous
    // as far as the sequence is concerned.
    add(name, [name, operation = std::move(operation)](const JSON& args, std::size_t step, Done done) {
        JSON result = operation(args);
        print("call", JSON { { "do", name }, { "step", step }, { "result", result } });
        done();
    });
}

const Sidecar::Field* SidecarSteps::field(const std::string& name) const
{
    // This is a linear search. The first field with the name wins, and the pointer refers into the
    // Sidecar's own field list.
    for (const auto& field : m_sidecar->fields()) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

Expected<void, std::string> SidecarSteps::load(const JSON& document)
{
    if (!document.isArray())
        return Unexpected(std::string("the steps must be a JSON array"));
    for (std::size_t i = 0; i < document.array().size(); ++i) {
        const JSON& step = document.array()[i];
        const std::string& name = step["do"].string();
        // Loading stops at the first step with an unregistered name, and the error message gives
        // that step's index.
        if (!m_operations.contains(name))
            return Unexpected("step " + std::to_string(i) + ": unknown operation \"" + name + "\"");
        const JSON& fieldName = step["args"]["field"];
        // Only set and waitFor are checked for a field here, which is what lets waitFor use its
        // target without a null test.
        if ((name == "set" || name == "waitFor") && !field(fieldName.string()))
            return Unexpected("step " + std::to_string(i) + ": unknown field \"" + fieldName.string() + "\"");
        m_steps.push_back(step);
    }
    return {};
}

void SidecarSteps::run(std::function<void()> finished)
{
    m_finished = std::move(finished);
    runFrom(0);
}

void SidecarSteps::runFrom(std::size_t index)
{
    if (index >= m_steps.size()) {
        // The callback is moved into a local and called from there. An empty one is skipped.
        if (auto finished = std::move(m_finished))
            finished();
        return;
    }
    // Negative delays become zero. A step with after 250 starts 250 ms after the previous step
    // finished, and one with after -5 starts on the next main-loop turn.
    double after = std::max(0.0, m_steps[index]["after"].number());
    m_timer.start(after, [this, index] {
        const JSON& step = m_steps[index];
        // load has made sure the name is registered, so find never returns end here.
        m_operations.find(step["do"].string())->second(step["args"], index, [this, index] {
            // The next step starts from the main loop, never inside the one that finished.
            m_timer.start(0, [this, index] { runFrom(index + 1); });
        });
    });
}

void SidecarSteps::waitFor(const JSON& args, std::size_t step, Done done)
{
    const Sidecar::Field* target = field(args["field"].string());
    // Any timeoutMs that is not a number falls back to 10000 ms.
    double timeout = args["timeoutMs"].isNumber() ? args["timeoutMs"].number() : 10000;
    double started = elapsedMilliseconds();
    // The observer connection and the timer sit in shared state, so finish can disconnect one and
    // cancel the other whichever path calls it.
    auto state = std::make_shared<std::pair<sigc::connection, std::shared_ptr<MainContextTimer>>>();
    state->second = std::make_shared<MainContextTimer>();
    auto finish = [this, state, step, started, args, done](bool ok) {
        state->first.disconnect();
        state->second->cancel();
        if (!ok)
            m_waitFailed = true;
        print("wait", JSON { { "step", step }, { "field", args["field"] }, { "ok", ok }, { "ms", elapsedMilliseconds() - started } });
        done();
    };
    // A condition that already holds finishes the step at once, without observing the field or
    // starting the timer.
    if (holds(target->value(), args)) {
        finish(true);
        return;
    }
    // This shared guard makes sure only the first of the observer and the timer finishes the step.
    auto finished = std::make_shared<bool>(false);
    // The condition is re-tested on every change, and a change that does not satisfy it keeps the
    // wait going.
    state->first = target->observe([target, args, finish, finished] {
        if (!*finished && holds(target->value(), args)) {
            *finished = true;
            finish(true);
        }
    });
    // A time-out still finishes the step, marked failed, so later steps keep running and
    // waitFailed records the failure.
    state->second->start(timeout, [finish, finished] {
        if (!*finished) {
            *finished = true;
            finish(false);
        }
    });
}

void SidecarSteps::heard(const std::string& label, const std::string& text)
{
    // Every text stays under its label for the whole run, so a wait started later still finds it.
    m_heard[label].push_back(text);
    // A copy: the waiter lets go of itself when it is satisfied.
    if (auto waiter = m_textWaiter)
        waiter();
}

void SidecarSteps::waitForText(const JSON& args, std::size_t step, Done done)
{
    std::string label = args["label"].string();
    std::string text = args["text"].string();
    double timeout = args["timeoutMs"].isNumber() ? args["timeoutMs"].number() : 10000;
    double started = elapsedMilliseconds();
    auto timer = std::make_shared<MainContextTimer>();
    auto finish = [this, timer, step, started, label, done](bool ok) {
        m_textWaiter = nullptr;
        timer->cancel();
        if (!ok)
            m_waitFailed = true;
        print("wait", JSON { { "step", step }, { "label", label }, { "ok", ok }, { "ms", elapsedMilliseconds() - started } });
        done();
    };
    // Texts must match exactly, not as substrings: text "ready" matches a line "ready" but not
    // "ready now".
    auto heardIt = [this, label, text] {
        auto found = m_heard.find(label);
        return found != m_heard.end() && std::find(found->second.begin(), found->second.end(), text) != found->second.end();
    };
    // Texts heard before the wait began count, so a command that finished quickly is not missed.
    if (heardIt()) {
        finish(true);
        return;
    }
    // A single slot is enough, because steps run one after another and a wait holds the sequence
    // until it ends.
    m_textWaiter = [heardIt, finish] {
        if (heardIt())
            finish(true);
    };
    // finish clears m_textWaiter and cancels this timer, so whichever comes first, a match or the
    // time-out, ends the wait.
    timer->start(timeout, [finish] { finish(false); });
}

}
