#include "app/sidecar/SheetOwnerHeight.h"

#include <adwaita.h>

#include <memory>

namespace lumora::SheetOwnerHeight {

namespace {

GtkWidget* firstHeaderBar(GtkWidget* widget)
{
    if (GTK_IS_HEADER_BAR(widget) || ADW_IS_HEADER_BAR(widget))
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = firstHeaderBar(child))
            return found;
    }
    return nullptr;
}

struct Follower {
    GtkWindow* sheet = nullptr;          // cleared by a weak pointer when the sheet goes
    GtkWindow* owner = nullptr;          // cleared by a weak pointer when the owner goes
    GdkSurface* surface = nullptr;       // the owner's, while followed
    gulong layoutHandler = 0;
    std::function<void(double)> changed;

    ~Follower()
    {
        stopFollowingSurface();
        if (owner)
            g_object_remove_weak_pointer(G_OBJECT(owner), reinterpret_cast<gpointer*>(&owner));
    }

    void stopFollowingSurface()
    {
        if (surface && layoutHandler)
            g_signal_handler_disconnect(surface, layoutHandler);
        if (surface)
            g_object_unref(surface);
        surface = nullptr;
        layoutHandler = 0;
    }

    // Reads the height now and hands it over from an idle; the idle keeps the follower alive
    // only through a weak reference to the sheet.
    void report()
    {
        // An owner not laid out yet has no height to tell.
        if (!owner || !sheet || !gtk_widget_get_mapped(GTK_WIDGET(owner)) || gtk_widget_get_height(GTK_WIDGET(owner)) <= 0)
            return;
        double height = contentHeight(owner);

        struct Delivery {
            GtkWindow* sheet = nullptr;
            double height = 0;
        };
        auto* delivery = new Delivery { sheet, height };
        g_object_add_weak_pointer(G_OBJECT(sheet), reinterpret_cast<gpointer*>(&delivery->sheet));
        // At the default priority: a busy window (spinners, pages) keeps the main loop from
        // ever reaching the idle priority, and the sheet must learn the height while it shows.
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
            std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
            if (!delivery->sheet)
                return G_SOURCE_REMOVE;
            g_object_remove_weak_pointer(G_OBJECT(delivery->sheet), reinterpret_cast<gpointer*>(&delivery->sheet));
            auto* follower = static_cast<Follower*>(g_object_get_data(G_OBJECT(delivery->sheet), "lumora-sheet-owner-height"));
            if (follower && follower->changed)
                follower->changed(delivery->height);
            return G_SOURCE_REMOVE;
        }, delivery, nullptr);
    }

    void followSurface()
    {
        stopFollowingSurface();
        if (!owner)
            return;
        GdkSurface* ownerSurface = gtk_native_get_surface(GTK_NATIVE(owner));
        if (!ownerSurface)
            return;
        surface = GDK_SURFACE(g_object_ref(ownerSurface));
        layoutHandler = g_signal_connect_swapped(surface, "layout", G_CALLBACK(+[](Follower* follower, int, int) { follower->report(); }), this);
    }
};

}

double contentHeight(GtkWindow* owner)
{
    double height = gtk_widget_get_height(GTK_WIDGET(owner));
    GtkWidget* header = firstHeaderBar(GTK_WIDGET(owner));
    graphene_rect_t bounds;
    if (header && gtk_widget_get_mapped(header) && gtk_widget_compute_bounds(header, GTK_WIDGET(owner), &bounds))
        height -= bounds.origin.y + bounds.size.height;
    return height;
}

void follow(GtkWindow* sheet, std::function<void(double)> changed)
{
    auto* follower = new Follower;
    follower->sheet = sheet;
    follower->changed = std::move(changed);
    GtkWindow* parent = gtk_window_get_transient_for(sheet);
    follower->owner = parent ? parent : sheet;
    g_object_add_weak_pointer(G_OBJECT(follower->owner), reinterpret_cast<gpointer*>(&follower->owner));
    // The sheet's data owns the follower: it goes with the sheet.
    g_object_set_data_full(G_OBJECT(sheet), "lumora-sheet-owner-height", follower, [](gpointer data) { delete static_cast<Follower*>(data); });
    auto start = +[](GtkWidget* widget, gpointer) {
        auto* follower = static_cast<Follower*>(g_object_get_data(G_OBJECT(widget), "lumora-sheet-owner-height"));
        follower->followSurface();
        follower->report();
    };
    g_signal_connect(sheet, "realize", G_CALLBACK(start), nullptr);
    g_signal_connect(sheet, "unrealize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
        static_cast<Follower*>(g_object_get_data(G_OBJECT(widget), "lumora-sheet-owner-height"))->stopFollowingSurface();
    }), nullptr);
    if (gtk_widget_get_realized(GTK_WIDGET(sheet)))
        start(GTK_WIDGET(sheet), nullptr);
}

}
