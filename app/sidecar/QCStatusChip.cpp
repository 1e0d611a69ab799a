/*
 * Makes the status chip label. It installs the shared stylesheet for the default display, then
 * gives the label the chip, caption and tone classes that the stylesheet colours.
 */
#include "app/sidecar/QCStatusChip.h"

#include "app/sidecar/DisplayStyle.h"

namespace lumora::QCStatusChip {

namespace {

// Once per display: the chip's padding, pill and the four tones, from the theme's named colours.
void installStyle(GdkDisplay* display)
{
    DisplayStyle::installOnce(display, "lumora-qc-chip-style",
        "label.qc-chip { padding: 3px 7px; border-radius: 999px; font-weight: 600; }"
        "label.qc-chip.success { color: @success_color; background-color: alpha(@success_color, 0.12); }"
        "label.qc-chip.warning { color: @warning_color; background-color: alpha(@warning_color, 0.12); }"
        "label.qc-chip.error { color: @error_color; background-color: alpha(@error_color, 0.12); }"
        "label.qc-chip.dim { color: alpha(@window_fg_color, 0.55); background-color: alpha(@window_fg_color, 0.066); }");
}

}

std::string_view tone(std::string_view status)
{
    if (status == "pass")
        return "success";
    if (status == "warn")
        return "warning";
    // The comparison is exact and case-sensitive, so "Pass" or an empty status takes the dim tone.
    if (status == "fail" || status == "error")
        return "error";
    return "dim";
}

GtkWidget* create(const std::string& status, const std::optional<std::string>& label)
{
    installStyle(gdk_display_get_default());
    // An explicit label replaces the visible text, but the tone still follows the status.
    GtkWidget* chip = gtk_label_new(label.value_or(status).c_str());
    // The stylesheet selects the chip by its qc-chip class, not by this widget name.
    gtk_widget_set_name(chip, "qc-chip");
    gtk_widget_set_valign(chip, GTK_ALIGN_CENTER);
    gtk_widget_set_halign(chip, GTK_ALIGN_START);
    gtk_widget_add_css_class(chip, "qc-chip");
    gtk_widget_add_css_class(chip, "caption");
    gtk_widget_add_css_class(chip, std::string(tone(status)).c_str());
    return chip;
}

}
