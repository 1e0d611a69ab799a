#pragma once

// Board: a named, ordered collection of panes that the user arranges and edits together, with
// the board's own address and a flag that links the panes' scrolling and navigation. Boards are
// the unit the board store saves and loads.
//
// A plain value; the stored fields, their order and their types are shared with the
// application. Nothing is validated: an empty name or no panes is a valid board.

#include "core/base/CodingError.h"
#include "core/base/Expected.h"
#include "core/base/JSON.h"
#include "core/base/LocalPages.h"
#include "core/base/UUID.h"
#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"

#include <string>
#include <vector>

namespace lumora {

struct Board {
    UUID id = UUID::random();
    std::string name;
    std::vector<Pane> panes;
    bool linking = true; // the panes that are `linked` scroll and navigate together
    std::string url { LocalPages::welcome };

    Board(std::string name, std::vector<Pane> panes)
        : name(std::move(name))
        , panes(std::move(panes))
    {
    }

    bool operator==(const Board&) const = default;

    // The four boards a user without saved boards starts with: "iPhones", "Safari vs Chrome vs
    // Firefox", "Light + Dark" and "Safari layouts". Browsers or measured profiles that the
    // catalogue lacks contribute no pane; the boards themselves are always returned.
    static std::vector<Board> starters(const Catalogue& catalogue);

    // {"id", "name", "panes", "linking", "url"}; fails only when a pane cannot be encoded.
    Expected<JSON, CodingError> encode() const;
    // All five members are required; a pane that fails to decode fails the whole board, with
    // the path of the bad member ("panes[1].theme").
    static Expected<Board, CodingError> decode(const JSON& value);
};

}
