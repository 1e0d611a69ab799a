#pragma once

// The look shared by the inspector and the measured-coverage page: text sizes the toolkit's
// style classes do not give (11, 10 and 9 px, medium, semibold and regular weights), installed
// once per display, and
// accessible labels that tools and tests can read back (GTK 4.8 offers no getter for them).

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace lumora::InspectorStyle {

// Style classes of our own, defined by `install`.
inline constexpr const char* column = "lumora-inspector"; // 11 px, on the whole column
inline constexpr const char* size10 = "lumora-10pt";
inline constexpr const char* size9 = "lumora-9pt";
inline constexpr const char* medium = "lumora-medium";
// Weights set outright, for labels inside a button, whose own bold weight would otherwise show.
inline constexpr const char* semibold = "lumora-semibold";
inline constexpr const char* regular = "lumora-regular";
// The linked orientation buttons, sized like small controls.
inline constexpr const char* orientation = "lumora-orientation";

// Makes sure gtkmm's wrappers and the style classes above are ready on the default display.
// Safe to call any number of times; the views call it when they are made.
void install();

// Sets the widget's accessible label, and keeps the text where `accessibleLabel` finds it.
void setAccessibleLabel(GtkWidget* widget, const std::string& label);
std::optional<std::string> accessibleLabel(GtkWidget* widget);

}
