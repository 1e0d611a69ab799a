/*
 * Ties a view's mapped time to the Sidecar's engine-observer count. An Observer kept on the view
 * as object data records whether this view is counted. Map adds one and unmap takes one, each only
 * when that flag changes. Destroying the view frees the Observer, which gives back a count it
 * still holds.
 */
#include "app/agent/EngineViewObserver.h"

#include "app/agent/AgentEngineSetupState.h"
#include "app/sidecar/Sidecar.h"

namespace lumora {

namespace {

struct Observer {
    std::weak_ptr<Sidecar> sidecar;
    bool counted = false;
    // A view let go while still counted gives its count back.
    ~Observer()
    {
        if (auto held = sidecar.lock(); held && counted)
            EngineObservation::disappeared(*held);
    }
};

void mapped(GtkWidget*, Observer* observer)
{
    auto sidecar = observer->sidecar.lock();
    // A second map without an unmap, or a Sidecar that is already gone, changes nothing.
    if (!sidecar || observer->counted)
        return;
    observer->counted = true;
    EngineObservation::appeared(*sidecar);
}

void unmapped(GtkWidget*, Observer* observer)
{
    auto sidecar = observer->sidecar.lock();
    if (!sidecar || !observer->counted)
        return;
    observer->counted = false;
    EngineObservation::disappeared(*sidecar);
}

}

void observeEnginesWhileShown(GtkWidget* view, std::weak_ptr<Sidecar> sidecar)
{
    auto* observer = new Observer { std::move(sidecar) };
    g_object_set_data_full(G_OBJECT(view), "lumora-engine-observer", observer, [](gpointer data) { delete static_cast<Observer*>(data); });
    g_signal_connect(view, "map", G_CALLBACK(mapped), observer);
    g_signal_connect(view, "unmap", G_CALLBACK(unmapped), observer);
}

}
