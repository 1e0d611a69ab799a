#include "app/agent/EngineViews.h"

#include "app/agent/AgentEngineSetupState.h"
#include "app/sidecar/EngineRowState.h"
#include "app/sidecar/Sidecar.h"

#include <adwaita.h>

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

GtkWidget* engineListRow(const std::shared_ptr<Sidecar>& sidecar, const std::string& id, EngineInstallRow::Options options)
{
    GtkWidget* row = adw_preferences_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), EngineRowState::make({ .id = id }).name.c_str());
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
    GtkWidget* content = EngineInstallRow::create(sidecar, id, options);
    gtk_widget_set_margin_start(content, 12);
    gtk_widget_set_margin_end(content, 12);
    gtk_widget_set_margin_top(content, 10);
    gtk_widget_set_margin_bottom(content, 10);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), content);
    return row;
}

}
