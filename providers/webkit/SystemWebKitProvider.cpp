// Renderer: creation, the set-up phase up to the first navigation, cancellation and the building
// blocks every phase uses (script evaluation, pauses, tear-down, the ending).
#include "providers/webkit/SystemWebKitProvider.h"

#include "core/linking/PageBridge.h"
#include "providers/base/ProviderDataDirectory.h"
#include "web/RuleListInstaller.h"
#include "web/RuleListStore.h"
#include "web/ScriptValue.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace lumora {

std::shared_ptr<Renderer> Renderer::create(RenderEnvironment environment)
{
    return std::shared_ptr<Renderer>(new Renderer(std::move(environment)));
}

Renderer::Renderer(RenderEnvironment environment)
    : m_environment(std::move(environment))
    , m_started(std::chrono::steady_clock::now())
{
}

Renderer::~Renderer()
{
    disconnectDelegate();
    if (m_requestTimeout)
        g_source_remove(m_requestTimeout);
}

std::filesystem::path Renderer::filterStoreFolder()
{
    return IOSSimulatorProvider::dataDirectory() / std::string(filterStoreFolderName);
}

void Renderer::render(const JSON& job, Completion done)
{
    m_done = std::move(done);
    auto checked = RenderJob::check(job, m_environment);
    if (!checked) {
        fail(std::move(checked.error()));
        return;
    }
    m_state = std::make_unique<RenderState>(std::move(*checked));
    m_phases.mark("job");
    // The web view's configuration begins with its user-content manager, which takes the content
    // rules before any page script or page.
    m_state->contentManager = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // A display first: without one GTK is not initialised and no web view can be made.
    if (!requireDisplay())
        return;
    // Then the web view: its network process starts while the content rules load (the page
    // itself loads only once they are in).
    createWebView();
    m_phases.mark("web view");
    installAnalytics();
}

void Renderer::cancel()
{
    if (auto web = m_activeWeb.get())
        webkit_web_view_stop_loading(web.get());
    if (m_state && m_state->window) {
        m_state->window->close();
    } else if (auto window = m_activeWindow.get()) {
        gtk_widget_set_visible(GTK_WIDGET(window.get()), FALSE);
        gtk_window_destroy(window.get());
    }
}

// MARK: Set-up

namespace {

RuleListInstaller::Add adder(GRef<WebKitUserContentManager> manager)
{
    return [manager = std::move(manager)](const std::shared_ptr<const RuleList>& list) {
        if (list && list->filter())
            webkit_user_content_manager_add_filter(manager.get(), list->filter());
    };
}

std::shared_ptr<RuleListStore> filterStore()
{
    // The store the panes use, so a list compiled by either serves both.
    static std::shared_ptr<RuleListStore> store = std::make_shared<FilterStore>(Renderer::filterStoreFolder());
    return store;
}

void addScript(WebKitUserContentManager* manager, const std::string& source)
{
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// The main screen: X11's primary monitor, else the first of the display's list.
GRef<GdkMonitor> mainMonitor(GdkDisplay* display)
{
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        if (GdkMonitor* primary = gdk_x11_display_get_primary_monitor(display))
            return GRef<GdkMonitor>(primary);
    }
#endif
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) == 0)
        return {};
    return GRef<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
}

}

void Renderer::installAnalytics()
{
    if (!m_state->job.blockAnalytics) {
        installLoopbackOnly();
        return;
    }
    std::weak_ptr<Renderer> weak = weak_from_this();
    RuleListInstaller::installAnalytics(m_state->job.analyticsFilters, filterStore(), adder(m_state->contentManager),
        [weak](std::optional<std::string> error) {
            auto self = weak.lock();
            if (!self || !self->running())
                return;
            if (error)
                self->fail(ProviderFailure { *error, std::string(ProviderFailure::providerFailed) });
            else
                self->installLoopbackOnly();
        });
}

// The navigation policy looks at navigations only: in test and QA runs the panes' loopback-only
// rules also keep images, fetches and sockets of the page on this machine.
void Renderer::installLoopbackOnly()
{
    if (!m_environment.testOrQARun) {
        rulesInstalled();
        return;
    }
    std::weak_ptr<Renderer> weak = weak_from_this();
    RuleListInstaller::installLoopbackOnly(filterStore(), adder(m_state->contentManager), [weak](std::optional<std::string> error) {
        auto self = weak.lock();
        if (!self || !self->running())
            return;
        if (error)
            self->fail(ProviderFailure { *error, std::string(ProviderFailure::providerFailed) });
        else
            self->rulesInstalled();
    });
}

bool Renderer::requireDisplay()
{
    GdkDisplay* display = gdk_display_get_default();
    GRef<GdkMonitor> monitor = display ? mainMonitor(display) : GRef<GdkMonitor>();
    if (!monitor) {
        fail(ProviderFailure { std::string(noDisplayMessage), std::string(ProviderFailure::providerFailed) });
        return false;
    }
    m_state->monitor = std::move(monitor);
    return true;
}

void Renderer::rulesInstalled()
{
    m_phases.mark("content rules");
    // Showing the window keeps the main loop busy for a while; the quit poll gets its turn first.
    soon([](Renderer& self) { self.showWindow(); });
}

