#pragma once

// Work a capture hands to GLib's worker threads so that the window stays responsive: encoding a
// sheet of tens of megapixels and writing it out takes longer than a frame. The work must touch
// nothing the main thread uses meanwhile (a finished picture is only read); `done` gets its value
// back on the main loop.

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <utility>

namespace lumora::CaptureWorker {

template<typename T>
void run(std::function<T()> work, std::function<void(T)> done)
{
    struct Job {
        std::function<T()> work;
        std::function<void(T)> done;
        std::optional<T> value;
    };
    auto* job = new Job { std::move(work), std::move(done), std::nullopt };
    // The callback runs in the main context, where the task was made.
    GTask* task = g_task_new(nullptr, nullptr, [](GObject*, GAsyncResult* result, gpointer) {
        auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        auto finish = std::move(job->done);
        finish(std::move(*job->value));
    }, nullptr);
    g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<Job*>(data); });
    g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<Job*>(data);
        job->value.emplace(job->work());
        g_task_return_boolean(task, TRUE);
    });
    g_object_unref(task);
}

}
