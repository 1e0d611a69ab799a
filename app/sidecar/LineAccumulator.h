#pragma once

// LineAccumulator: splits the bytes of one pipe into lines as they arrive. A line ends at a line
// feed; a carriage return before it stays part of the line; an empty line is the empty text;
// bytes after the last line feed wait for the next chunk. Each line is decoded once, as UTF-8
// with ill-formed parts as U+FFFD.
//
// The pipes are read on the main context, so one accumulator is only ever used from there and
// needs no lock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

class LineAccumulator {
public:
    // The lines that `chunk` completed, in order.
    std::vector<std::string> append(std::string_view chunk);
    // The bytes of the line that is not finished yet.
    const std::string& pending() const { return m_pending; }
    // The unfinished line as a last line (its writer ended without a line feed), if there is one;
    // the accumulator is then empty.
    std::optional<std::string> finish();

private:
    std::string m_pending;
};

}
