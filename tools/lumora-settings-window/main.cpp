// lumora-settings-window [--tab TITLE] [--hold SECONDS] [--bundle-id ID] [--data DIR]
//
// Opens the settings window with the bundled catalogue, an updater decided for ID (default the
// release id) in this environment and a QC engine manager on the data folder DIR (default
// LUMORA_DATA_DIR, else the user's) with the QC runtime LUMORA_QC_ROOT names (else the staged
// one), visits every tab, prints for each one line
//   tab=<title> title=<window title> content=<w>x<h> limit=<n> window=<w>x<h>
// and a line "buttons=" with the switcher's labels, then selects --tab (default General) and,
// with --hold, keeps the window open that many seconds. The appearance is stored in the user's
// preferences file as the application does.

#include "app/sidecar/Sidecar.h"
#include "app/workspace/Preferences.h"
#include "app/workspace/SettingsRoot.h"
#include "app/workspace/UpdaterController.h"
#include "app/workspace/WorkspaceStyle.h"
#include "core/base/TestOrQARun.h"
#include "core/catalogue/Catalogue.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <gtkmm/init.h>
#include <string>
#include <vector>

using namespace lumora;

namespace {

void settle(int rounds = 40)
{
    for (int i = 0; i < rounds; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) { }
        g_usleep(5000);
    }
}

void labels(GtkWidget* widget, std::vector<std::string>& found)
{
    if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget)) {
        std::string text = gtk_label_get_text(GTK_LABEL(widget));
        if (found.empty() || found.back() != text)
            found.push_back(text);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        labels(child, found);
}

}

int main(int argc, char** argv)
{
    std::string tab = "General";
    std::string bundleID = "com.quorvel.lumora.linux";
    int hold = 0;
    std::optional<std::string> data;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--tab")) {
            tab = argv[i + 1];
        } else if (!std::strcmp(argv[i], "--bundle-id")) {
            bundleID = argv[i + 1];
        } else if (!std::strcmp(argv[i], "--data")) {
            data = argv[i + 1];
        } else if (!std::strcmp(argv[i], "--hold")) {
            const char* text = argv[i + 1];
            auto [end, error] = std::from_chars(text, text + std::strlen(text), hold);
            if (error != std::errc() || *end || hold < 0 || hold > 3600) {
                std::fprintf(stderr, "lumora-settings-window: --hold takes 0 to 3600 seconds\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: lumora-settings-window [--tab TITLE] [--hold SECONDS] [--bundle-id ID] [--data DIR]\n");
            return 2;
        }
    }
    adw_init();
    // The coverage tab is a gtkmm widget.
    Gtk::init_gtkmm_internals();
    // The application's icons and styles, as its windows have them.
    WorkspaceStyle::install();
    auto catalogue = Catalogue::sharedBundled();
    if (!catalogue) {
        std::fprintf(stderr, "lumora-settings-window: the catalogue could not be loaded\n");
        return 1;
    }
    UpdaterController updater(processEnvironment(), bundleID, false);
    Preferences preferences;
    AppearanceBinding appearance { [&] { return preferences.appearance(); },
        [&](const std::string& value) {
            if (auto stored = preferences.setAppearance(value); !stored)
                std::fprintf(stderr, "lumora-settings-window: %s\n", stored.error().describe().c_str());
            AdwColorScheme scheme = ADW_COLOR_SCHEME_DEFAULT;
            if (Preferences::colorScheme(value) == Preferences::ColorScheme::Dark)
                scheme = ADW_COLOR_SCHEME_FORCE_DARK;
            else if (Preferences::colorScheme(value) == Preferences::ColorScheme::Light)
                scheme = ADW_COLOR_SCHEME_FORCE_LIGHT;
            adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
        } };
    appearance.set(appearance.get());

    Sidecar::Options options;
    if (data)
        options.folder = std::filesystem::path(*data);
    auto sidecar = Sidecar::create(nullptr, std::move(options));
    // The QC run history of the data folder, as the application lists it when it starts.
    sidecar->scanRuns();

    SettingsRoot& root = SettingsRoot::present(nullptr, *catalogue, updater, appearance, sidecar);
    settle();
    std::vector<std::string> buttons;
    labels(adw_header_bar_get_title_widget(ADW_HEADER_BAR(root.headerBar())), buttons);
    std::printf("buttons=");
    for (size_t i = 0; i < buttons.size(); ++i)
        std::printf("%s%s", i ? "|" : "", buttons[i].c_str());
    std::printf("\nupdater isEnabled=%d feed=%s canCheckForUpdates=%d automaticallyChecksForUpdates=%d\n",
        updater.isEnabled(), updater.feed().c_str(), updater.canCheckForUpdates().get(),
        updater.automaticallyChecksForUpdates().get());
    for (const char* title : { "General", "Engines", "Agent access", "What's measured", tab.c_str() }) {
        root.select(title);
        settle();
        GtkWidget* window = GTK_WIDGET(root.window());
        std::printf("tab=%s title=%s content=%dx%d limit=%d window=%dx%d\n", title, gtk_window_get_title(root.window()),
            gtk_widget_get_width(GTK_WIDGET(root.stack())), root.fittedContentHeight(), root.fittedLimit(),
            gtk_widget_get_width(window), gtk_widget_get_height(window));
    }
    std::fflush(stdout);
    for (int elapsed = 0; elapsed < hold * 10 && SettingsRoot::current(); ++elapsed)
        settle(20);
    if (auto* open = SettingsRoot::current())
        gtk_window_destroy(open->window());
    sidecar->shutdown();
    return 0;
}
