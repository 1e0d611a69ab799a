#pragma once

// A pane inspector in a window, for one pane of a board on a temporary board folder: a real
// library and board session (their pane runtimes are the session fakes), the inspector's own
// stand-in runtime, and the board window's part of handing the inspector its pane again after
// every change. Controls are driven by toolkit calls and found through the widget lister.

#include "app/inspector/InspectorStyle.h"
#include "app/inspector/PaneInspector.h"
#include "tests/workspace/WorkspaceFixture.h"
#include "tools/lumora-view-shot/FakeInspectorRuntime.h"
#include "tools/lumora-view-shot/WidgetTree.h"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>

namespace lumora::test {

// Runs the main loop for `milliseconds`, so that the window lays out and draws.
inline void pump(unsigned milliseconds = 100)
{
    bool done = false;
    g_timeout_add(milliseconds, [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
    }, &done);
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
    // On a busy machine the timeout can come due together with idle work (the edits run from an
    // idle once a control's signal has finished); idle sources rank below timeouts, so finish
    // whatever is pending before looking at the result.
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
}

inline void initialiseToolkit()
{
    static bool ready = [] {
        gtk_init();
        adw_init();
        InspectorStyle::install();
        return true;
    }();
    (void)ready;
}

struct ToolkitReady {
    ToolkitReady() { initialiseToolkit(); }
};

struct InspectorFixture {
    ToolkitReady toolkit;
    Workspace workspace;
    std::shared_ptr<fake::FakeInspectorRuntime> runtime = std::make_shared<fake::FakeInspectorRuntime>();
    Gtk::Window window;
    PaneInspector* inspector = nullptr;
    sigc::connection handOver;

    explicit InspectorFixture(Pane pane, int height = 900)
        : workspace({ boardOf({ std::move(pane) }) })
    {
        auto shared = workspace.sessions.front();
        const Pane& shown = workspace.pane(0);
        auto resolved = Resolver::resolve(shown, shared->catalogue(), 0);
        EXPECT_TRUE(resolved);
        inspector = Gtk::make_managed<PaneInspector>(shared, shown, *resolved, runtime);
        handOver = shared->changed().connect([this, id = shown.id] {
            for (const Pane& candidate : workspace.board().panes) {
                if (candidate.id != id)
                    continue;
                if (auto again = Resolver::resolve(candidate, workspace.session().catalogue(), 0))
                    inspector->setPane(candidate, *again);
            }
        });
        window.set_default_size(280, height);
        window.set_child(*inspector);
        window.present();
        pump();
    }
    ~InspectorFixture()
    {
        handOver.disconnect();
        window.destroy();
    }

    std::vector<viewshot::TreeEntry> tree() const { return viewshot::widgetTree(GTK_WIDGET(inspector->gobj())); }

    // The widget of the first visible entry of that kind and title; fails the test without one.
    GtkWidget* widget(std::string_view kind, std::string_view title) const
    {
        auto entries = tree();
        const viewshot::TreeEntry* entry = viewshot::findEntry(entries, kind, title);
        EXPECT_TRUE(entry) << kind << " " << title;
        return entry ? entry->widget : nullptr;
    }
    bool shows(std::string_view kind, std::string_view title) const
    {
        auto entries = tree();
        return viewshot::findEntry(entries, kind, title) != nullptr;
    }
    std::optional<std::string> value(std::string_view kind, std::string_view title) const
    {
        auto entries = tree();
        const viewshot::TreeEntry* entry = viewshot::findEntry(entries, kind, title);
        return entry ? entry->value : std::nullopt;
    }
    // Chooses the option with that text in a picker, as the user's click does.
    void choose(std::string_view picker, std::string_view option) const
    {
        GtkWidget* row = widget("combo", picker);
        ASSERT_TRUE(row);
        GListModel* model = adw_combo_row_get_model(ADW_COMBO_ROW(row));
        ASSERT_TRUE(model && GTK_IS_STRING_LIST(model));
        for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
            if (option == gtk_string_list_get_string(GTK_STRING_LIST(model), i)) {
                adw_combo_row_set_selected(ADW_COMBO_ROW(row), i);
                return;
            }
        }
        FAIL() << picker << " has no option " << option;
    }
    // The texts of all visible labels, in order.
    std::vector<std::string> labels() const
    {
        std::vector<std::string> texts;
        for (const auto& entry : tree()) {
            if (entry.kind == "label")
                texts.push_back(entry.title);
        }
        return texts;
    }
};

}
