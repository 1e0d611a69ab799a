#pragma once

// EngineInstallRow: one QC engine as a row (the Engines tab, the agent access pane, the agent
// engine set-up sheet): its name, summary, status line, download size, install progress (a bar
// while the download's size is known, else a spinner), an optional "Copy command" link and one
// action button (Install, Cancel, Retry, Reinstall, Remove). It owns no state: every change of
// the Sidecar's engine list or install fields redraws it from EngineRowState, and its button
// calls the Sidecar. Its hosts count themselves as engine observers; the row does not.
//
// Widget names, for tools and tests: "engine-ID-status" (the status line, whose accessible
// label and value are its text), "engine-ID-action" (the button), "engine-ID-progress",
// "engine-ID-size", "engine-ID-command".

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace lumora {

class Sidecar;

namespace EngineInstallRow {

struct Options {
    bool showCommand = true;
    // Keep the button on an installed engine (to offer "Remove").
    bool allowsRemoval = true;
};

// A new row; it follows `sidecar` until it is destroyed.
GtkWidget* create(std::shared_ptr<Sidecar> sidecar, const std::string& id, Options options);

}

}
