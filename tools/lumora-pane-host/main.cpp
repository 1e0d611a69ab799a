// lumora-pane-host: real pane runtimes in one window, printing what they do.
//
//   lumora-pane-host (--pane FILE)…|--board FILE [--url URL] [--steps FILE] [--run MS]
//                    [--snapshot N=FILE.png]… [--filter-store DIR] [--resources DIR]
//                    [--catalogue FILE] [--trace-scripts] [--scale S] [--request-timeout MS]
//                    [--stall-timeout MS] [--no-live-underlay]
//                    [--answer-dialogs ok|cancel] [--download-to DIR|cancel] [--chooser-wait MS]
//
// Panes are read as `lumora-core default-pane` prints them and numbered from 0 in the order
// given; --board reads one board. --url replaces every pane's address. Each pane gets a runtime
// of a board session double and a device host (the web view at the layout size, scaled into the
// current viewport, under the drawn chrome), all panes side by side in one window, each at the
// screen's size times the scale: --scale S (points per CSS pixel, 0.05 to 4), else the largest
// scale up to 1 at which the panes fit a 3800 × 2100 window.
//
// Standard output, one JSON line per event, each with "event", "t" (ms) and "pane" where it
// belongs to one:
//   message   a page message the runtime received ("message")
//   state     a published property assigned ("property", "value")
//   session   a call of the runtime into its session ("call", "args")
//   nav       a navigation event ("event" word in "nav", "uri")
//   script    with --trace-scripts: a script run in the page or installed ("kind", "source")
//   readouts  after each probe the runtime accepted: the pane's readout sentences
//             ("safeArea", "keyboard", "toolbarCollapse", "addressEditing",
//             "keyboardInference", "crossOriginStylesheets"; null where there is nothing to say)
//   result    an eval step's value ("label", "value" or "error")
//   snapshot  a snapshot written ("file", "width", "height" or "error")
//   tap       a click the drawn chrome took ("region": "mini" or "address")
//   chooser   a download's destination was asked for ("name", the suggested name)
//   final     per pane at the end: currentURL, error, httpStatus, loading, layoutWidth, metrics,
//             readouts, findings, toolbarTarget (the drawn toolbar's target while a transition
//             waits, else null), toolbarState and keyboardOpen (as the board's pane holds them),
//             toolbar ("state" and the "pending" target, null when none is pending),
//             host (its size in the window, "w" and "h" in pixels, its widget name and
//             accessible label), webView (the web view's
//             allocation in CSS pixels, null while it is hidden), chrome (the drawn toolbar
//             state, the disclosure and the click regions as [kind, x, y, w, h]), downloadURL
//             (the latest download's destination), windows (the visible windows of the tool)
//   done      the last line
// Steps ({"after": ms, "pane": n, "do": action, "waitFor": event}) start once every pane has
// settled (loaded, refused or failed, or waiting for its dialog's answer; at most 120 s); --run
// (default 2000 ms) runs on after the last step, then the snapshots are taken. Actions:
//   load {url}          stores the address on the pane first, as the board's address field does
//   eval {script, label}, configure {fields…}, reload, stop, crash
//   click {x, y}        real input through XTest (GDK_BACKEND=x11) at a point of the pane's
//   key {name}          page in CSS pixels; key names are X keysym names ("Tab", "Escape");
//   wheel {x, y, steps, direction}  direction "up", "down", "left" or "right", one notch per 20 ms
//   applyScroll {y, x, preserve}     a linked position as a leader's frame brings it
//   lens                runs the quirk lens
//   highlight {selector, label}      frames an element of the page
//   answer {ok, text | username, password}  fills the pane's dialog sheet and presses "OK"
//                       (ok true) or "Cancel", once a sheet is open (at most 60 s)
//   run {script}        runs a script in the page without waiting for it (it may open a dialog)
//   awaitDialog         waits (at most 60 s) until the pane's dialog sheet is shown
//   awaitState {property, value}  waits (at most 60 s) until the pane's last published value of
//                       the property is that value
//   awaitNotice {text}  waits (at most 60 s) until the board's notice line becomes that text
//   awaitMetrics {key}  waits (at most 60 s) until the pane's page metrics (its last accepted
//                       probe) hold the key
// Each dialog a pane publishes ("state" lines of "dialog": id, kind, message, origin,
// defaultText) shows as a sheet on the window; --answer-dialogs answers every one at once with
// "OK" or "Cancel". A download's destination is DIR/NAME with --download-to DIR, declined with
// --download-to cancel, else asked with a save chooser; --chooser-wait keeps the stand-in
// chooser open that long before it answers (default 0 ms), as a user takes time to choose.
// A board (--board) of panes that are `linked`, with `linking` on, scrolls, navigates and changes
// its toolbars together. --request-timeout sets how long a page may take from its start to its
// commit (default 60000 ms); --stall-timeout how long a load may go without any answer before it
// is started once more, the second time failing as timed out (default 20000 ms; "nav" events
// "stall-retry" and "stall"). --resources DIR supplies the resources (its "qc" folder the lens's
// collector.js and lens.js).
// Exit codes: 0 ok, 1 failure, 64 usage.

