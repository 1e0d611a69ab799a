#pragma once

// What the QC engine manager needs of the board workspace: the library's catalogue, boards and
// board folder, the board window in front, and of a board window's session its board, address,
// selected pane and the board of the latest QC screenshot. The workspace's Library and
// BoardSession provide it through adapters; the sidecar never sees the workspace itself (the
// workspace depends on the sidecar, never the other way round). Main thread only.

#include "core/base/UUID.h"
#include "core/boards/Board.h"
#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

class SidecarSession {
public:
    virtual ~SidecarSession() = default;

    // The board the session shows.
    virtual UUID boardID() const = 0;
    // The text of the window's address field.
    virtual std::string address() const = 0;
    // The library's board with `boardID`, else its first board.
    virtual Board board() const = 0;
    // The selected pane of that board, if any.
    virtual std::optional<Pane> selectedPane() const = 0;
    // Adds the board "Latest QC · <engine>" with one pane showing the picture at `capturePath`,
    // saves the library and opens the new board in this session.
    virtual void openLatestQCBoard(const std::string& capturePath, const std::string& engine, const std::string& fidelity) = 0;
};

class SidecarLibrary {
public:
    virtual ~SidecarLibrary() = default;

    // The application's catalogue, constant for the process.
    virtual const Catalogue& catalogue() const = 0;
    virtual std::vector<Board> boards() const = 0;
    // The folder of the board store (its parent is the default data folder).
    virtual std::filesystem::path storeFolder() const = 0;
    // The session of the board window in front; nothing when none is.
    virtual std::shared_ptr<SidecarSession> activeSession() const = 0;
};

}
