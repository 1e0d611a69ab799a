// lumora-page-harness: loopback pages in real web views with the panes' page scripts installed
// as the application installs them; runs timed steps and prints every page message as one JSON
// line on standard output.
//
//   lumora-page-harness --base-url http://127.0.0.1:PORT --scenario FILE
//                       [--library-root DIR] [--filter-store DIR] [--timeout MS]
//   lumora-page-harness --compile-rules FILE [--filter-store DIR]
//
// Output lines (keys sorted): {"event":"ready"|"message"|"result"|"error"|"blocked"|
// "load-failed"|"compiled"|"done"|"timeout", "pane", "t" (ms since start), …}.
// Only loopback addresses are ever loaded: the base URL must be one, navigations elsewhere are
// refused, and every pane carries the loopback-only content filter of test runs.

#include "core/base/JSON.h"
#include "core/base/ResourceBundle.h"
#include "core/scripts/AnalyticsRules.h"
#include "tools/lumora-page-harness/PageScripts.h"
#include "tools/lumora-page-harness/Scenario.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace lumora::harness {

namespace {

constexpr int exitUsage = 64;

struct Pane;

struct Harness {
    Scenario scenario;
    std::string baseURL;
    std::string storePath;
    bool ownStore = false;
    gint64 start = 0;
    GMainLoop* loop = nullptr;
    int exitCode = 0;
    WebKitUserContentFilterStore* store = nullptr;
    WebKitUserContentFilter* loopbackFilter = nullptr;
    std::vector<std::unique_ptr<Pane>> panes;
    std::size_t pendingCompilations = 0;
    std::size_t pendingLoads = 0;
    std::size_t nextStep = 0;
    GtkWidget* window = nullptr;
    bool finished = false;

