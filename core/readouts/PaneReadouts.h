#pragma once

// Pane readouts: one short sentence each about where the emulation of a pane cannot match the
// device on this system — the page cannot see the emulated safe area, the keyboard's visual
// viewport or the toolbar collapse cannot be reproduced, a drawn address bar cannot be edited,
// or the software keyboard's geometry is inferred rather than measured.
//
// Pure functions of the resolved pane and, for three of them, the page's last probe metrics (a
// JSON object; see PageMetrics.h). Each returns nothing when there is nothing to say. The
// device host lists the safe-area, address-editing and keyboard-inference sentences among the
// pane's notes; the pane card and the inspector's readouts show the keyboard and
// toolbar-collapse sentences. Subject and detail are separated by " · " (U+00B7).

#include "core/base/JSON.h"
#include "core/resolver/ResolvedPane.h"

#include <optional>
#include <string>

namespace lumora {

// Whether the page sees the emulated safe-area insets: nothing when it does (or the pane has
// none); the "emulated … except in" sentence when style sources the emulation could not
// rewrite remain; the "unsupported" sentence when the page reports other insets or none.
std::optional<std::string> safeAreaReadout(const ResolvedPane& resolved, const JSON& metrics);

// An open keyboard that resizes only the visual viewport. WebKitGTK has no obscured-inset API
// to shrink the visual viewport alone, so such a keyboard is always reported unsupported.
std::optional<std::string> keyboardReadout(const ResolvedPane& resolved, const JSON& metrics);

// A toolbar state that makes the page taller than its layout viewport, when the page's layout
// viewport ("clientHeight") did not keep the expected height.
std::optional<std::string> toolbarCollapseReadout(const ResolvedPane& resolved, const JSON& metrics);

// Cross-origin stylesheets whose rules the emulation cannot reach (the probe's
// "unreadableSheets", which lists only sheets that use what the pane emulates): one sentence per
// sheet, naming it and what it leaves as written (safe-area env(), viewport units,
// prefers-color-scheme media), one line each, at most `namedSheetLimit` named.
std::optional<std::string> crossOriginStylesheetReadout(const JSON& metrics);
inline constexpr std::size_t namedSheetLimit = 3;

// Android browsers: the drawn address bar opens no editing screen.
std::optional<std::string> addressEditingReadout(const ResolvedPane& resolved);

// An open keyboard whose geometry was inferred from another measurement.
std::optional<std::string> keyboardInferenceReadout(const ResolvedPane& resolved);

// A number as C's "%g" writes it without a locale: six significant digits, no trailing zeros
// (47 → "47", 20.5 → "20.5", 0.0001 → "0.0001", 1e-05 → "1e-05").
std::string shortNumberText(double value);

}
