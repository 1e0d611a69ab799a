// The fetch of the page preflight: libsoup 3 on a private main context, iterated on the calling
// thread.

#include "providers/preflight/NativePagePreflight.h"

#include "providers/base/ProviderCancellation.h"
#include "providers/simulator/IOSSimulatorDependencies.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace lumora::NativePagePreflight {

namespace {

using Outcome = Expected<Page, SimulatorProviderError>;

constexpr GUriFlags kURIFlags = GUriFlags(SOUP_HTTP_URI_FLAGS);

// Bytes asked for in one read of the body.
constexpr gsize kChunkBytes = 64 * 1024;
// How long a fetch that has ended waits for the operations it cancelled to report back.
constexpr double kSettleSeconds = 2;

SimulatorProviderError failure(std::string message, std::string_view code = SimulatorProviderError::providerFailed)
{
    return SimulatorProviderError { std::move(message), false, std::string(code) };
}

std::string decimal(double value)
{
    char text[32];
    auto written = std::to_chars(std::begin(text), std::end(text), value);
    return std::string(text, written.ptr);
}

bool isHTTPScheme(const char* scheme)
{
    return scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
}

bool followsRedirect(GUri* uri, bool testRun)
{
    if (!uri || !isHTTPScheme(g_uri_get_scheme(uri)))
        return false;
    // A user part of any kind, even an empty one, is refused.
    if (g_uri_get_userinfo(uri) || g_uri_get_user(uri) || g_uri_get_password(uri))
        return false;
    if (!testRun)
        return true;
    const char* host = g_uri_get_host(uri);
    if (!host)
        return false;
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(g_ascii_tolower(char(c))); });
    return lower == "localhost" || lower == "127.0.0.1" || lower == "::1";
}

