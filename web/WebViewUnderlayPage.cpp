/*
 * Carries out the page operations on one WebKit web view as GLib asynchronous calls that finish on
 * the main loop. Each operation puts its state on the heap and passes it as user data. Script and
 * snapshot callbacks take it back with a unique_ptr, and a timeout's state is freed by GLib's
 * destroy notify. Script values pass through jsonFromScriptValue, and snapshots through
 * snapshotSurface of the visible region.
 */
#include "web/WebViewUnderlayPage.h"

#include "web/ScriptValue.h"
#include "web/ViewSnapshot.h"

#include <memory>
#include <utility>

namespace lumora {

void WebViewUnderlayPage::evaluate(const std::string& script, std::function<void(Expected<JSON, std::string>)> done)
{
    struct Request {
        // Keeps the view alive until the script's completion has run.
        GRef<WebKitWebView> view;
        std::function<void(Expected<JSON, std::string>)> done;
    };
    auto* request = new Request { m_view, std::move(done) };
    webkit_web_view_evaluate_javascript(m_view.get(), script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            // A null value counts as failure; the engine's message is kept when there is one.
            if (!value) {
                std::string message = error && error->message ? error->message : "The script failed";
                if (error)
                    g_error_free(error);
                request->done(Unexpected(std::move(message)));
                return;
            }
            JSON json = jsonFromScriptValue(value);
            // The value is a full reference, released once it is converted to JSON.
            g_object_unref(value);
            request->done(std::move(json));
        },
        request);
}

void WebViewUnderlayPage::snapshot(double width, double scale, std::function<void(Expected<NativeChromeCapture::Image, std::string>)> done)
{
    snapshotSurface(m_view.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, width, scale,
        [width, scale, done = std::move(done)](ViewSnapshotResult result) {
            if (!result) {
                // An empty engine message is replaced so the caller always gets text.
                done(Unexpected(result.error().message.empty() ? std::string("The snapshot gave no image") : result.error().message));
                return;
            }
            SurfaceRef surface = *result;
            // The height in points is the surface's pixel height over the scale: 500 pixels at
            // scale 2 give 250 points. The width stays as asked.
            double height = cairo_image_surface_get_height(surface.get()) / scale;
            done(NativeChromeCapture::Image { std::move(surface), { width, height } });
        });
}

void WebViewUnderlayPage::sleep(unsigned milliseconds, std::shared_ptr<const bool>, std::function<void()> done)
{
    auto* work = new std::function<void()>(std::move(done));
    // The timeout owns `work`: returning G_SOURCE_REMOVE after the one call removes the source,
    // and its destroy notify then deletes the function.
    g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}

namespace lumora {

void WebViewUnderlayPage::settle(std::shared_ptr<const bool>, std::function<void()> done)
{
    // Whichever comes first, the frame or the limit, settles it; the other finds it settled.
    struct Settling {
        std::function<void()> done;
        guint limit = 0;
        // Called by both paths. It removes a still-pending limit, and std::exchange clears `done`,
        // so the completion runs once whichever path arrives first.
        void finish()
        {
            if (limit)
                g_source_remove(limit);
            limit = 0;
            if (auto finished = std::exchange(done, nullptr))
                finished();
        }
    };
    // Shared so the timeout and the script callback can each hold it through their own heap
    // shared_ptr, whichever outlives the other.
    auto settling = std::make_shared<Settling>();
    settling->done = std::move(done);
    settling->limit = g_timeout_add_full(G_PRIORITY_DEFAULT, settleLimitMilliseconds,
        [](gpointer data) -> gboolean {
            auto* held = static_cast<std::shared_ptr<Settling>*>(data);
            (*held)->limit = 0;
            (*held)->finish();
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Settling>(settling), [](gpointer data) { delete static_cast<std::shared_ptr<Settling>*>(data); });
    // The function body waits for one animation frame; the value it resolves to is thrown away.
    static constexpr const char* nextFrame = "await new Promise(resolve => requestAnimationFrame(() => resolve(true))); return true;";
    webkit_web_view_call_async_javascript_function(m_view.get(), nextFrame, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Settling>> held(static_cast<std::shared_ptr<Settling>*>(data));
            // No error is asked for: a script that fails still settles the wait, just like one
            // that succeeds.
            if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
                g_object_unref(value);
            (*held)->finish();
        },
        new std::shared_ptr<Settling>(settling));
}

}
