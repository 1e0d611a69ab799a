// The one settings window: four tabs in order, the title following the tab, the window fitted to
// each tab, the General tab's rows, its appearance choice stored privately and applied at once,
// and the update switch off when updates are.

#include "app/sidecar/Sidecar.h"
#include "app/workspace/NoUpdatesUpdater.h"
#include "app/workspace/Preferences.h"
#include "app/workspace/SettingsRoot.h"
#include "app/workspace/UpdaterController.h"
#include "core/catalogue/Catalogue.h"
#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

using namespace lumora;
namespace fs = std::filesystem;

namespace {

// Runs 50 rounds, each draining every pending main-context event without blocking and then
// sleeping 4 ms, so layout, mapping and idle callbacks have run before the checks (at least 200 ms
// in all).
void settle()
{
    for (int i = 0; i < 50; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) { }
        g_usleep(4000);
    }
}

// Depth-first walk over the widget and all its descendants; G_TYPE_CHECK_INSTANCE_TYPE also
// matches subclasses of the type.
void collect(GtkWidget* widget, GType type, std::vector<GtkWidget*>& found)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
        found.push_back(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collect(child, type, found);
}

std::vector<std::string> texts(GtkWidget* root)
{
    std::vector<GtkWidget*> labels;
    collect(root, GTK_TYPE_LABEL, labels);
    std::vector<std::string> result;
    for (GtkWidget* label : labels) {
        // Unmapped labels, such as those in hidden tabs, are skipped so that only visible text
        // counts; a label with no parent is kept even when it is unmapped.
        if (gtk_widget_get_mapped(label) || !gtk_widget_get_parent(label))
            result.emplace_back(gtk_label_get_text(GTK_LABEL(label)));
    }
    return result;
}

bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

class SettingsWindow : public testing::Test {
protected:
    // Libadwaita is initialised once for the suite, before any test creates widgets.
    static void SetUpTestSuite() { adw_init(); }

    void SetUp() override
    {
        // The shared bundled catalogue is copied into a per-test object that the window borrows by
        // reference.
        auto loaded = Catalogue::sharedBundled();
        ASSERT_TRUE(loaded);
        catalogue = std::make_unique<Catalogue>(*loaded);
        // Both the appearance choice and the update switch write to this file, and its permissions
        // are checked after a write.
        file = temp.path() / "config" / "lumora" / "preferences.ini";
        // No QC runtime: the Engines tab lists nothing and shows why.
        Sidecar::Options options;
        options.folder = temp.path() / "data";
        // A runtime root that does not exist, which is the "no QC runtime" case described above.
        options.runtimeRoot = temp.path() / "no-qc";
        sidecar = Sidecar::create(nullptr, options);
    }
    void TearDown() override
    {
        // Destroying the open window lets the next test's present() build a fresh one; the colour
        // scheme is reset because the binding may have forced dark.
        if (auto* root = SettingsRoot::current())
            gtk_window_destroy(root->window());
        settle();
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
    }

    AppearanceBinding binding()
    {
        // The getter reads the file afresh on each call, so a reopened window shows what was
        // stored, not a cached value.
        return { [this] { return Preferences(file).appearance(); },
            [this](const std::string& value) {
                // An ASSERT inside the lambda returns only from the lambda; a failed write still
                // records a failure but the scheme below is applied anyway.
                ASSERT_TRUE(Preferences(file).setAppearance(value));
                // Only "dark" forces dark; every other value returns to the default scheme.
                adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
                    value == "dark" ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_DEFAULT);
            } };
    }
    std::unique_ptr<UpdaterController> updater(ProcessEnvironment environment)
    {
        // The updater factory builds a NoUpdatesUpdater over the same preferences file, so the
        // update switch writes where the tests read.
        return std::make_unique<UpdaterController>(environment, std::string("com.quorvel.lumora.linux"), false,
            [this](const std::string& feed) { return std::make_unique<NoUpdatesUpdater>(feed, Preferences(file)); });
    }

    test::TemporaryFolder temp;
    fs::path file;
    std::unique_ptr<Catalogue> catalogue;
    std::shared_ptr<Sidecar> sidecar;
};

}

TEST_F(SettingsWindow, OneWindowFourTabsFittedToEach)
{
    auto controller = updater({});
    SettingsRoot& root = SettingsRoot::present(nullptr, *catalogue, *controller, binding(), sidecar);
    settle();
    // A second present() hands back the same object instead of opening another window.
    EXPECT_EQ(&SettingsRoot::present(nullptr, *catalogue, *controller, binding(), sidecar), &root) << "one window per process";
    EXPECT_STREQ(gtk_window_get_title(root.window()), "General");

    // The switcher's buttons, in order.
    std::vector<std::string> buttons;
    for (const std::string& text : texts(adw_header_bar_get_title_widget(ADW_HEADER_BAR(root.headerBar())))) {
        // Consecutive repeats of the same text are folded into one, so each switcher button counts
        // once even if it holds its label more than once.
        if (buttons.empty() || buttons.back() != text)
            buttons.push_back(text);
    }
    EXPECT_EQ(buttons, (std::vector<std::string> { "General", "Engines", "Agent access", "What's measured" }));

    // A fixedHeight of 0 skips the content check. Otherwise the fitted height must be the tab's
    // height plus 60, capped by the limit: 600 gives 660 unless fittedLimit() is smaller. The
    // window height is always checked as content plus header.
    auto expectFitted = [&](const char* title, int fixedHeight) {
        root.select(title);
        settle();
        EXPECT_STREQ(gtk_window_get_title(root.window()), title);
        const int header = gtk_widget_get_height(root.headerBar());
        EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(root.stack())), 560) << title;
        if (fixedHeight) {
            EXPECT_EQ(root.fittedContentHeight(), std::min(root.fittedLimit(), fixedHeight + 60)) << title;
        }
        EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(root.window())), root.fittedContentHeight() + header) << title;
        // Prints the measurements so that a failing fit can be diagnosed from the log.
        std::printf("%s: content %d, limit %d, header %d, stack %d, window %dx%d\n", title, root.fittedContentHeight(), root.fittedLimit(),
            header, gtk_widget_get_height(GTK_WIDGET(root.stack())), gtk_widget_get_width(GTK_WIDGET(root.window())), gtk_widget_get_height(GTK_WIDGET(root.window())));
    };
    expectFitted("What's measured", 600);
    // Kept so that the switch back to General can be shown to shrink the window.
    const int measured = root.fittedContentHeight();
    expectFitted("General", 0);
    EXPECT_LT(root.fittedContentHeight(), measured) << "General is shorter: the window shrinks";
    EXPECT_GT(root.fittedContentHeight(), 200);
    expectFitted("Agent access", 640);
    expectFitted("Engines", 610);
}