#include "app/panes/AnalyticsBlocking.h"
#include "app/panes/DeviceHost.h"
#include "app/panes/PaneDialogSheet.h"
#include "app/panes/PaneRuntime.h"
#include "core/base/ResourceBundle.h"
#include "core/boards/Board.h"
#include "core/catalogue/Catalogue.h"
#include "core/resolver/Resolver.h"
#include "tools/lumora-pane-host/Printer.h"
#include "tools/lumora-pane-host/RealInput.h"
#include "tools/lumora-pane-host/SessionDouble.h"
#include "tools/lumora-pane-host/Steps.h"
#include "web/ScriptValue.h"

#include <glib-unix.h>
#include <gtkmm/init.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace lumora::panehost {

namespace {

constexpr int exitOK = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 64;
// Bounds for a loaded machine, where eight web processes can take most of a minute to start:
// they only tell a run that is stuck from one that is slow. (A pane's own request time-out ends a
// first load that never starts.)
constexpr unsigned settleLimitMilliseconds = 120000;
constexpr gint64 awaitLimitMilliseconds = 60000;
constexpr double maximumWindowWidth = 3800;
constexpr double maximumWindowHeight = 2100;

const char* usageText = "usage: lumora-pane-host (--pane FILE)...|--board FILE [--url URL] [--steps FILE] [--run MS]\n"
                        "                        [--snapshot N=FILE.png]... [--filter-store DIR] [--resources DIR]\n"
                        "                        [--catalogue FILE] [--trace-scripts] [--scale S] [--request-timeout MS]\n"
                        "                        [--stall-timeout MS] [--no-live-underlay]\n"
                        "                        [--answer-dialogs ok|cancel] [--download-to DIR|cancel] [--chooser-wait MS]\n"
                        "exit codes: 0 ok, 1 failure, 64 usage\n";

struct Options {
    std::vector<std::string> paneFiles;
    std::optional<std::string> boardFile;
    std::optional<std::string> url;
    std::optional<std::string> stepsFile;
    int run = 2000;
    std::vector<std::pair<int, std::string>> snapshots;
    std::optional<std::string> filterStore;
    std::optional<std::string> resources;
    std::optional<std::string> catalogueFile;
    bool traceScripts = false;
    std::optional<double> scale;
    std::optional<int> requestTimeout;
    std::optional<int> stallTimeout;
    // The panes take no live underlay: their pages are never scrolled by a strip capture, for
    // runs that study scrolling or probes on their own.
    bool noLiveUnderlay = false;
    std::optional<bool> answerDialogs;
    std::optional<std::string> downloadTo;
    int chooserWait = 0;
};

// A host scale: a number of 0.05 to 4 points per CSS pixel.
std::optional<double> readScale(std::string_view text)
{
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !(value >= 0.05 && value <= 4))
        return std::nullopt;
    return value;
}

std::optional<int> readInteger(std::string_view text, int lowest, int highest)
{
    int value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// Nothing when the command line is not usable.
std::optional<Options> parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word == "--trace-scripts") {
            options.traceScripts = true;
            continue;
        }
        if (word == "--no-live-underlay") {
            options.noLiveUnderlay = true;
            continue;
        }
        if (i + 1 >= argc)
            return std::nullopt;
        std::string value = argv[++i];
        if (word == "--pane") {
            options.paneFiles.push_back(value);
        } else if (word == "--board" && !options.boardFile) {
            options.boardFile = value;
        } else if (word == "--url" && !options.url) {
            options.url = value;
        } else if (word == "--steps" && !options.stepsFile) {
            options.stepsFile = value;
        } else if (word == "--run") {
            auto run = readInteger(value, 0, 3600000);
            if (!run)
                return std::nullopt;
            options.run = *run;
        } else if (word == "--snapshot") {
            std::size_t equals = value.find('=');
            if (equals == std::string::npos || equals + 1 >= value.size())
                return std::nullopt;
            auto pane = readInteger(std::string_view(value).substr(0, equals), 0, 100000);
            if (!pane)
                return std::nullopt;
            options.snapshots.emplace_back(*pane, value.substr(equals + 1));
        } else if (word == "--filter-store" && !options.filterStore) {
            options.filterStore = value;
        } else if (word == "--resources" && !options.resources) {
            options.resources = value;
        } else if (word == "--scale" && !options.scale) {
            options.scale = readScale(value);
            if (!options.scale)
                return std::nullopt;
        } else if (word == "--answer-dialogs" && !options.answerDialogs) {
            if (value != "ok" && value != "cancel")
                return std::nullopt;
            options.answerDialogs = value == "ok";
        } else if (word == "--download-to" && !options.downloadTo && !value.empty()) {
            options.downloadTo = value;
        } else if (word == "--chooser-wait") {
            auto wait = readInteger(value, 0, 600000);
            if (!wait)
                return std::nullopt;
            options.chooserWait = *wait;
        } else if (word == "--catalogue" && !options.catalogueFile) {
            options.catalogueFile = value;
        } else if (word == "--request-timeout" && !options.requestTimeout) {
            auto timeout = readInteger(value, 1, 3600000);
            if (!timeout)
                return std::nullopt;
            options.requestTimeout = *timeout;
        } else if (word == "--stall-timeout" && !options.stallTimeout) {
            auto timeout = readInteger(value, 1, 3600000);
            if (!timeout)
                return std::nullopt;
            options.stallTimeout = *timeout;
        } else {
            return std::nullopt;
        }
    }
    if (options.paneFiles.empty() == !options.boardFile)
        return std::nullopt;
    return options;
}

