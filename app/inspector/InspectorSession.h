#pragma once

// What the inspector needs of the board session it edits: the catalogue, the current board, the
// one way to change a pane, and a signal after every change of the board. The workspace's
// BoardSession provides it; the inspector never sees the workspace itself.

#include "core/boards/Board.h"
#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"
#include "core/base/UUID.h"

#include <sigc++/sigc++.h>

#include <functional>
#include <optional>

namespace lumora {

class InspectorSession {
public:
    virtual ~InspectorSession() = default;

    virtual const Catalogue& catalogue() const = 0;
    virtual const Board& board() const = 0;
    // Applies a change to the pane (the selected one when `pane` is nothing), re-resolves and
    // reconfigures it and saves the boards.
    virtual void updatePane(std::optional<UUID> pane, const std::function<void(Pane&)>& change) = 0;
    // Emitted after any change of the session's board or selection.
    virtual sigc::signal<void()>& changed() = 0;
};

}