    double now() const { return static_cast<double>(g_get_monotonic_time() - start) / 1000.0; }
    void emit(JSON line);
    void fail(const std::string& stage, const std::string& message);
    void finish(int code);
    Pane* pane(const std::string& name);
};

struct Pane {
    Harness* harness = nullptr;
    PaneSetup setup;
    WebKitUserContentManager* content = nullptr;
    WebKitUserContentFilter* analyticsFilter = nullptr;
    WebKitWebView* view = nullptr;
    bool loaded = false;
};

void Harness::emit(JSON line)
{
    line = line.with("t", now());
    std::string text = line.encode();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Harness::fail(const std::string& stage, const std::string& message)
{
    emit(JSON { { "event", "error" }, { "stage", stage }, { "message", message } });
    finish(1);
}

void Harness::finish(int code)
{
    if (finished)
        return;
    finished = true;
    exitCode = code;
    g_main_loop_quit(loop);
}

Pane* Harness::pane(const std::string& name)
{
    for (auto& pane : panes) {
        if (pane->setup.name == name)
            return pane.get();
    }
    return nullptr;
}

JSON valueToJSON(JSCValue* value)
{
    if (!value || jsc_value_is_undefined(value))
        return JSON();
    g_autofree char* text = jsc_value_to_json(value, 0);
    if (!text)
        return JSON();
    auto decoded = JSON::decode(text);
    return decoded ? *decoded : JSON(std::string(text));
}

std::string text(const char* value)
{
    return value ? std::string(value) : std::string();
}

bool allowedURI(const char* uri)
{
    if (!uri)
        return false;
    std::string_view text(uri);
    return AnalyticsRules::isLoopback(text) || text.starts_with("about:") || text.starts_with("data:") || text.starts_with("blob:");
}

// ---- steps ----

void runNextStep(Harness* harness);

struct StepCall {
    Harness* harness;
    std::string pane;
    std::string label;
    std::size_t index;
};

void reportResult(StepCall* call, JSCValue* value, GError* error)
{
    if (error) {
        call->harness->emit(JSON { { "event", "result" }, { "pane", call->pane }, { "label", call->label },
            { "step", static_cast<double>(call->index) }, { "error", std::string(error->message) } });
    } else {
        call->harness->emit(JSON { { "event", "result" }, { "pane", call->pane }, { "label", call->label },
            { "step", static_cast<double>(call->index) }, { "value", valueToJSON(value) } });
    }
}

// Reports one finished script step (function call or evaluation) and moves on to the next.
void finishStep(std::unique_ptr<StepCall> call, JSCValue* value, GError* error)
{
    reportResult(call.get(), value, error);
    if (value)
        g_object_unref(value);
    if (error)
        g_error_free(error);
    runNextStep(call->harness);
}

void functionDone(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    finishStep(std::unique_ptr<StepCall>(static_cast<StepCall*>(data)), value, error);
}

void scriptDone(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    finishStep(std::unique_ptr<StepCall>(static_cast<StepCall*>(data)), value, error);
}

void callFunction(Harness* harness, Pane* pane, const Step& step, const std::string& body)
{
    auto* call = new StepCall { harness, pane->setup.name, step.label, harness->nextStep - 1 };
    webkit_web_view_call_async_javascript_function(pane->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr, functionDone, call);
}

std::string clickBody(const std::string& selector)
{
    // Synthesised input: the web engine offers no way to inject native events, so the harness
    // dispatches what a mouse press and release would, and moves focus as a click does.
    return "const selector = " + JSON(selector).encode() + R"JS(;
const el = document.querySelector(selector);
if (!el) throw new Error('no element matches ' + selector);
const r = el.getBoundingClientRect();
const base = { bubbles: true, cancelable: true, composed: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2,
  button: 0, pointerId: 1, pointerType: 'mouse', isPrimary: true, view: window };
el.dispatchEvent(new PointerEvent('pointerdown', { ...base, buttons: 1 }));
el.dispatchEvent(new MouseEvent('mousedown', { ...base, buttons: 1 }));
if (typeof el.focus === 'function') el.focus();
el.dispatchEvent(new PointerEvent('pointerup', { ...base, buttons: 0 }));
el.dispatchEvent(new MouseEvent('mouseup', { ...base, buttons: 0 }));
el.click();
return el.localName;)JS";
}

struct ScrollRun {
    Harness* harness;
    Pane* pane;
    Step step;
    int done = 0;
};

gboolean scrollTick(gpointer data)
{
    auto* run = static_cast<ScrollRun*>(data);
    std::string body;
    if (run->step.scrollTo)
        body = "window.scrollTo(0, " + JSON(*run->step.scrollTo).encode() + ");";
    else
        body = "window.scrollBy(0, " + JSON(run->step.scrollBy).encode() + ");";
    webkit_web_view_evaluate_javascript(run->pane->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (++run->done < run->step.count)
        return G_SOURCE_CONTINUE;
    Harness* harness = run->harness;
    delete run;
    runNextStep(harness);
    return G_SOURCE_REMOVE;
}

void executeStep(Harness* harness, const Step& step)
{
    Pane* pane = harness->pane(step.pane);
    switch (step.kind) {
    case Step::Kind::Wait:
        g_timeout_add(static_cast<guint>(step.wait), [](gpointer data) -> gboolean {
            runNextStep(static_cast<Harness*>(data));
            return G_SOURCE_REMOVE;
        }, harness);
        return;
    case Step::Kind::Evaluate:
        callFunction(harness, pane, step, step.text);
        return;
    case Step::Kind::Click:
        callFunction(harness, pane, step, clickBody(step.text));
        return;
    case Step::Kind::Inject: {
        auto text = pageScript(step.text, step.arguments);
        if (!text) {
            harness->fail("inject", text.error());
            return;
        }
        auto* call = new StepCall { harness, pane->setup.name, step.label.empty() ? step.text : step.label, harness->nextStep - 1 };
        webkit_web_view_evaluate_javascript(pane->view, text->c_str(), -1, nullptr, nullptr, nullptr, scriptDone, call);
        return;
    }
    case Step::Kind::Scroll: {
        auto* run = new ScrollRun { harness, pane, step };
        g_timeout_add(static_cast<guint>(step.interval), scrollTick, run);
        return;
    }
    case Step::Kind::Navigate: {
        std::string uri = harness->baseURL + step.text;
        pane->loaded = false;
        webkit_web_view_load_uri(pane->view, uri.c_str());
        // The next step waits for the load to finish (see loadChanged).
        return;
    }
    }
}

void runNextStep(Harness* harness)
{
    if (harness->finished)
        return;
    if (harness->nextStep >= harness->scenario.steps.size()) {
        g_timeout_add(static_cast<guint>(harness->scenario.settle), [](gpointer data) -> gboolean {
            auto* h = static_cast<Harness*>(data);
            h->emit(JSON { { "event", "done" } });
            h->finish(0);
            return G_SOURCE_REMOVE;
        }, harness);
        return;
    }
    const Step& step = harness->scenario.steps[harness->nextStep++];
    if (step.after <= 0) {
        executeStep(harness, step);
        return;
    }
    struct Delayed {
        Harness* harness;
        const Step* step;
    };
    g_timeout_add(static_cast<guint>(step.after), [](gpointer data) -> gboolean {
        std::unique_ptr<Delayed> delayed(static_cast<Delayed*>(data));
        if (!delayed->harness->finished)
            executeStep(delayed->harness, *delayed->step);
        return G_SOURCE_REMOVE;
    }, new Delayed { harness, &step });
}

// ---- web views ----

void scriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data)
{
    auto* pane = static_cast<Pane*>(data);
    pane->harness->emit(JSON { { "event", "message" }, { "pane", pane->setup.name }, { "message", valueToJSON(value) } });
}

void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* pane = static_cast<Pane*>(data);
    if (event != WEBKIT_LOAD_FINISHED || pane->loaded)
        return;
    pane->loaded = true;
    Harness* harness = pane->harness;
    harness->emit(JSON { { "event", "ready" }, { "pane", pane->setup.name }, { "url", text(webkit_web_view_get_uri(view)) } });
    if (harness->pendingLoads > 0) {
        if (--harness->pendingLoads == 0)
            runNextStep(harness);
        return;
    }
    // A load started by a navigate step.
    runNextStep(harness);
}

gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data)
{
    auto* pane = static_cast<Pane*>(data);
    pane->harness->emit(JSON { { "event", "load-failed" }, { "pane", pane->setup.name }, { "url", text(uri) },
        { "message", std::string(error ? error->message : "") } });
    return FALSE;
}

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (allowedURI(uri))
        return FALSE;
    auto* pane = static_cast<Pane*>(data);
    pane->harness->emit(JSON { { "event", "blocked" }, { "pane", pane->setup.name }, { "url", text(uri) } });
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* refuseNewWindow(WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr;
}

gboolean refusePermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
    webkit_permission_request_deny(request);
    return TRUE;
}

bool installScripts(Pane* pane)
{
    auto scripts = paneScripts(pane->setup);
    if (!scripts) {
        pane->harness->fail("scripts", scripts.error());
        return false;
    }
    for (const auto& script : *scripts) {
        auto frames = script.allFrames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
        auto time = script.atEnd ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
        WebKitUserScript* user = script.world.empty()
            ? webkit_user_script_new(script.source.c_str(), frames, time, nullptr, nullptr)
            : webkit_user_script_new_for_world(script.source.c_str(), frames, time, script.world.c_str(), nullptr, nullptr);
        webkit_user_content_manager_add_script(pane->content, user);
        webkit_user_script_unref(user);
    }
    return true;
}

// WebKitGTK ships the Screen Orientation API switched off; the orientation emulation needs
// `screen.orientation` to exist, so panes switch it on as the application's panes must.
void enableScreenOrientation(WebKitWebView* view)
{
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::string_view(webkit_feature_get_identifier(feature)) == "ScreenOrientationAPI")
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
}

