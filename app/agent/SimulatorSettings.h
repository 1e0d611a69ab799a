#pragma once

// SimulatorSettings: the controls of the iOS Simulator engine row with which the user sets the
// budget of Lumora's own simulators: how many are kept for reuse, how many run at once, after how
// long an idle one shuts down, an optional outside tool that admits each boot, and a button that
// removes them all after a confirmation.
//
// Every value is the Sidecar's: the pickers show its current values (a value none of them offers
// shows no selection until the user picks) and each pick stores and saves the settings; a new kept
// limit also starts a sweep, so the pool shrinks at once. The guard field edits a draft that is
// committed only on Return, when the focus leaves and when the controls leave the screen, and only
// when it is empty or an absolute path: a half-typed path would otherwise be saved and run by the
// next simulator boot, and a relative one must never reach the settings file. The removal
// confirmation is the controls' own state and starts closed.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace lumora {
class Sidecar;
}

namespace lumora::SimulatorSettings {

struct Hooks {
    // Shows the removal confirmation (gtk_window_present by default); the application hands its
    // own alert presenter, which tools watch.
    std::function<void(GtkWidget* dialog)> presentAlert;
};

// A vertical box named "simulator-settings".
GtkWidget* create(std::shared_ptr<Sidecar> sidecar, Hooks hooks = {});

}