bool isFollowedStatus(unsigned status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One fetch: its main context, session, current message and body, and the outcome once there is
// one. Every asynchronous operation it starts is counted in `m_pending` and reports back on the
// private context, which only `run` iterates; `run` does not return before they all have.
class Fetch {
public:
    Fetch(const FetchOptions& options, bool testRun)
        : m_options(options)
        , m_testRun(testRun)
    {
        m_context = g_main_context_new();
        g_main_context_push_thread_default(m_context);
        // No cookie jar and no cache are added; the session brings only its content decoder.
        guint ioTimeout = guint(std::clamp(std::ceil(options.requestTimeout), 1.0, 86400.0));
        m_session = soup_session_new_with_options("timeout", ioTimeout, nullptr);
        // Wakes the loop at least every slice, so that cancellation and deadlines are looked at.
        m_slice = g_timeout_source_new(guint(waitSliceSeconds * 1000));
        g_source_set_callback(m_slice, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr, nullptr);
        g_source_attach(m_slice, m_context);
    }

    ~Fetch()
    {
        if (!m_context)
            return;
        g_source_destroy(m_slice);
        g_source_unref(m_slice);
        soup_session_abort(m_session);
        g_object_unref(m_session);
        while (g_main_context_pending(m_context))
            g_main_context_iteration(m_context, FALSE);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

    Fetch(const Fetch&) = delete;
    Fetch& operator=(const Fetch&) = delete;

    // False when operations were still outstanding after the settling time: then this object
    // must stay alive, because they will still report to it.
    bool settled() const { return m_pending == 0; }

    // Gives the calling thread its main context back and leaves everything else as it is, never
    // iterated again, so that nothing outstanding can report to a fetch that has ended.
    void abandon()
    {
        g_main_context_pop_thread_default(m_context);
        m_context = nullptr;
    }

    Outcome run(const std::string& url)
    {
        GUri* uri = g_uri_parse(url.c_str(), kURIFlags, nullptr);
        if (!uri || !isHTTPScheme(g_uri_get_scheme(uri)) || !g_uri_get_host(uri) || !*g_uri_get_host(uri)) {
            if (uri)
                g_uri_unref(uri);
            return Unexpected(failure("Safari preflight: unsupported URL"));
        }
        double start = IOSSimulatorProvider::monotonicNow();
        double resourceDeadline = start + m_options.resourceTimeout;
        double waitDeadline = start + m_options.waitTimeout;
        send(uri);
        g_uri_unref(uri);

        while (!m_outcome) {
            g_main_context_iteration(m_context, TRUE);
            if (m_outcome)
                break;
            if (m_options.cancelled && m_options.cancelled()) {
                finish(Unexpected(failure("Lumora quit before the run finished", SimulatorProviderError::appQuit)));
                break;
            }
            double now = IOSSimulatorProvider::monotonicNow();
            if (now >= resourceDeadline) {
                finish(Unexpected(failure("Safari preflight: the page did not finish loading within " + decimal(m_options.resourceTimeout) + " seconds", "navigation_timeout")));
                break;
            }
            if (now >= waitDeadline) {
                finish(Unexpected(failure("Safari preflight timed out", "navigation_timeout")));
                break;
            }
        }
        settle();
        return std::move(*m_outcome);
    }

private:
    // Starts a GET of `uri`, with redirects left to us.
    void send(GUri* uri)
    {
        m_message = soup_message_new_from_uri(SOUP_METHOD_GET, uri);
        soup_message_add_flags(m_message, SOUP_MESSAGE_NO_REDIRECT);
        m_hop = g_cancellable_new();
        ++m_pending;
        soup_session_send_async(m_session, m_message, G_PRIORITY_DEFAULT, m_hop, onSent, this);
    }

    static void onSent(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* self = static_cast<Fetch*>(data);
        --self->m_pending;
        GError* error = nullptr;
        GInputStream* body = soup_session_send_finish(self->m_session, result, &error);
        if (self->m_outcome) {
            // The fetch has ended while the answer was on its way.
            if (error)
                g_error_free(error);
            if (body)
                self->dropStream(body);
            return;
        }
        if (!body) {
            self->finish(Unexpected(failure("Safari preflight: " + std::string(error ? error->message : "no response"), errorCode(error))));
            if (error)
                g_error_free(error);
            return;
        }
        self->responded(body);
    }

    void responded(GInputStream* body)
    {
        unsigned status = soup_message_get_status(m_message);
        if (isFollowedStatus(status)) {
            if (GUri* next = redirectTarget()) {
                if (++m_redirects > mostRedirects) {
                    g_uri_unref(next);
                    dropStream(body);
                    finish(Unexpected(failure("Safari preflight: too many redirects")));
                    return;
                }
                dropStream(body);
                endHop();
                send(next);
                g_uri_unref(next);
                return;
            }
            // A redirect that is not followed: the 3xx answer itself is judged.
        }
        if (status < 200 || status > 399) {
            dropStream(body);
            finish(Unexpected(failure("Safari preflight returned HTTP " + decimal(double(status)), "http_" + decimal(double(status)))));
            return;
        }
        m_status = int(status);
        m_body = body;
        readMore();
    }

    // The address of the redirect when it is to be followed, else nothing.
    GUri* redirectTarget()
    {
        const char* location = soup_message_headers_get_one(soup_message_get_response_headers(m_message), "Location");
        if (!location)
            return nullptr;
        GUri* next = g_uri_parse_relative(soup_message_get_uri(m_message), location, kURIFlags, nullptr);
        if (next && followsRedirect(next, m_testRun))
            return next;
        if (next)
            g_uri_unref(next);
        return nullptr;
    }

    void readMore()
    {
        ++m_pending;
        g_input_stream_read_bytes_async(m_body, kChunkBytes, G_PRIORITY_DEFAULT, m_hop, onRead, this);
    }

    static void onRead(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* self = static_cast<Fetch*>(data);
        --self->m_pending;
        GError* error = nullptr;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        if (self->m_outcome) {
            if (error)
                g_error_free(error);
            if (bytes)
                g_bytes_unref(bytes);
            return;
        }
        if (!bytes) {
            self->finish(Unexpected(failure("Safari preflight: " + std::string(error ? error->message : "the body could not be read"), errorCode(error))));
            if (error)
                g_error_free(error);
            return;
        }
        gsize size = 0;
        auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        if (size == 0) {
            g_bytes_unref(bytes);
            self->judgeBody();
            return;
        }
        self->m_data.append(chunk, size);
        g_bytes_unref(bytes);
        // Nothing past the largest accepted body is read: the page is refused as it is.
        if (self->m_data.size() > largestBody) {
            self->finish(Unexpected(failure(std::string(notUTF8Message))));
            return;
        }
        self->readMore();
    }

    void judgeBody()
    {
        if (m_data.empty() || !isUTF8(m_data)) {
            finish(Unexpected(failure(std::string(notUTF8Message))));
            return;
        }
        std::set<std::string> words = visibleMarkerWords(m_data);
        if (words.size() < minimumMarkerWords) {
            finish(Unexpected(failure(std::string(noMarkerMessage))));
            return;
        }
        finish(Page { m_status, std::move(words) });
    }

    void finish(Outcome outcome)
    {
        if (!m_outcome)
            m_outcome = std::move(outcome);
    }

    // A body stream that is no longer read. Its message's I/O is cancelled first, so that closing
    // it does not read the rest of the body.
    void dropStream(GInputStream* stream)
    {
        if (m_hop)
            g_cancellable_cancel(m_hop);
        ++m_pending;
        g_input_stream_close_async(stream, G_PRIORITY_DEFAULT, nullptr, onClosed, this);
        g_object_unref(stream);
    }

    static void onClosed(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* self = static_cast<Fetch*>(data);
        --self->m_pending;
        g_input_stream_close_finish(G_INPUT_STREAM(source), result, nullptr);
    }

    void endHop()
    {
        if (m_message)
            g_object_unref(m_message);
        m_message = nullptr;
        if (m_hop)
            g_object_unref(m_hop);
        m_hop = nullptr;
    }

    // Cancels what is still running and lets every operation report back.
    void settle()
    {
        if (m_hop)
            g_cancellable_cancel(m_hop);
        if (m_body) {
            GInputStream* body = m_body;
            m_body = nullptr;
            dropStream(body);
        }
        double end = IOSSimulatorProvider::monotonicNow() + kSettleSeconds;
        while (m_pending > 0 && IOSSimulatorProvider::monotonicNow() < end)
            g_main_context_iteration(m_context, TRUE);
        if (m_pending == 0)
            endHop();
    }

    FetchOptions m_options;
    bool m_testRun = false;
    GMainContext* m_context = nullptr;
    GSource* m_slice = nullptr;
    SoupSession* m_session = nullptr;
    SoupMessage* m_message = nullptr; // the current hop's request
    GCancellable* m_hop = nullptr;    // cancels the current hop
    GInputStream* m_body = nullptr;   // the body being read
    std::string m_data;
    int m_status = 0;
    int m_redirects = 0;
    int m_pending = 0; // operations started and not yet reported
    std::optional<Outcome> m_outcome;
};

}

bool followsRedirect(std::string_view location, bool testRun)
{
    std::string text(location);
    GUri* uri = g_uri_parse(text.c_str(), kURIFlags, nullptr);
    bool followed = followsRedirect(uri, testRun);
    if (uri)
        g_uri_unref(uri);
    return followed;
}

std::string errorCode(const GError* error)
{
    if (!error)
        return std::string(SimulatorProviderError::providerFailed);
    if (error->domain == G_RESOLVER_ERROR)
        return "dns_failed";
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CONNECTION_REFUSED)
        return "connection_refused";
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_TIMED_OUT)
        return "navigation_timeout";
    return std::string(SimulatorProviderError::providerFailed);
}

Expected<Page, SimulatorProviderError> fetch(const std::string& url)
{
    return fetch(url, {});
}

Expected<Page, SimulatorProviderError> fetch(const std::string& url, const FetchOptions& options)
{
    FetchOptions resolved = options;
    if (!resolved.cancelled)
        resolved.cancelled = [] { return ProviderCancellation::shared().requested(); };
    bool testRun = options.testRun.value_or([] {
        const char* value = std::getenv("LUMORA_TEST_RUN");
        return value && std::string_view(value) == "1";
    }());
    auto fetch = std::make_unique<Fetch>(resolved, testRun);
    Outcome outcome = fetch->run(url);
    // Operations that never reported back would still call into the fetch: it is left alive.
    if (!fetch->settled()) {
        fetch->abandon();
        (void)fetch.release();
    }
    return outcome;
}

}
