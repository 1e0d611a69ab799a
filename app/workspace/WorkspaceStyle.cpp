/*
 * Styles the board window. install registers the workspace resource bundle once per process. For
 * each display it adds the icon path and the CSS, then records the provider on the display, so a
 * later call for that display stops early. rgba converts a Color to GdkRGBA with an extra opacity
 * factor.
 */
#include "app/workspace/WorkspaceStyle.h"

#include "app/inspector/InspectorStyle.h"

#include <gio/gio.h>

// The bundle is registered in install before each display's icon theme is pointed at iconPath.
extern "C" GResource* lumora_workspace_get_resource(void);

namespace lumora::WorkspaceStyle {

namespace {

// The resource folder each display's icon theme searches for the lumora symbolic icon names the
// header lists.
constexpr const char* iconPath = "/com/quorvel/lumora/icons";

// Pane cards are laid out in logical pixels, the points of their design: a 13-point title is
// 13 pixels high. "Regular material" is the theme's card colour laid over its opaque window
// colour: the card colour alone is translucent (in the dark theme nearly transparent white),
// and text on it would take whatever colour the page under it has.
constexpr const char* css = R"(
.lumora-workspace { background-color: rgb(92.5%, 92.2%, 89.4%); }
.lumora-workspace.lumora-dark { background-color: rgb(10%, 11%, 14%); }
.lumora-workspace scrolledwindow.lumora-canvas,
.lumora-workspace scrolledwindow.lumora-canvas > viewport { background: none; }
.lumora-card { border-radius: 16px; padding: 12px; background-color: transparent; }
.lumora-card.lumora-selected { background-color: rgba(88, 86, 214, 0.04); }
.lumora-card .lumora-device-name { font-size: 13px; font-weight: 600; }
.lumora-card .lumora-browser-line { font-size: 10px; }
.lumora-card .lumora-browser-row { min-height: 16px; }
.lumora-card button.lumora-sync { padding: 0 4px; min-height: 16px; }
.lumora-card .lumora-status-line { font-size: 10px; font-weight: 500; }
.lumora-card .lumora-status-size { font-feature-settings: "tnum"; }
.lumora-card .lumora-detail-line { font-size: 9px; }
.lumora-card .lumora-page-readout { font-size: 9px; font-family: monospace; }
.lumora-card .lumora-caption2 { font-size: 10px; }
.lumora-card button.lumora-plain { padding: 0 2px; min-height: 16px; min-width: 16px; }
.lumora-badge { font-size: 10px; font-feature-settings: "tnum"; padding: 3px; border-radius: 999px;
                background-color: rgba(255, 149, 0, 0.15); }
.lumora-readout-capsule { font-size: 9px; font-family: monospace; color: rgb(255, 149, 0); padding: 2px 5px;
                          border-radius: 999px; background-color: rgba(255, 149, 0, 0.12); }
.lumora-error-line { font-size: 10px; color: rgb(255, 149, 0); }
.lumora-error-panel { padding: 18px; margin: 18px; border-radius: 12px; color: @window_fg_color;
                      background-color: @window_bg_color; background-image: linear-gradient(@card_bg_color, @card_bg_color);
                      box-shadow: 0 1px 4px alpha(black, 0.12); }
.lumora-error-panel .lumora-error-title { font-weight: 700; font-size: 13px; }
.lumora-error-panel .lumora-error-text { font-size: 11px; }
.lumora-banner { padding: 12px; background-color: rgba(255, 149, 0, 0.12); font-size: 12px; }
.lumora-confirmation { padding: 12px; color: @window_fg_color; background-color: @window_bg_color;
                       background-image: linear-gradient(@card_bg_color, @card_bg_color); font-size: 12px; }
.lumora-confirmation .lumora-confirmation-title { font-weight: 600; }
.lumora-confirmation .lumora-confirmation-note { font-size: 10px; }
.lumora-green { color: rgb(52, 199, 89); }
.lumora-orange { color: rgb(255, 149, 0); }
.lumora-indigo { color: rgb(88, 86, 214); }
.lumora-board-header { padding: 19px 24px; }
.lumora-board-title { font-size: 24px; font-weight: 600; }
entry.lumora-board-title { background: none; min-height: 0; padding: 0; }
.lumora-board-subtitle { font-size: 11px; }
.lumora-zoom-label { font-size: 10px; font-family: monospace; }
.lumora-status-bar { padding: 8px 24px; font-size: 10px; }
.lumora-status-bar label { opacity: 0.7; }
.lumora-sidebar-header { padding: 18px; }
.lumora-sidebar-search { margin: 0 10px 6px 10px; }
.lumora-sidebar-footer { font-size: 9px; padding: 14px; }
.lumora-sidebar-platform { font-size: 9px; }
.navigation-sidebar > row.lumora-current-board { background-color: rgba(88, 86, 214, 0.13); }
.navigation-sidebar > row.lumora-sidebar-section { padding-top: 10px; }
button.lumora-sidebar-entry { padding: 4px 6px; font-weight: normal; }
.lumora-address-bar { padding: 0 8px; border-radius: 9px; background-color: alpha(currentColor, 0.07); }
.lumora-address-bar entry { background: none; }
)";

}

void install()
{
    // Runs before the early return, so it is reached on every call whatever state the display is
    // in.
    InspectorStyle::install();
    GdkDisplay* display = gdk_display_get_default();
    // Without a default display nothing is styled. The data key is set only at the end of a full
    // install, so its presence means this display already has the icons and CSS.
    if (!display || g_object_get_data(G_OBJECT(display), "lumora-workspace-style"))
        return;
    // Registered resources are process-wide, unlike providers and icon paths, so registration
    // happens only on the first call that gets past the display check.
    static bool registered = false;
    if (!registered) {
        g_resources_register(lumora_workspace_get_resource());
        registered = true;
    }
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(display), iconPath);
    GtkCssProvider* provider = gtk_css_provider_new();
    // A length of -1 reads the css string up to its terminating NUL.
    gtk_css_provider_load_from_data(provider, css, -1);
    // Application priority ranks above the theme's rules, so for the same selectors these colours
    // and sizes win.
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display's data takes over the reference from gtk_css_provider_new and drops it with
    // g_object_unref when the display goes or the key is replaced. The style context holds its own
    // reference.
    g_object_set_data_full(G_OBJECT(display), "lumora-workspace-style", provider, g_object_unref);
}

// Only alpha is scaled by opacity, and the colour is not premultiplied. For example, rgba(orange,
// 0.12) gives red 1, green about 0.584, blue 0 and alpha 0.12.
GdkRGBA rgba(const Color& color, double opacity)
{
    return GdkRGBA { float(color.red), float(color.green), float(color.blue), float(color.alpha * opacity) };
}

}
