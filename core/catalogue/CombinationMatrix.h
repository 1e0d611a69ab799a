#pragma once

// CombinationMatrix: every selection the catalogue can name, for checking the catalogue and
// the resolver against each other (lumora-core check-all) and for timing a full re-resolve.
//
// The matrix walks device × posture × compatible browser × version × layout × orientation ×
// keyboard (closed, open) × toolbar state (expanded, collapsed). Orientations are those the
// posture lists (both when it lists none; landscape only for laptops and desktops). Each
// combination uses the newest OS version of the device that the browser version lists, and the
// device's default navigation mode.

#include "core/base/JSON.h"
#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"
#include "core/resolver/ResolverError.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

class CombinationMatrix {
public:
    struct Combination {
        Pane pane;
        // What the availability rules say of it; an unavailable combination is expected to be
        // refused with invalid_combination.
        bool available = false;
    };

    struct Outcome {
        std::optional<ResolverError> error; // nullopt: resolved
        // Resolution disagrees with availability: an available combination refused, or an
        // unavailable one resolved, or refused with another code.
        bool unexpected = false;
    };

    struct Summary {
        std::size_t combinations = 0;
        std::size_t resolved = 0;
        std::size_t unavailable = 0;
        std::size_t unexpected = 0;
        std::map<std::string, std::size_t> errors; // by code

        void add(const Combination& combination, const Outcome& outcome);
        // {"combinations", "resolved", "unavailable", "unexpected", "errors": {code: count}}
        JSON toJSON() const;
    };

    static std::vector<Combination> enumerate(const Catalogue& catalogue);
    static Outcome check(const Combination& combination, const Catalogue& catalogue);
    // One line of the matrix: the selection, its availability and its result.
    static JSON describe(const Combination& combination, const Outcome& outcome);
};

}
