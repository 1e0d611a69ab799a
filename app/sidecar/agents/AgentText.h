#pragma once

// Lines and blanks of the texts the QC engine prints and people type, decided by code point:
//   line breaks  LF, VT, FF, CR (CR LF is one break), NEL U+0085, LS U+2028, PS U+2029;
//   white space  the tab and every space separator (Unicode category Zs).
// Ill-formed UTF-8 bytes count as ordinary characters.

#include <string>
#include <string_view>
#include <vector>

namespace lumora::agenttext {

// The pieces of `text` between line breaks, empty ones included.
std::vector<std::string> splitLines(std::string_view text);

// `text` without white space at either end (line breaks stay).
std::string trimmedSpaces(std::string_view text);

// `text` without white space and line breaks at either end.
std::string trimmed(std::string_view text);

// The lines of `text`, each without white space at its ends, empty ones left out.
std::vector<std::string> nonEmptyLines(std::string_view text);

// `lines` joined by `separator`.
std::string joined(const std::vector<std::string>& lines, std::string_view separator);

}
