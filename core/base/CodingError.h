#pragma once

// CodingError: why a record could not be read from, or written to, its JSON form. `path` names
// the offending member the way a reader would point at it ("theme", "panes[2].tabCount"); it is
// empty when the value as a whole is wrong (not an object, say).

#include <string>

namespace lumora {

struct CodingError {
    std::string path;
    std::string message;

    // "<path>: <message>", or just the message when there is no path.
    std::string describe() const { return path.empty() ? message : path + ": " + message; }

    // The same error seen from an enclosing member: "panes[2]" + "theme" gives "panes[2].theme".
    CodingError inside(const std::string& outer) const
    {
        if (path.empty())
            return { outer, message };
        return { outer + (path.front() == '[' ? "" : ".") + path, message };
    }

    bool operator==(const CodingError&) const = default;
};

}
