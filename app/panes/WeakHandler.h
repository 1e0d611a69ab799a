#pragma once

// The data of every signal connection a runtime makes to its web view and its content manager:
// the runtime, held weakly, so that neither the engine nor the page keeps a pane alive, and a
// signal that arrives after the runtime is gone does nothing.

#include <glib-object.h>

#include <memory>

namespace lumora {

class PaneRuntime;

struct WeakHandler {
    std::weak_ptr<PaneRuntime> runtime;

    static void release(gpointer data, GClosure*) { delete static_cast<WeakHandler*>(data); }
    static std::shared_ptr<PaneRuntime> runtimeOf(gpointer data) { return static_cast<WeakHandler*>(data)->runtime.lock(); }
};

}