void Renderer::createWebView()
{
    RenderState& state = *m_state;
    const RenderJob& job = state.job;

    // A store of its own that keeps nothing: no cookie, cache or storage outlives the render or
    // reaches another one. WebKitGTK has no content mode and no inactive scheduling policy to set;
    // the page runs unthrottled because its window is mapped.
    state.session = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());

    WebKitUserContentManager* manager = state.contentManager.get();
    addScript(manager, RenderSteps::trackerScript(job.analyticsFilters));
    if (job.mobile) {
        addScript(manager, std::string(PageBridge::mobileScrollbarScript()));
        // Safe-area insets stay zero; the viewport units are set once the layout width is known.
        PageBridge::Values zero { { "top", 0.0 }, { "right", 0.0 }, { "bottom", 0.0 }, { "left", 0.0 } };
        addScript(manager, PageBridge::emulationScript(zero, {}));
    }

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", state.session.get(),
        "user-content-manager", manager, nullptr));
    state.webView = GRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
    m_activeWeb.set(view);

    // Until the page's viewport meta is known the page lays out at the frame's own width.
    state.layout = { job.viewportWidth, job.viewportHeight, job.viewportWidth, state.resolved.small().h };
}

void Renderer::showWindow()
{
    RenderState& state = *m_state;
    state.window = std::make_unique<RenderWindow>(state.webView.get(), state.monitor.get(), state.layout);
    m_activeWindow.set(state.window->window());
    state.window->show();
    RenderWindow::Frame frame = state.window->frame();
    providerDiagnostic("visible render window frame " + RenderSteps::rectangle(frame.x, frame.y, frame.width, frame.height)
        + "; alpha=" + RenderSteps::number(state.window->alpha()) + "; key=" + RenderSteps::flag(state.window->isKey()));
    m_phases.mark("window");
    soon([](Renderer& self) { self.beginNavigation(); });
}

void Renderer::beginNavigation()
{
    RenderState& state = *m_state;
    // WebKitGTK has no appearance per view: the page's colour scheme follows GTK's, which is set
    // for the whole process (it renders once).
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", state.job.target["theme"].string() == "dark",
        nullptr);
    // The catalogue's user agent, as it is (not trimmed).
    webkit_settings_set_user_agent(webkit_web_view_get_settings(state.webView.get()), state.resolved.ua().c_str());
    connectDelegate();

    m_awaitingNavigation = true;
    providerDiagnostic("navigation started");
    m_phases.mark("navigation start");
    std::weak_ptr<Renderer> weak = weak_from_this();
    auto* holder = new std::weak_ptr<Renderer>(weak);
    m_requestTimeout = g_timeout_add_full(G_PRIORITY_DEFAULT, RenderSteps::requestTimeoutMilliseconds,
        [](gpointer data) -> gboolean {
            if (auto self = static_cast<std::weak_ptr<Renderer>*>(data)->lock()) {
                self->m_requestTimeout = 0;
                self->failNavigation(LoadError { G_IO_ERROR, G_IO_ERROR_TIMED_OUT, std::string(RenderSteps::requestTimeoutMessage) });
            }
            return G_SOURCE_REMOVE;
        },
        holder, [](gpointer data) { delete static_cast<std::weak_ptr<Renderer>*>(data); });
    webkit_web_view_load_uri(m_state->webView.get(), m_state->job.url.c_str());
}

// MARK: Building blocks

void Renderer::evaluate(std::string_view script, std::optional<std::string_view> world, ScriptStep next)
{
    struct Evaluation {
        std::weak_ptr<Renderer> renderer;
        ScriptStep next;
    };
    std::string worldName(world.value_or(""));
    webkit_web_view_evaluate_javascript(m_state->webView.get(), script.data(), static_cast<gssize>(script.size()),
        world ? worldName.c_str() : nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            ScriptResult outcome = error
                ? ScriptResult(Unexpected(RenderError(ProviderFailure { error->message ? error->message : "The page script failed",
                      std::string(ProviderFailure::providerFailed) })))
                : ScriptResult(jsonFromScriptValue(value));
            if (error)
                g_error_free(error);
            if (value)
                g_object_unref(value);
            auto self = evaluation->renderer.lock();
            if (self && self->running())
                evaluation->next(*self, std::move(outcome));
        },
        new Evaluation { weak_from_this(), std::move(next) });
}

void Renderer::after(unsigned milliseconds, Step next)
{
    struct Pause {
        std::weak_ptr<Renderer> renderer;
        Step next;
    };
    g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds,
        [](gpointer data) -> gboolean {
            auto* pause = static_cast<Pause*>(data);
            auto self = pause->renderer.lock();
            if (self && self->running())
                pause->next(*self);
            return G_SOURCE_REMOVE;
        },
        new Pause { weak_from_this(), std::move(next) }, [](gpointer data) { delete static_cast<Pause*>(data); });
}

void Renderer::soon(Step next)
{
    struct Pending {
        std::weak_ptr<Renderer> renderer;
        Step next;
    };
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            auto self = pending->renderer.lock();
            if (self && self->running())
                pending->next(*self);
            return G_SOURCE_REMOVE;
        },
        new Pending { weak_from_this(), std::move(next) }, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void Renderer::tearDown()
{
    m_awaitingNavigation = false;
    if (m_requestTimeout) {
        g_source_remove(m_requestTimeout);
        m_requestTimeout = 0;
    }
    if (!m_state)
        return;
    if (m_state->webView)
        webkit_web_view_stop_loading(m_state->webView.get());
    disconnectDelegate();
    if (m_state->contentManager)
        webkit_user_content_manager_remove_all_scripts(m_state->contentManager.get());
    if (m_state->window)
        m_state->window->close();
}

void Renderer::fail(RenderError error)
{
    if (!m_done)
        return;
    tearDown();
    auto done = std::exchange(m_done, nullptr);
    done(Unexpected(std::move(error)));
}

void Renderer::finish(JSON record)
{
    if (!m_done)
        return;
    tearDown();
    auto done = std::exchange(m_done, nullptr);
    done(std::move(record));
}

}
