#pragma once

// The application's one settings window: a header bar whose switcher shows the four tabs
// ("General", "Engines", "Agent access", "What's measured") over a stack of their views. The
// window's title follows the selected tab, and each time it is shown or a tab is chosen the
// window is fitted to that tab: 560 wide and, below the header bar, the tab's natural height
// plus 60, at most the monitor's work area height − 100 (800 without a monitor).
//
// The views stay current through the updater's, the appearance's and the QC engine manager's
// (Sidecar) own change signals; the window is built once and lives until it is closed.

#include "app/workspace/GeneralSettingsView.h"

#include <adwaita.h>

#include <memory>
#include <string_view>

namespace lumora {

class Catalogue;
class Sidecar;
class UpdaterController;

class SettingsRoot {
public:
    static constexpr int contentWidth = 560;

    // Brings the settings window to the front, making it first when none is open. The
    // catalogue, the updater and what the appearance binding reaches must outlive the window;
    // the engine views hold the Sidecar (none: the Engines tab stays empty).
    static SettingsRoot& present(GtkApplication* application, const Catalogue& catalogue, UpdaterController& updater,
        AppearanceBinding appearance, std::shared_ptr<Sidecar> sidecar);
    // The open settings window, if any.
    static SettingsRoot* current();

    GtkWindow* window() const { return m_window; }
    AdwViewStack* stack() const { return m_stack; }
    GtkWidget* headerBar() const { return m_headerBar; }
    // Selects the tab of that title ("General", …) and fits the window to it.
    void select(const char* title);

    // The content height the window was last fitted to (below the header bar), 0 before.
    int fittedContentHeight() const { return m_fittedContentHeight; }
    // The height limit the last fitting used.
    int fittedLimit() const { return m_fittedLimit; }

private:
    SettingsRoot(GtkApplication* application, const Catalogue& catalogue, UpdaterController& updater,
        AppearanceBinding appearance, std::shared_ptr<Sidecar> sidecar);
    void fitWindowToSelectedTab();
    void followSelectedTab();

    GtkWindow* m_window = nullptr;
    GtkWidget* m_headerBar = nullptr;
    AdwViewStack* m_stack = nullptr;
    int m_fittedContentHeight = 0;
    int m_fittedLimit = 0;
};

// The "Check for Updates…" command: asks the updater to check and shows its answer over
// `parent`: "No update available", or, from this platform's engine, which has nowhere to look,
// "No update source". Does nothing while updates are off.
inline constexpr std::string_view noUpdateSourceHeading = "No update source";
inline constexpr std::string_view noUpdateSourceBody
    = "This build of Lumora has no update source: it does not look for updates or install them.";
void checkForUpdates(UpdaterController& updater, GtkWindow* parent);

}