void createViews(Harness* harness)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    int totalWidth = 0;
    int maxHeight = 0;
    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    WebKitWebView* first = nullptr;
    for (auto& pane : harness->panes) {
        pane->content = webkit_user_content_manager_new();
        std::string handler(PageBridge::messageHandlerName);
        std::string world(PageBridge::scriptWorldName);
        g_signal_connect(pane->content, ("script-message-received::" + handler).c_str(), G_CALLBACK(scriptMessage), pane.get());
        webkit_user_content_manager_register_script_message_handler(pane->content, handler.c_str(), world.c_str());
        webkit_user_content_manager_add_filter(pane->content, harness->loopbackFilter);
        if (pane->analyticsFilter)
            webkit_user_content_manager_add_filter(pane->content, pane->analyticsFilter);
        if (pane->setup.scripts && !installScripts(pane.get()))
            return;
        // Panes share one web process, as the panes of a board do.
        if (first) {
            pane->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first,
                "user-content-manager", pane->content, nullptr));
        } else {
            pane->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                "user-content-manager", pane->content, nullptr));
            first = pane->view;
        }
        enableScreenOrientation(pane->view);
        gtk_widget_set_size_request(GTK_WIDGET(pane->view), pane->setup.width, pane->setup.height);
        gtk_widget_set_hexpand(GTK_WIDGET(pane->view), FALSE);
        gtk_widget_set_vexpand(GTK_WIDGET(pane->view), FALSE);
        gtk_widget_set_valign(GTK_WIDGET(pane->view), GTK_ALIGN_START);
        g_signal_connect(pane->view, "load-changed", G_CALLBACK(loadChanged), pane.get());
        g_signal_connect(pane->view, "load-failed", G_CALLBACK(loadFailed), pane.get());
        g_signal_connect(pane->view, "decide-policy", G_CALLBACK(decidePolicy), pane.get());
        g_signal_connect(pane->view, "create", G_CALLBACK(refuseNewWindow), pane.get());
        g_signal_connect(pane->view, "permission-request", G_CALLBACK(refusePermission), pane.get());
        gtk_box_append(GTK_BOX(box), GTK_WIDGET(pane->view));
        totalWidth += pane->setup.width;
        maxHeight = std::max(maxHeight, pane->setup.height);
    }
    g_object_unref(session);
    harness->window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(harness->window), "lumora-page-harness");
    gtk_window_set_decorated(GTK_WINDOW(harness->window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(harness->window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(harness->window), totalWidth, maxHeight);
    gtk_window_set_child(GTK_WINDOW(harness->window), box);
    // Web views lay out only inside a window that has been presented.
    gtk_window_present(GTK_WINDOW(harness->window));
    harness->pendingLoads = harness->panes.size();
    for (auto& pane : harness->panes) {
        std::string uri = harness->baseURL + pane->setup.path;
        webkit_web_view_load_uri(pane->view, uri.c_str());
    }
}

// ---- content filters ----

struct Compilation {
    Harness* harness;
    std::function<void(WebKitUserContentFilter*)> done;
    std::string what;
};

void filterSaved(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Compilation> compilation(static_cast<Compilation*>(data));
    GError* error = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
    if (!filter) {
        compilation->harness->fail("compile", compilation->what + ": " + (error ? error->message : "no filter"));
        if (error)
            g_error_free(error);
        return;
    }
    compilation->done(filter);
}

void compile(Harness* harness, const std::string& identifier, const std::string& rules, std::string what,
    std::function<void(WebKitUserContentFilter*)> done)
{
    GBytes* bytes = g_bytes_new(rules.data(), rules.size());
    webkit_user_content_filter_store_save(harness->store, identifier.c_str(), bytes, nullptr, filterSaved,
        new Compilation { harness, std::move(done), std::move(what) });
    g_bytes_unref(bytes);
}

void compiled(Harness* harness)
{
    if (--harness->pendingCompilations == 0)
        createViews(harness);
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

int usage()
{
    std::cerr << "usage: lumora-page-harness --base-url http://127.0.0.1:PORT --scenario FILE\n"
                 "                           [--library-root DIR] [--filter-store DIR] [--timeout MS]\n"
                 "       lumora-page-harness --compile-rules FILE [--filter-store DIR]\n";
    return exitUsage;
}

}

int run(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (!word.starts_with("--") || i + 1 >= argc)
            return usage();
        options[word.substr(2)] = argv[++i];
    }
    for (auto& [name, value] : options) {
        if (name != "base-url" && name != "scenario" && name != "library-root" && name != "filter-store" && name != "timeout" && name != "compile-rules")
            return usage();
    }

    Harness harness;
    harness.start = g_get_monotonic_time();
    if (options.count("library-root"))
        ResourceBundle::overrideLibraryRoot(std::filesystem::path(options["library-root"]));

    bool compileOnly = options.count("compile-rules") > 0;
    std::string rulesToCompile;
    if (compileOnly) {
        auto text = readText(options["compile-rules"]);
        if (!text) {
            std::cerr << "lumora-page-harness: cannot read " << options["compile-rules"] << "\n";
            return 1;
        }
        rulesToCompile = *text;
    } else {
        if (!options.count("base-url") || !options.count("scenario"))
            return usage();
        harness.baseURL = options["base-url"];
        while (!harness.baseURL.empty() && harness.baseURL.back() == '/')
            harness.baseURL.pop_back();
        if (!AnalyticsRules::isLoopback(harness.baseURL)) {
            std::cerr << "lumora-page-harness: the base URL must be a loopback address\n";
            return exitUsage;
        }
        auto text = readText(options["scenario"]);
        if (!text) {
            std::cerr << "lumora-page-harness: cannot read " << options["scenario"] << "\n";
            return 1;
        }
        auto document = JSON::decode(*text);
        if (!document) {
            std::cerr << "lumora-page-harness: the scenario is not JSON: " << document.error().describe() << "\n";
            return 1;
        }
        auto scenario = Scenario::parse(*document);
        if (!scenario) {
            std::cerr << "lumora-page-harness: " << scenario.error() << "\n";
            return 1;
        }
        harness.scenario = std::move(*scenario);
    }

    int timeout = 20000;
    if (options.count("timeout"))
        timeout = std::max(1000, std::atoi(options["timeout"].c_str()));

    if (options.count("filter-store")) {
        harness.storePath = options["filter-store"];
    } else {
        // The compiled filters stay private to this run.
        g_autofree char* folder = g_dir_make_tmp("lumora-harness-XXXXXX", nullptr);
        if (!folder) {
            std::cerr << "lumora-page-harness: cannot create a filter store folder\n";
            return 1;
        }
        harness.storePath = folder;
        harness.ownStore = true;
    }

    gtk_init();
    harness.loop = g_main_loop_new(nullptr, FALSE);
    harness.store = webkit_user_content_filter_store_new(harness.storePath.c_str());

    g_timeout_add(static_cast<guint>(timeout), [](gpointer data) -> gboolean {
        auto* h = static_cast<Harness*>(data);
        h->emit(JSON { { "event", "timeout" } });
        h->finish(2);
        return G_SOURCE_REMOVE;
    }, &harness);

    if (compileOnly) {
        harness.pendingCompilations = 1;
        compile(&harness, "harness-rules", rulesToCompile, "rules", [&harness](WebKitUserContentFilter* filter) {
            harness.emit(JSON { { "event", "compiled" }, { "identifier", std::string(webkit_user_content_filter_get_identifier(filter)) } });
            webkit_user_content_filter_unref(filter);
            harness.finish(0);
        });
    } else {
        for (auto& setup : harness.scenario.panes) {
            auto pane = std::make_unique<Pane>();
            pane->harness = &harness;
            pane->setup = setup;
            harness.panes.push_back(std::move(pane));
        }
        harness.pendingCompilations = 1;
        for (auto& pane : harness.panes) {
            if (!pane->setup.analytics)
                continue;
            auto rules = AnalyticsRules::encodedRules(pane->setup.analyticsFilters);
            if (!rules) {
                harness.emit(JSON { { "event", "error" }, { "stage", "analytics" }, { "pane", pane->setup.name },
                    { "message", rules.error().message }, { "code", rules.error().code } });
                return 1;
            }
            ++harness.pendingCompilations;
            Pane* target = pane.get();
            compile(&harness, "harness-analytics-" + pane->setup.name, *rules, "analytics rules of " + pane->setup.name,
                [&harness, target](WebKitUserContentFilter* filter) {
                    target->analyticsFilter = filter;
                    compiled(&harness);
                });
        }
        compile(&harness, "harness-loopback-only", std::string(AnalyticsRules::loopbackOnlyRules()), "loopback rules", [&harness](WebKitUserContentFilter* filter) {
            harness.loopbackFilter = filter;
            compiled(&harness);
        });
    }

    g_main_loop_run(harness.loop);

    if (harness.window)
        gtk_window_destroy(GTK_WINDOW(harness.window));
    for (auto& pane : harness.panes) {
        if (pane->analyticsFilter)
            webkit_user_content_filter_unref(pane->analyticsFilter);
        if (pane->content)
            g_object_unref(pane->content);
    }
    if (harness.loopbackFilter)
        webkit_user_content_filter_unref(harness.loopbackFilter);
    g_object_unref(harness.store);
    g_main_loop_unref(harness.loop);
    if (harness.ownStore) {
        std::error_code ignored;
        std::filesystem::remove_all(harness.storePath, ignored);
    }
    return harness.exitCode;
}

}

int main(int argc, char** argv)
{
    return lumora::harness::run(argc, argv);
}
