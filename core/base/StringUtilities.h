#pragma once

// Small text helpers shared by the script builders.

#include <string>
#include <string_view>

namespace lumora {

// `text` with every occurrence of `placeholder` replaced by `replacement`.
inline std::string replaceAll(std::string_view text, std::string_view placeholder, std::string_view replacement)
{
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, from)) {
        result.append(text, from, at - from);
        result.append(replacement);
        from = at + placeholder.size();
    }
    result.append(text, from);
    return result;
}

}