std::optional<std::string> readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// A file's JSON, or a sentence saying why not.
Expected<JSON, std::string> readJSON(const std::string& path)
{
    auto text = readText(path);
    if (!text)
        return Unexpected("cannot read " + path);
    auto value = JSON::decode(*text);
    if (!value)
        return Unexpected(path + " is not JSON: " + value.error().describe());
    return *value;
}

struct PaneEntry {
    std::shared_ptr<PaneRuntime> runtime;
    std::unique_ptr<DeviceSurface> surface;
    // The sheet of the pane's pending dialog, as the pane card shows it.
    std::unique_ptr<PaneDialogSheet> sheet;
};

int visibleWindows()
{
    GListModel* windows = gtk_window_get_toplevels();
    int count = 0;
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(windows, i));
        if (gtk_widget_get_visible(window))
            ++count;
        g_object_unref(window);
    }
    return count;
}

const char* clickTargetName(ClickTarget target)
{
    return target == ClickTarget::Mini ? "mini" : target == ClickTarget::Address ? "address" : "none";
}

// What the host shows: its size in the window, the web view's allocation, and the chrome's
// toolbar state, notes and click regions.
JSON hostReport(DeviceHost& host)
{
    Gtk::Widget& widget = host.widget();
    JSON webView;
    if (auto size = host.webViewSize()) {
        GtkWidget* view = host.runtime().webView().widget();
        webView = JSON { { "w", gtk_widget_get_width(view) }, { "h", gtk_widget_get_height(view) } };
    }
    JSON::Array regions;
    auto add = [&](const char* kind, const std::vector<Rect>& rects) {
        for (const Rect& r : rects)
            regions.push_back(JSON::array({ kind, r.x, r.y, r.width, r.height }));
    };
    add("mini", host.clickRegions().mini);
    add("address", host.clickRegions().address);
    const auto& disclosure = host.chrome().paneDisclosure;
    return JSON {
        { "host",
            JSON { { "w", widget.get_width() }, { "h", widget.get_height() }, { "name", std::string(widget.get_name()) },
                { "label", host.accessibleLabel() } } },
        { "webView", webView },
        { "chrome",
            JSON { { "toolbarState", host.chromePane().toolbarState }, { "disclosure", disclosure ? JSON(*disclosure) : JSON() },
                { "regions", JSON(std::move(regions)) } } },
    };
}

class Tool {
public:
    Tool(Options options)
        : m_options(std::move(options))
    {
    }
    int run();

private:
    int fail(const std::string& message)
    {
        std::cerr << "lumora-pane-host: " << message << "\n";
        return exitFailure;
    }
    void registerActions();
    void inputFailed(const Step& step, const std::string& message)
    {
        m_printer.print("error", step.pane, JSON { { "step", step.action }, { "message", message } });
        m_exitCode = exitFailure;
    }
    void watch(int number, PaneRuntime& runtime);
    void showDialog(int number);
    void registerMoreActions();
    // Calls `then` with true once `condition` holds, with false when it has not within the
    // await limit; looks every 20 ms.
    void poll(std::function<bool()> condition, std::function<void(bool)> then, gint64 started = 0);
    void answerDialog(const Step& step);
    JSON readouts(int number) const;
    bool settled() const;
    void waitForPanes();
    void afterSteps();
    void takeSnapshots();
    void finish();
    void quit();

    Options m_options;
    Printer m_printer;
    std::shared_ptr<SessionDouble> m_session;
    std::vector<PaneEntry> m_panes;
    std::vector<Step> m_steps;
    StepRunner m_runner;
    GMainLoop* m_loop = nullptr;
    // Set by quit(): a quit asked for before the loop runs (a signal handled while the window is
    // still being built) would otherwise be lost, and the tool would run on.
    bool m_quitting = false;
    GtkWidget* m_window = nullptr;
    int m_exitCode = exitOK;
    gint64 m_settleStart = 0;
    std::size_t m_pendingSnapshots = 0;
    // Navigation events by pane and event word; and their counts when the last step started.
    std::map<std::pair<int, std::string>, int> m_navigationEvents;
    std::map<std::pair<int, std::string>, int> m_markedEvents;
    std::optional<RealInput> m_input;
    // The last value each pane published for each property.
    std::map<std::pair<int, std::string>, JSON> m_lastState;
};

