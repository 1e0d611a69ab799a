#pragma once

// Opening an address (a capture's picture, a folder, a web page) with the desktop's default
// application. Every window of the application opens through `URIOpener::open`, so that a
// developer tool can put a logger in the launcher's place and see what would have opened.
// Main thread only; for the areas that link GTK themselves.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace lumora::URIOpener {

using Open = std::function<void(GtkWindow* parent, const std::string& uri)>;

// What opens instead of the desktop's launcher; empty: the launcher.
inline Open& replacement()
{
    static Open open;
    return open;
}

// `parent`: the window asking (may be null).
inline void open(GtkWindow* parent, const std::string& uri)
{
    if (const Open& instead = replacement())
        return instead(parent, uri);
    gtk_show_uri(parent, uri.c_str(), GDK_CURRENT_TIME);
}

}
