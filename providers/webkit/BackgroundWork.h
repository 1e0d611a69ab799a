#pragma once

// Work the render hands to a thread of its own while the main loop goes on (encoding its PNG
// files), with the result handed back to the main loop. The work must touch nothing the main
// loop changes meanwhile: it gets its inputs by value.

#include <glib.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace lumora {

// Runs `work` on a new thread; `done` is then called with its result on the GLib main loop of
// the default context. The thread is detached: a process that exits first simply drops it.
template<typename Result>
void inBackground(std::function<Result()> work, std::function<void(Result)> done)
{
    struct Delivery {
        Result result;
        std::function<void(Result)> done;
    };
    std::thread([work = std::move(work), done = std::move(done)]() mutable {
        auto* delivery = new Delivery { work(), std::move(done) };
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* delivery = static_cast<Delivery*>(data);
                delivery->done(std::move(delivery->result));
                return G_SOURCE_REMOVE;
            },
            delivery, [](gpointer data) { delete static_cast<Delivery*>(data); });
    }).detach();
}

}