void Tool::watch(int number, PaneRuntime& runtime)
{
    runtime.stateChanged.connect([this, number](std::string_view property, const JSON& value) {
        m_printer.print("state", number, JSON { { "property", property }, { "value", value } });
    });
    runtime.stateChanged.connect([this, number](std::string_view property, const JSON& value) {
        m_lastState[std::make_pair(number, std::string(property))] = value;
        // The card's sheet follows the runtime's dialog once the assignment took effect.
        if (property == "dialog")
            MainLoopTask::detached(0, [this, number] { showDialog(number); });
    });
    runtime.messageReceived.connect([this, number](const JSON& message) {
        m_printer.print("message", number, JSON { { "message", message } });
    });
    runtime.probeAccepted.connect([this, number](const JSON&) { m_printer.print("readouts", number, readouts(number)); });
    runtime.navigationEvent.connect([this, number](std::string_view event, std::string_view uri) {
        ++m_navigationEvents[std::make_pair(number, std::string(event))];
        m_printer.print("nav", number, JSON { { "nav", event }, { "uri", uri } });
    });
    if (m_options.traceScripts) {
        runtime.scriptEvaluated.connect([this, number](std::string_view kind, std::string_view source) {
            m_printer.print("script", number, JSON { { "kind", kind }, { "source", source } });
        });
    }
}

void Tool::showDialog(int number)
{
    PaneEntry& entry = m_panes[static_cast<std::size_t>(number)];
    const auto& dialog = entry.runtime->dialog();
    if (!dialog) {
        entry.sheet.reset();
        return;
    }
    if (entry.sheet && entry.sheet->dialog() == dialog)
        return;
    entry.sheet.reset();
    entry.sheet = std::make_unique<PaneDialogSheet>(entry.runtime, dialog, GTK_WINDOW(m_window));
    if (m_options.answerDialogs)
        entry.sheet->finish(*m_options.answerDialogs);
}

