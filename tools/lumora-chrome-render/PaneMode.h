#pragma once

// The pane mode of lumora-chrome-render: one pane's chrome, drawn headless from its resolved
// geometry into a PNG file, optionally with a JSON account of what was drawn where.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::render {

// The usage lines of the pane mode.
std::string_view paneModeUsage();

// Runs the pane mode on the command line's words (the program name left out). Returns the exit
// code: 0 drawn, 1 drawing or file error (or a picture outside 1…16384 pixels a side),
// 2 the resolver refused the pane, 64 usage error.
int runPaneMode(std::vector<std::string> words, std::istream& in, std::ostream& out, std::ostream& err);

}
