#include "providers/SystemWebKitProvider.h"

#include "providers/ProviderDataDirectory.h"
#include "web/RuleListInstaller.h"
#include "web/RuleListStore.h"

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
    // The web view's configuration begins with its user-content manager, which takes the content
    // rules before any page script or page.
    m_state->contentManager = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    installAnalytics();
}

void Renderer::cancel()
{
    if (auto web = m_activeWeb.get())
        webkit_web_view_stop_loading(web.get());
    if (auto window = m_activeWindow.get()) {
        gtk_widget_set_visible(GTK_WIDGET(window.get()), FALSE);
        gtk_window_destroy(window.get());
    }
}

void Renderer::installAnalytics()
{
    if (!m_state->job.blockAnalytics) {
        requireDisplay();
        return;
    }
    // The store the panes use, so a list compiled by either serves both.
    auto store = std::make_shared<FilterStore>(filterStoreFolder());
    std::weak_ptr<Renderer> weak = weak_from_this();
    RuleListInstaller::installAnalytics(
        m_state->job.analyticsFilters, std::move(store),
        [weak](const std::shared_ptr<const RuleList>& list) {
            auto self = weak.lock();
            if (self && self->m_state && list && list->filter())
                webkit_user_content_manager_add_filter(self->m_state->contentManager.get(), list->filter());
        },
        [weak](std::optional<std::string> error) {
            if (auto self = weak.lock())
                self->analyticsInstalled(error);
        });
}

void Renderer::analyticsInstalled(const std::optional<std::string>& error)
{
    if (error) {
        fail(ProviderFailure { *error, std::string(ProviderFailure::providerFailed) });
        return;
    }
    requireDisplay();
}

void Renderer::requireDisplay()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || g_list_model_get_n_items(gdk_display_get_monitors(display)) == 0) {
        fail(ProviderFailure { std::string(noDisplayMessage), std::string(ProviderFailure::providerFailed) });
        return;
    }
    // The job is ready for its web view and render window. Until they exist the render waits
    // here: the watchdog or the quit poll ends it.
}

void Renderer::fail(RenderError error)
{
    if (!m_done)
        return;
    auto done = std::exchange(m_done, nullptr);
    done(Unexpected(std::move(error)));
}

}
