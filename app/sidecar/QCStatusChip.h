#pragma once

// QCStatusChip: the coloured capsule of a QC target's or a check's status: its label (or the
// status itself) in semibold caption text, padded 3 by 7, on a pill of the same colour at 12 %.
// "pass" is the success colour, "warn" the warning colour, "fail" and "error" the error colour,
// anything else (compared exactly) the dim foreground.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

namespace lumora::QCStatusChip {

// "success", "warning", "error" or "dim": the style class a status takes.
std::string_view tone(std::string_view status);

GtkWidget* create(const std::string& status, const std::optional<std::string>& label = std::nullopt);

}