TEST_F(SettingsWindow, GeneralTabStoresAndAppliesTheAppearance)
{
    auto controller = updater({});
    SettingsRoot& root = SettingsRoot::present(nullptr, *catalogue, *controller, binding(), sidecar);
    settle();
    GtkWidget* window = GTK_WIDGET(root.window());
    auto shown = texts(window);
    for (const char* text : { "App appearance", "Automatically check for updates", "Support",
             "Lumora 0.1.0 (2)\nCatalogue 1.0.0\nBuilt-in System WebKit is always available. Manage optional browser engines in Engines." })
        EXPECT_TRUE(contains(shown, text)) << text;

    std::vector<GtkWidget*> combos;
    collect(window, ADW_TYPE_COMBO_ROW, combos);
    ASSERT_EQ(combos.size(), 1u);
    // Index 0 is System; index 2 is the entry that stores "dark", as the next checks confirm.
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(combos[0])), 0u) << "System";
    adw_combo_row_set_selected(ADW_COMBO_ROW(combos[0]), 2);
    settle();
    EXPECT_EQ(Preferences(file).appearance(), "dark");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The preferences file is written readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(adw_style_manager_get_dark(adw_style_manager_get_default())) << "applied at once";

    std::vector<GtkWidget*> switches;
    // The General tab's switch (the Agent access tab has one of its own).
    collect(adw_view_stack_get_child_by_name(root.stack(), "General"), GTK_TYPE_SWITCH, switches);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_TRUE(gtk_widget_is_sensitive(switches[0]));
    // Turning the switch on writes the preference at once, without any settle().
    gtk_switch_set_active(GTK_SWITCH(switches[0]), TRUE);
    EXPECT_TRUE(Preferences(file).automaticallyChecksForUpdates());

    gtk_window_destroy(root.window());
    settle();
    // Destroying the window clears the current instance, so the next present() builds the tab
    // again from the stored preferences.
    EXPECT_EQ(SettingsRoot::current(), nullptr);
    SettingsRoot& again = SettingsRoot::present(nullptr, *catalogue, *controller, binding(), sidecar);
    settle();
    combos.clear();
    collect(GTK_WIDGET(again.window()), ADW_TYPE_COMBO_ROW, combos);
    ASSERT_EQ(combos.size(), 1u);
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(combos[0])), 2u) << "the reopened row shows Dark";
}

TEST_F(SettingsWindow, UpdateSwitchIsInsensitiveWhileUpdatesAreOff)
{
    // With this variable set the controller reports updates as disabled, which the assert below
    // confirms before the window is built.
    auto controller = updater({ { "LUMORA_QA_NO_FOCUS", "1" } });
    ASSERT_FALSE(controller->isEnabled());
    SettingsRoot& root = SettingsRoot::present(nullptr, *catalogue, *controller, binding(), sidecar);
    settle();
    std::vector<GtkWidget*> switches;
    collect(adw_view_stack_get_child_by_name(root.stack(), "General"), GTK_TYPE_SWITCH, switches);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_FALSE(gtk_widget_is_sensitive(switches[0]));
}

TEST_F(SettingsWindow, CheckForUpdatesSaysThisBuildHasNoUpdateSource)
{
    // Lists the headings of visible message dialogs among the toplevels; each item from
    // g_list_model_get_item comes with a reference, which is released after use.
    auto headings = [] {
        std::vector<std::string> found;
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
            if (ADW_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)))
                found.emplace_back(adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(window)));
            g_object_unref(window);
        }
        return found;
    };
    // This environment turns updates off, so checking for updates must show nothing.
    auto off = updater({ { "LUMORA_TEST_HOST", "1" } });
    SettingsRoot& root = SettingsRoot::present(nullptr, *catalogue, *off, binding(), sidecar);
    settle();
    checkForUpdates(*off, root.window());
    settle();
    EXPECT_TRUE(headings().empty()) << "updates off: nothing to check";

    auto on = updater({});
    ASSERT_TRUE(on->canCheckForUpdates().get());
    checkForUpdates(*on, root.window());
    settle();
    EXPECT_EQ(headings(), (std::vector<std::string> { "No update source" }));
    GListModel* toplevels = gtk_window_get_toplevels();
    // Walks from the end because destroying a dialog removes it from the toplevel list; removing
    // the dialog keeps it from outliving the test.
    for (guint i = g_list_model_get_n_items(toplevels); i-- > 0;) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        if (ADW_IS_MESSAGE_DIALOG(window))
            gtk_window_destroy(window);
        g_object_unref(window);
    }
}
