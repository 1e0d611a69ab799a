#pragma once

// The tool's standard output: one JSON line per event, keys sorted, each with "event", "t"
// (milliseconds since the tool started) and, for events of one pane, "pane" (its number).

#include "core/base/JSON.h"
#include "core/base/UUID.h"

#include <map>
#include <optional>
#include <string_view>

namespace lumora::panehost {

class Printer {
public:
    Printer();

    // Pane numbers by pane id, for events that name a pane by its id.
    void number(const UUID& id, int number) { m_numbers[id] = number; }
    std::optional<int> numberOf(const UUID& id) const;

    double elapsed() const;
    // `fields` must be an object; "event", "t" and "pane" are added.
    void print(std::string_view event, std::optional<int> pane, JSON fields = JSON::emptyObject());

private:
    long long m_start = 0;
    std::map<UUID, int> m_numbers;
};

}
