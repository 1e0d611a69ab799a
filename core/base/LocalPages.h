#pragma once

// LocalPages: the pages that ship inside the application. Their addresses are a fixed word, a
// colon and a page name; each maps to the HTML resource the application loads instead of going
// to the network.

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct LocalPages {
    LocalPages() = delete;

    // The welcome page: the first address of new panes, boards and board windows.
    static constexpr std::string_view welcome = "lumora:welcome";
    static constexpr std::string_view probe = "lumora:probe";

    // The resource name of a local page address ("Welcome" for both addresses above), or nullopt.
    // The whole address must match exactly: nothing is trimmed, case matters.
    static std::optional<std::string> resource(std::string_view address)
    {
        if (address == welcome || address == probe)
            return std::string("Welcome");
        return std::nullopt;
    }
};

}
