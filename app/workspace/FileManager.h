#pragma once

// Showing a file to the user in the desktop's file manager: the freedesktop FileManager1
// interface on the session bus selects the file in a file-manager window; where no file manager
// answers (no session bus, no such service), the file's folder is opened with the desktop's
// handler for folders instead. Asynchronous; failures of both are only logged.

#include <gtk/gtk.h>

#include <filesystem>

namespace lumora::FileManager {

// `parent`: the window asking, for the fallback's launch (may be null).
void showItem(const std::filesystem::path& file, GtkWindow* parent);

}
