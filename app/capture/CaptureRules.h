#pragma once

// What a capture decides without a display: the scale pictures are made at, the caption under
// each pane, the default file name and the first free one, the sentences the user sees and the
// notes document written beside every picture. Pure functions, tested by tables.

#include "core/base/JSON.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::CaptureRules {

// MARK: Kinds

inline constexpr std::string_view pane = "pane";
inline constexpr std::string_view page = "page";
inline constexpr std::string_view board = "board";
inline constexpr std::string_view pair = "pair";

// Whether a kind draws the chrome: every kind but "page" (an unknown kind is taken as "pane").
bool drawsChrome(std::string_view kind);

// MARK: Scale and caption

// Pixels per point of the pictures of one capture: for a single pane the larger of 2 and its
// device-pixel ratio ("screen" → "dpr"; 0 when it is missing, not a number or not finite), else 2.
double captureScale(const std::vector<ResolvedPane>& panes);

// Device · browser and version label · layout · toolbar · theme [· Keyboard] [· Landscape].
std::string captureCaption(const Pane& pane, const ResolvedPane& resolved);

// MARK: Files

// "Lumora-<kind>-<UTC time, whole seconds, ISO 8601 with ':' as '-'>Z.png".
std::string defaultFileName(std::string_view kind, std::chrono::system_clock::time_point time);

// The first of "<stem>.png", "<stem>-2.png", "<stem>-3.png", … for which `taken` is false for
// the name itself and for its ".json" twin; `name` is a default file name.
std::string firstFreeFileName(std::string_view name, const std::function<bool(const std::string&)>& taken);

// The notes file's document: "capture_notes" (the picture's notes) and "engine_fidelity_notes"
// (the fixed sentences, then the page's scale sentence when its pixels were scaled up).
JSON notesDocument(const std::vector<std::string>& notes, std::optional<double> pageScale = std::nullopt, double pictureScale = 0);
const std::vector<std::string>& engineFidelityNotes();
// "Page pixels were captured at 1× and scaled to 3×." when the engine gave the page pixels at a
// lower density than the picture's; nothing otherwise.
std::optional<std::string> pageScaleNote(std::optional<double> pageScale, double pictureScale);
// A scale as the notes write it: "2×", "1.87×" (at most two decimals).
std::string scaleText(double scale);

// MARK: Largest pictures

// Cairo's largest picture side, in pixels.
inline constexpr double largestPictureSide = 32767;
// The scale a sheet of `sheet` points is drawn at: `scale`, or the largest below it at which
// neither side exceeds the largest picture.
double fittingScale(double sheetWidth, double sheetHeight, double scale);
// The note of a sheet drawn below its scale to fit.
std::string fittedSheetNote(double scale, double fitted);

// MARK: Light and dark pairs

// The two halves of a pair, light then dark: the pane in its current theme (made explicit, so a
// "system" pane becomes "light" or "dark"), and for the other theme the first board pane equal to
// it in everything but id, theme and `linked` (its twin), else a copy with a new id, the other
// theme and `linked` false, which no board holds.
std::array<Pane, 2> themePairPanes(const Pane& pane, const std::vector<Pane>& boardPanes, bool dark);

// The script that scrolls a copy to the live page's position; numbers as the strip capture
// writes them (shortest round-trip text, ".0" on whole numbers).
std::string scrollScript(double x, double y);

// The note of a half captured while its page was still changing.
std::string stillChangingNote(std::string_view theme);

// MARK: What the user sees

// The failure sentence of a kind.
std::string_view failureNotice(std::string_view kind);
// "Capture copied to clipboard", then the notes, joined with " · ".
std::string clipboardNotice(const std::vector<std::string>& notes);
inline constexpr std::string_view savedPictureNotice
    = "A saved picture cannot render another theme. Open its live URL to capture a Light + Dark Pair.";
inline constexpr std::string_view retrySaveMessage = "Couldn't save this capture. Choose another folder.";
// A picture that was made but that no place took: the folder could not be written and the
// panel offering another was cancelled, or its place failed too.
inline constexpr std::string_view notSavedNotice = "The capture was not saved.";

}
