#pragma once

// The short English sentences that say where a pane's numbers come from: what was measured, on
// which browser version, runtime and date, and what is only inferred, approximate or unverified.
// Pure functions; missing or mistyped document members read as empty text.

#include <string>
#include <string_view>

namespace lumora {

class JSON;
struct ResolvedPane;

namespace Provenance {

// The measurement-status sentence of a resolved pane: "Measured on Safari 26.1, iOS 26.1
// Simulator, 5 Mar 2025", "Viewport measured on …; bar artwork approximate", "From Apple
// documentation", "Not yet verified" and the like.
std::string line(const ResolvedPane& pane);

// Tidies a runtime name: "iOS17.4Simulator" -> "iOS 17.4 Simulator",
// "Pixel 8 Android 14 API 34 Emulator" -> "Android Emulator (Pixel 8 Android 14, API 34)".
std::string runtimeLabel(std::string_view runtime);

// The tail of the sentence for a keyboard that was inferred rather than measured.
std::string inferredKeyboardDerivation(std::string_view layout);

// The date of a measurement record as "5 Mar 2024" (en_GB) when the first ten characters of its
// `date` read as yyyy-MM-dd; otherwise the whole `date` text unchanged.
std::string measurementDate(const JSON& record);

}

}
