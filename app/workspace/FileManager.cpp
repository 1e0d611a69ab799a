/*
 * Asks the desktop's file manager to select a file over the session bus, and opens the file's
 * folder instead when that fails. showItem builds a heap Request holding the path, a weakly
 * tracked parent window and the packed ShowItems arguments. g_bus_get passes the request to
 * connected, which makes the call, and shown reads the reply. Whichever callback ends the chain
 * deletes the request.
 */
#include "app/workspace/FileManager.h"

#include "app/common/URIOpener.h"

#include <string>

namespace lumora::FileManager {

namespace {

struct Request {
    std::filesystem::path file;
    GtkWindow* parent = nullptr; // cleared by a weak pointer when the window goes
    GVariant* parameters = nullptr;

    // GLib clears `parent` when the window is finalized, so the weak pointer is removed only while
    // the window still exists.
    ~Request()
    {
        if (parent)
            g_object_remove_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&parent));
        if (parameters)
            g_variant_unref(parameters);
    }
};

// The fallback: the file's folder in whatever the desktop opens folders with.
void openFolder(Request* request)
{
    GFile* folder = g_file_new_for_path(request->file.parent_path().c_str());
    char* uri = g_file_get_uri(folder);
    URIOpener::open(request->parent, uri);
    g_free(uri);
    g_object_unref(folder);
}

void shown(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* request = static_cast<Request*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
        g_variant_unref(reply);
    } else {
        g_message("No file manager showed %s (%s); opening its folder", request->file.c_str(), error ? error->message : "");
        g_clear_error(&error);
        openFolder(request);
    }
    delete request;
}

void connected(GObject*, GAsyncResult* result, gpointer data)
{
    auto* request = static_cast<Request*>(data);
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (!bus) {
        openFolder(request);
        delete request;
        return;
    }
    // Taking the parameters out of the request keeps its destructor from unreferencing them a
    // second time. g_dbus_connection_call holds its own reference, so the local one is dropped
    // after the call.
    GVariant* parameters = request->parameters;
    request->parameters = nullptr;
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, shown, request);
    g_variant_unref(parameters);
    g_object_unref(bus);
}

}

void showItem(const std::filesystem::path& file, GtkWindow* parent)
{
    auto* request = new Request { file, parent, nullptr };
    if (parent)
        g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&request->parent));
    GFile* item = g_file_new_for_path(file.c_str());
    char* uri = g_file_get_uri(item);
    const char* uris[] = { uri, nullptr };
    // "(^ass)" packs the URI array and an empty startup id. ref_sink gives the request a real
    // reference that stays valid until the call is made.
    request->parameters = g_variant_ref_sink(g_variant_new("(^ass)", uris, ""));
    g_free(uri);
    g_object_unref(item);
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, connected, request);
}

}