void Tool::registerActions()
{
    // "waitFor": the pane's count of an event word has grown since the previous step started.
    m_runner.stepStarted = [this](const Step&) { m_markedEvents = m_navigationEvents; };
    m_runner.waitOver = [this](const Step& step) {
        auto key = std::make_pair(step.pane, step.waitFor);
        return m_navigationEvents[key] > m_markedEvents[key];
    };
    m_runner.waitFailed = [this](const Step& step) {
        m_printer.print("error", step.pane, JSON { { "step", step.action }, { "message", "no \"" + step.waitFor + "\" came" } });
        m_exitCode = exitFailure;
    };
    m_runner.add("load", [this](const Step& step, std::function<void()> done) {
        // As the board's address field does: the address becomes the pane's, then it loads.
        // A later configuration of the pane then keeps the address instead of going back.
        std::string url = step.step["url"].string();
        auto& runtime = m_panes[step.pane].runtime;
        m_session->updatePane(m_session->board().panes[step.pane].id, [&](Pane& pane) { pane.url = url; });
        if (runtime->currentURL() != url)
            runtime->load(url);
        done();
    });
    m_runner.add("reload", [this](const Step& step, std::function<void()> done) {
        m_panes[step.pane].runtime->reload();
        done();
    });
    m_runner.add("stop", [this](const Step& step, std::function<void()> done) {
        m_panes[step.pane].runtime->stop();
        done();
    });
    m_runner.add("crash", [this](const Step& step, std::function<void()> done) {
        webkit_web_view_terminate_web_process(m_panes[step.pane].runtime->webView().view());
        done();
    });
    m_runner.add("configure", [this](const Step& step, std::function<void()> done) {
        // The step's "fields", or else its own members beside after, pane, do and label.
        JSON fields = step.step["fields"];
        if (!fields.isObject()) {
            fields = step.step;
            for (const char* key : { "after", "pane", "do", "label" })
                fields = fields.without(key);
        }
        const UUID id = m_session->board().panes[step.pane].id;
        std::optional<std::string> failure;
        m_session->updatePane(id, [&](Pane& pane) {
            auto encoded = pane.encode();
            if (!encoded) {
                failure = encoded.error().describe();
                return;
            }
            auto changed = Pane::decode(encoded->merged(fields));
            if (!changed) {
                failure = changed.error().describe();
                return;
            }
            std::string state = fields["toolbarState"].isString() ? fields["toolbarState"].string() : pane.toolbarState;
            pane = *changed;
            pane.id = id;
            pane.toolbarState = state;
        });
        if (failure) {
            m_printer.print("error", step.pane, JSON { { "step", "configure" }, { "message", *failure } });
            m_exitCode = exitFailure;
        }
        done();
    });
    // Real input: a point of the pane's page on the screen, or an error line when there is none.
    auto screenPoint = [this](const Step& step) -> std::optional<ScreenPoint> {
        if (!m_input) {
            inputFailed(step, "no X11 display with XTest (run with GDK_BACKEND=x11)");
            return std::nullopt;
        }
        const JSON& x = step.step["x"];
        const JSON& y = step.step["y"];
        std::optional<ScreenPoint> point;
        if (x.isNumber() && y.isNumber())
            point = m_input->onScreen(GTK_WIDGET(m_panes[step.pane].runtime->webView().view()), x.number(), y.number());
        if (!point)
            inputFailed(step, "the point is not on the screen");
        return point;
    };
    m_runner.add("click", [this, screenPoint](const Step& step, std::function<void()> done) {
        if (auto point = screenPoint(step))
            m_input->click(*point);
        done();
    });
    m_runner.add("key", [this](const Step& step, std::function<void()> done) {
        if (!m_input)
            inputFailed(step, "no X11 display with XTest (run with GDK_BACKEND=x11)");
        else if (!m_input->key(step.step["name"].string()))
            inputFailed(step, "no key is named \"" + step.step["name"].string() + "\"");
        done();
    });
    m_runner.add("wheel", [this, screenPoint](const Step& step, std::function<void()> done) {
        const JSON& steps = step.step["steps"];
        int count = steps.isNumber() && std::isfinite(steps.number()) ? static_cast<int>(std::clamp(steps.number(), 0.0, 1000.0)) : 1;
        std::string direction = step.step["direction"].isString() ? step.step["direction"].string() : "down";
        auto point = screenPoint(step);
        if (!point || !m_input->wheel(*point, count, direction, done)) {
            if (point)
                inputFailed(step, "the direction is not up, down, left or right");
            done();
        }
    });
    m_runner.add("applyScroll", [this](const Step& step, std::function<void()> done) {
        auto progress = [&](const char* key) {
            const JSON& value = step.step[key];
            return value.isNumber() ? value.number() : 0.0;
        };
        m_panes[step.pane].runtime->applyScroll(progress("y"), progress("x"), std::nullopt, step.step["preserve"].boolean());
        done();
    });
    auto sheetShown = [this](int pane) {
        const PaneEntry& entry = m_panes[static_cast<std::size_t>(pane)];
        return entry.sheet && entry.runtime->dialog() == entry.sheet->dialog() && gtk_widget_get_mapped(GTK_WIDGET(entry.sheet->window()));
    };
    m_runner.add("awaitDialog", [this, sheetShown](const Step& step, std::function<void()> done) {
        int pane = step.pane;
        poll([sheetShown, pane] { return sheetShown(pane); }, [this, step, done](bool held) {
            if (!held)
                inputFailed(step, "no dialog came");
            done();
        });
    });
    m_runner.add("awaitState", [this](const Step& step, std::function<void()> done) {
        auto key = std::make_pair(step.pane, step.step["property"].string());
        JSON value = step.step["value"];
        poll([this, key, value] {
            auto found = m_lastState.find(key);
            return found != m_lastState.end() && found->second == value;
        }, [this, step, done](bool held) {
            if (!held)
                inputFailed(step, "\"" + step.step["property"].string() + "\" did not become " + step.step["value"].encode());
            done();
        });
    });
    m_runner.add("awaitMetrics", [this](const Step& step, std::function<void()> done) {
        std::string key = step.step["key"].string();
        auto runtime = m_panes[step.pane].runtime;
        poll([runtime, key] { return runtime->metrics()[key].exists(); }, [this, step, key, done](bool held) {
            if (!held)
                inputFailed(step, "the page metrics never held \"" + key + "\"");
            done();
        });
    });
    m_runner.add("awaitNotice", [this](const Step& step, std::function<void()> done) {
        std::string text = step.step["text"].string();
        std::size_t from = m_session->notices().size();
        poll([this, text, from] {
            const auto& notices = m_session->notices();
            for (std::size_t i = from; i < notices.size(); ++i)
                if (notices[i] == text)
                    return true;
            return false;
        }, [this, step, text, done](bool held) {
            if (!held)
                inputFailed(step, "the notice \"" + text + "\" did not come");
            done();
        });
    });
    m_runner.add("answer", [this, sheetShown](const Step& step, std::function<void()> done) {
        int pane = step.pane;
        poll([sheetShown, pane] { return sheetShown(pane); }, [this, step, done](bool held) {
            if (!held) {
                inputFailed(step, "no dialog is open");
                done();
                return;
            }
            answerDialog(step);
            done();
        });
    });
}

void Tool::poll(std::function<bool()> condition, std::function<void(bool)> then, gint64 started)
{
    if (started == 0)
        started = g_get_monotonic_time();
    if (condition()) {
        then(true);
        return;
    }
    if ((g_get_monotonic_time() - started) / 1000 >= awaitLimitMilliseconds) {
        then(false);
        return;
    }
    MainLoopTask::detached(20, [this, condition = std::move(condition), then = std::move(then), started]() mutable {
        poll(std::move(condition), std::move(then), started);
    });
}

