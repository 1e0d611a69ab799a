#pragma once

// The capture command of a board window: "pane" (the selected pane in its chrome), "page" (its
// page alone), "board" (every pane of the board) and "pair" (the selected pane light and dark),
// delivered as a captioned PNG sheet with its notes file in Pictures/Lumora, at a place the user
// picks in a save panel, or on the clipboard. Every outcome reaches the user through the
// session's notice: the saved-file confirmation, "Capture copied to clipboard", or the failure
// sentence of the kind (the failure is logged too).
//
// `capture` returns at once; the capture runs as a chain of steps on the main loop. Each step
// holds the session and the runtimes weakly, and each wait has its limit (see CaptureSteps), so a
// capture always ends. Two captures may run at once; they meet only at a pane both want, where
// the second waits for the first to let go, and at default file names, which neither takes from
// the other.
//
// Main thread only.

#include "app/capture/CaptureImage.h"
#include "app/panes/BoardSessionInterface.h"
#include "app/panes/Signal.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

// What the board window lends a capture.
struct CaptureContext {
    GtkWindow* window = nullptr; // the save panels' parent and the clipboard's display; may be null
    // Builds every pane card of the board (the canvas builds later rows only once they scroll
    // into view), before a board capture.
    std::function<void()> buildEveryPane;
    // Holds the board's picture on screen still until the token goes: a board capture holds it
    // from its first pane until it has delivered, so that the window does not draw the board
    // again at every step of every pane.
    std::function<std::shared_ptr<void>()> holdBoardPicture;
};

// Asks where to save: the parent window, the panel's title and the suggested file name; answers
// the chosen file, or nothing when the user cancelled.
using CaptureSaveChooser = std::function<void(GtkWindow* parent, const std::string& title, const std::string& suggestedName,
    std::function<void(std::optional<std::filesystem::path>)> answer)>;

// How a capture ended, for tools that watch captures.
struct CaptureReport {
    std::weak_ptr<BoardSessionInterface> session; // whose notice now tells the user
    std::string kind;
    bool toClipboard = false;
    std::optional<std::filesystem::path> file; // the PNG written
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::vector<std::string> captions;
    std::vector<std::string> notes;
    std::optional<std::string> failure; // the logged description
    double milliseconds = 0;            // from the command to its end (files written)
};

void capture(std::weak_ptr<BoardSessionInterface> session, std::string kind, bool toClipboard, bool saveAs, CaptureContext context);

namespace Capture {

inline constexpr std::string_view saveTitle = "Save Capture";

// How every capture asks for a file (GTK's native save chooser unless a tool says otherwise).
void setSaveChooser(CaptureSaveChooser chooser);
// Every capture's end.
Signal<const CaptureReport&>& finished();

}

}
