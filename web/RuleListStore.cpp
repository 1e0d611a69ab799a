/*
 * Adapts the web engine's asynchronous content filter store to the RuleListStore interface. Each
 * call puts its completion, and the identifier where there is one, in a heap Call passed as GLib
 * user data; the engine's callback takes it back into a unique_ptr, so it is freed right after the
 * completion runs. Looking up and compiling both end in finishList, which wraps a returned filter
 * in a shared RuleList or turns the GError into a RuleListError. Listing identifiers and removing
 * report plain values and drop the error details.
 */
#include "web/RuleListStore.h"

#include "core/base/AtomicFile.h"

namespace lumora {

namespace {

// The completion of one store call, carried through GLib's user data.
template<typename Completion>
struct Call {
    // The completion this store call must run once its engine callback fires.
    Completion done;
    // The identifier asked for, which becomes the RuleList's identifier on success; left empty for
    // the listing call, which has none.
    std::string identifier;
};

// Keeps the engine's message, or "unknown error" without one. Only the content filter domain's
// not-found and invalid-source codes get their own kinds; any other domain or code stays Other.
// The GError is left for the caller to free.
RuleListError errorFrom(GError* error)
{
    RuleListError result;
    result.message = error && error->message ? error->message : "unknown error";
    if (error && error->domain == WEBKIT_USER_CONTENT_FILTER_ERROR) {
        if (error->code == WEBKIT_USER_CONTENT_FILTER_ERROR_NOT_FOUND)
            result.kind = RuleListError::Kind::NotFound;
        else if (error->code == WEBKIT_USER_CONTENT_FILTER_ERROR_INVALID_SOURCE)
            result.kind = RuleListError::Kind::CompileFailed;
    }
    return result;
}

using ListCall = Call<std::function<void(RuleListResult)>>;

// Owns the Call from here, so it is deleted on every path after `done` returns. The filter from a
// finish call is a full reference, adopted into the RuleList rather than referenced again.
void finishList(ListCall* raw, WebKitUserContentFilter* filter, GError* error)
{
    std::unique_ptr<ListCall> call(raw);
    if (filter) {
        call->done(std::make_shared<const RuleList>(call->identifier, GRef<WebKitUserContentFilter>::adopt(filter)));
        return;
    }
    // A null filter with no error still ends in a failure, so `done` is called exactly once either
    // way.
    RuleListError failure = error ? errorFrom(error) : RuleListError { RuleListError::Kind::Other, "the store reported neither a list nor an error" };
    if (error)
        g_error_free(error);
    call->done(Unexpected(std::move(failure)));
}

}

FilterStore::FilterStore(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
    // The engine would make the folder readable by everyone; made here first, it stays private.
    (void)createDirectories(m_folder, 0700);
    // The engine store is created only after the folder above exists with its private mode.
    m_store = GRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(m_folder.c_str()));
}

void FilterStore::lookUp(const std::string& identifier, std::function<void(RuleListResult)> done)
{
    webkit_user_content_filter_store_load(m_store.get(), identifier.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
            finishList(static_cast<ListCall*>(data), filter, error);
        },
        new ListCall { std::move(done), identifier });
}

void FilterStore::compile(const std::string& identifier, const std::string& rules, std::function<void(RuleListResult)> done)
{
    // g_bytes_new copies the rules, so the caller's string need not outlive the call; this
    // function's own reference is dropped right after the call.
    GBytes* bytes = g_bytes_new(rules.data(), rules.size());
    webkit_user_content_filter_store_save(m_store.get(), identifier.c_str(), bytes, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
            finishList(static_cast<ListCall*>(data), filter, error);
        },
        new ListCall { std::move(done), identifier });
    g_bytes_unref(bytes);
}

void FilterStore::identifiers(std::function<void(std::vector<std::string>)> done)
{
    using IdentifiersCall = Call<std::function<void(std::vector<std::string>)>>;
    webkit_user_content_filter_store_fetch_identifiers(m_store.get(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<IdentifiersCall> call(static_cast<IdentifiersCall*>(data));
            std::vector<std::string> identifiers;
            // A null array from the engine gives an empty vector, the interface's answer when the
            // store cannot tell.
            if (gchar** found = webkit_user_content_filter_store_fetch_identifiers_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result)) {
                for (gchar** entry = found; *entry; ++entry)
                    identifiers.emplace_back(*entry);
                g_strfreev(found);
            }
            call->done(std::move(identifiers));
        },
        new IdentifiersCall { std::move(done), {} });
}

void FilterStore::remove(const std::string& identifier, std::function<void(bool)> done)
{
    using RemoveCall = Call<std::function<void(bool)>>;
    webkit_user_content_filter_store_remove(m_store.get(), identifier.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<RemoveCall> call(static_cast<RemoveCall*>(data));
            GError* error = nullptr;
            // Only the boolean reaches the caller; the error's message is discarded after it is
            // freed.
            bool removed = webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
            if (error)
                g_error_free(error);
            call->done(removed);
        },
        new RemoveCall { std::move(done), identifier });
}

}