void Tool::answerDialog(const Step& step)
{
    {
        PaneEntry& entry = m_panes[step.pane];
        const JSON& fields = step.step;
        if (fields["text"].isString())
            entry.sheet->setText(fields["text"].string());
        if (fields["username"].isString())
            entry.sheet->setUsername(fields["username"].string());
        if (fields["password"].isString())
            entry.sheet->setPassword(fields["password"].string());
        entry.sheet->finish(fields["ok"].boolean());
    }
}

void Tool::registerMoreActions()
{
    m_runner.add("run", [this](const Step& step, std::function<void()> done) {
        std::string script = step.step["script"].string();
        webkit_web_view_evaluate_javascript(m_panes[step.pane].runtime->webView().view(), script.c_str(), -1, nullptr, nullptr,
            nullptr, nullptr, nullptr);
        done();
    });
    m_runner.add("lens", [this](const Step& step, std::function<void()> done) {
        m_panes[step.pane].runtime->runQuirkLens();
        done();
    });
    m_runner.add("highlight", [this](const Step& step, std::function<void()> done) {
        m_panes[step.pane].runtime->highlight(step.step["selector"].string(), step.step["label"].string());
        done();
    });
    m_runner.add("eval", [this](const Step& step, std::function<void()> done) {
        struct Call {
            Tool* tool;
            int pane;
            std::string label;
            std::function<void()> done;
        };
        std::string body = step.step["script"].string();
        auto* call = new Call { this, step.pane, step.step["label"].string(), std::move(done) };
        webkit_web_view_call_async_javascript_function(m_panes[step.pane].runtime->webView().view(), body.c_str(), -1, nullptr,
            nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Call> call(static_cast<Call*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                JSON fields { { "label", call->label } };
                if (error) {
                    fields = fields.with("error", std::string(error->message ? error->message : "failed"));
                    g_error_free(error);
                } else {
                    fields = fields.with("value", jsonFromScriptValue(value));
                }
                if (value)
                    g_object_unref(value);
                call->tool->m_printer.print("result", call->pane, fields);
                call->done();
            },
            call);
    });
}

JSON Tool::readouts(int number) const
{
    // The host's resolved pane is the page-adapted one, as the readouts of a pane card are.
    const PaneEntry& entry = m_panes[static_cast<std::size_t>(number)];
    const ResolvedPane& resolved = entry.surface->host().resolved();
    auto text = [](const std::optional<std::string>& sentence) { return sentence ? JSON(*sentence) : JSON(); };
    return JSON {
        { "safeArea", text(entry.runtime->safeAreaReadout(resolved)) },
        { "keyboard", text(entry.runtime->keyboardReadout(resolved)) },
        { "toolbarCollapse", text(entry.runtime->toolbarCollapseReadout(resolved)) },
        { "addressEditing", text(addressEditingReadout(resolved)) },
        { "keyboardInference", text(keyboardInferenceReadout(resolved)) },
        { "crossOriginStylesheets", text(crossOriginStylesheetReadout(entry.runtime->metrics())) },
    };
}

bool Tool::settled() const
{
    for (const auto& entry : m_panes) {
        const PaneRuntime& runtime = *entry.runtime;
        bool waiting = !runtime.analyticsReady() && !runtime.error();
        // A page held by its dialog waits for a step to answer it.
        if ((runtime.loading() || waiting) && !runtime.dialog())
            return false;
    }
    return true;
}

void Tool::waitForPanes()
{
    bool timedOut = (g_get_monotonic_time() - m_settleStart) / 1000 >= settleLimitMilliseconds;
    if (!settled() && !timedOut) {
        MainLoopTask::detached(50, [this] { waitForPanes(); });
        return;
    }
    m_runner.run(std::move(m_steps), [this] {
        MainLoopTask::detached(static_cast<unsigned>(m_options.run), [this] { takeSnapshots(); });
    });
}

void Tool::takeSnapshots()
{
    struct Snapshot {
        Tool* tool;
        int pane;
        std::string file;
    };
    m_pendingSnapshots = m_options.snapshots.size();
    if (m_pendingSnapshots == 0) {
        finish();
        return;
    }
    for (const auto& [pane, file] : m_options.snapshots) {
        webkit_web_view_get_snapshot(m_panes[pane].runtime->webView().view(), WEBKIT_SNAPSHOT_REGION_VISIBLE,
            WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Snapshot> snapshot(static_cast<Snapshot*>(data));
                Tool* tool = snapshot->tool;
                GError* error = nullptr;
                GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
                JSON fields { { "file", snapshot->file } };
                if (texture && gdk_texture_save_to_png(texture, snapshot->file.c_str())) {
                    fields = fields.with("width", gdk_texture_get_width(texture)).with("height", gdk_texture_get_height(texture));
                } else {
                    fields = fields.with("error", std::string(error && error->message ? error->message : "the snapshot could not be written"));
                    tool->m_exitCode = exitFailure;
                }
                if (texture)
                    g_object_unref(texture);
                if (error)
                    g_error_free(error);
                tool->m_printer.print("snapshot", snapshot->pane, fields);
                if (--tool->m_pendingSnapshots == 0)
                    tool->finish();
            },
            new Snapshot { this, pane, file });
    }
}

void Tool::finish()
{
    for (std::size_t i = 0; i < m_panes.size(); ++i) {
        PaneRuntime& runtime = *m_panes[i].runtime;
        JSON toolbar;
        if (const ToolbarMachine* machine = runtime.toolbarMachine()) {
            const auto& pending = machine->pending();
            toolbar = JSON {
                { "state", ToolbarMachine::rawValue(machine->state()) },
                { "pending", pending ? JSON(ToolbarMachine::rawValue(pending->to)) : JSON() },
            };
        }
        m_printer.print("final", static_cast<int>(i),
            JSON {
                { "currentURL", runtime.currentURL() },
                { "error", runtime.error() ? JSON(*runtime.error()) : JSON() },
                { "httpStatus", runtime.httpStatus() ? JSON(*runtime.httpStatus()) : JSON() },
                { "loading", runtime.loading() },
                { "layoutWidth", runtime.layoutWidth() ? JSON(*runtime.layoutWidth()) : JSON() },
                { "metrics", runtime.metrics() },
                { "readouts", readouts(static_cast<int>(i)) },
                { "findings", runtime.findings() },
                { "toolbarTarget", runtime.toolbarTarget() ? JSON(*runtime.toolbarTarget()) : JSON() },
                { "toolbarState", m_session->board().panes[i].toolbarState },
                { "keyboardOpen", m_session->board().panes[i].keyboardOpen },
                { "toolbar", toolbar },
                { "downloadURL", runtime.downloadURL() ? JSON(*runtime.downloadURL()) : JSON() },
                { "windows", visibleWindows() },
            }.merged(hostReport(m_panes[i].surface->host())));
    }
    m_printer.print("done", std::nullopt);
    quit();
}

void Tool::quit()
{
    m_quitting = true;
    g_main_loop_quit(m_loop);
}

int Tool::run()
{
    if (m_options.resources) {
        ResourceBundle::overrideApplicationRoot(std::filesystem::path(*m_options.resources));
        ResourceBundle::overrideLibraryRoot(std::filesystem::path(*m_options.resources));
    }
    if (m_options.filterStore)
        AnalyticsBlocking::setDefaultStoreFolder(std::filesystem::path(*m_options.filterStore));

    std::optional<Catalogue> catalogue;
    if (m_options.catalogueFile) {
        auto text = readText(*m_options.catalogueFile);
        if (!text)
            return fail("cannot read " + *m_options.catalogueFile);
        auto loaded = Catalogue::fromData(*text);
        if (!loaded)
            return fail("the catalogue cannot be used: " + loaded.error().describe());
        catalogue = std::move(*loaded);
    } else {
        auto loaded = Catalogue::sharedBundled();
        if (!loaded)
            return fail("the catalogue cannot be used: " + loaded.error().describe());
        catalogue = std::move(*loaded);
    }

    std::optional<Board> board;
    if (m_options.boardFile) {
        auto document = readJSON(*m_options.boardFile);
        if (!document)
            return fail(document.error());
        auto decoded = Board::decode(*document);
        if (!decoded)
            return fail(*m_options.boardFile + " is not a board: " + decoded.error().describe());
        board = std::move(*decoded);
    } else {
        std::vector<Pane> panes;
        for (const auto& file : m_options.paneFiles) {
            auto document = readJSON(file);
            if (!document)
                return fail(document.error());
            auto decoded = Pane::decode(*document);
            if (!decoded)
                return fail(file + " is not a pane: " + decoded.error().describe());
            panes.push_back(std::move(*decoded));
        }
        board.emplace("lumora-pane-host", std::move(panes));
    }
    if (board->panes.empty())
        return fail("there are no panes to show");
    // A board's panes are told apart by id: a pane file given twice shows two panes.
    std::set<UUID> seen;
    for (Pane& pane : board->panes) {
        if (!seen.insert(pane.id).second) {
            pane.id = UUID::random();
            seen.insert(pane.id);
        }
    }
    if (m_options.url) {
        for (Pane& pane : board->panes)
            pane.url = *m_options.url;
        board->url = *m_options.url;
    }
    int paneCount = static_cast<int>(board->panes.size());
    for (const auto& [pane, file] : m_options.snapshots) {
        if (pane >= paneCount) {
            std::cerr << "lumora-pane-host: --snapshot names pane " << pane << " of " << paneCount << "\n" << usageText;
            return exitUsage;
        }
    }

    registerActions();
    registerMoreActions();
    if (m_options.downloadTo) {
        std::string folder = *m_options.downloadTo;
        unsigned wait = static_cast<unsigned>(m_options.chooserWait);
        PaneRuntime::setDownloadChooser([this, folder, wait](GtkWidget*, const std::string& name, PaneDownloads::Answer answer) {
            m_printer.print("chooser", std::nullopt, JSON { { "name", name } });
            std::optional<std::string> path;
            if (folder != "cancel")
                path = folder + "/" + (name.empty() ? std::string("download") : name);
            // Answered later, as a user would.
            MainLoopTask::detached(wait, [answer = std::move(answer), path] { answer(path); });
        });
    }
    if (m_options.stepsFile) {
        auto document = readJSON(*m_options.stepsFile);
        if (!document)
            return fail(document.error());
        auto steps = m_runner.parse(*document, paneCount);
        if (!steps)
            return fail(*m_options.stepsFile + ": " + steps.error());
        m_steps = std::move(*steps);
    }

    std::vector<ResolvedPane> resolved;
    for (const Pane& pane : board->panes) {
        auto result = Resolver::resolve(pane, *catalogue, 0);
        if (!result)
            return fail("pane " + pane.id.string() + " does not resolve: " + result.error().code);
        resolved.push_back(std::move(*result));
    }

    if (!gtk_init_check())
        return fail("no display to open a window on");
    m_loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, [](gpointer data) -> gboolean {
        auto* tool = static_cast<Tool*>(data);
        tool->m_exitCode = exitFailure;
        tool->quit();
        return G_SOURCE_REMOVE;
    }, this);
    g_unix_signal_add(SIGINT, [](gpointer data) -> gboolean {
        auto* tool = static_cast<Tool*>(data);
        tool->m_exitCode = exitFailure;
        tool->quit();
        return G_SOURCE_REMOVE;
    }, this);

    double totalWidth = 0;
    double tallest = 0;
    for (const auto& pane : resolved) {
        totalWidth += pane.screen().w;
        tallest = std::max(tallest, pane.screen().h);
    }
    double scale = m_options.scale.value_or(
        std::min({ 1.0, maximumWindowWidth / std::max(totalWidth, 1.0), maximumWindowHeight / std::max(tallest, 1.0) }));
    // The device hosts are gtkmm widgets.
    Gtk::init_gtkmm_internals();

    for (int i = 0; i < paneCount; ++i)
        m_printer.number(board->panes[i].id, i);
    m_session = std::make_shared<SessionDouble>(std::move(*catalogue), *board, PaneRuntime::make, m_printer);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    int windowWidth = 0;
    int windowHeight = 0;
    for (int i = 0; i < paneCount; ++i) {
        const Pane& pane = m_session->board().panes[i];
        auto runtime = std::static_pointer_cast<PaneRuntime>(m_session->runtime(pane));
        if (m_options.requestTimeout)
            runtime->setRequestTimeout(std::chrono::milliseconds(*m_options.requestTimeout));
        if (m_options.stallTimeout)
            runtime->setStallTimeout(std::chrono::milliseconds(*m_options.stallTimeout));
        if (m_options.noLiveUnderlay)
            runtime->setLiveUnderlayEnabled(false);
        watch(i, *runtime);
        auto surface = std::make_unique<DeviceSurface>(runtime, pane, resolved[i], scale);
        surface->host().tapped.connect([this, i](ClickTarget target) {
            m_printer.print("tap", i, JSON { { "region", clickTargetName(target) } });
        });
        gtk_box_append(GTK_BOX(row), surface->widget().gobj());
        Size size = DeviceSurface::sizeThatFits(resolved[i], scale);
        windowWidth += int(std::lround(size.width));
        windowHeight = std::max(windowHeight, int(std::lround(size.height)));
        m_panes.push_back({ std::move(runtime), std::move(surface), nullptr });
    }

    m_window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(m_window), "lumora-pane-host");
    gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(m_window), windowWidth, windowHeight);
    gtk_window_set_child(GTK_WINDOW(m_window), row);
    // Web views lay out only inside a window that has been presented.
    gtk_window_present(GTK_WINDOW(m_window));

    m_input = RealInput::open();
    m_settleStart = g_get_monotonic_time();
    waitForPanes();
    if (!m_quitting)
        g_main_loop_run(m_loop);

    for (auto& entry : m_panes) {
        entry.sheet.reset();
        entry.runtime->stop();
    }
    gtk_window_destroy(GTK_WINDOW(m_window));
    m_panes.clear();
    m_session.reset();
    g_main_loop_unref(m_loop);
    return m_exitCode;
}

}

}

int main(int argc, char** argv)
{
    using namespace lumora::panehost;
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word == "--help" || word == "-h") {
            std::cout << usageText;
            return exitOK;
        }
    }
    auto options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << usageText;
        return exitUsage;
    }
    Tool tool(std::move(*options));
    return tool.run();
}
