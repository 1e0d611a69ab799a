#pragma once

// Text rules for simulator names: how names of device types and requested device ids are reduced
// to comparable words, and the trimming of texts that outside tools and the environment hand over.
// Letters, numbers and white space are meant in the Unicode sense (ICU).

#include <string>
#include <string_view>
#include <vector>

namespace lumora::IOSSimulatorProvider {

// `text` in lower case, split at every character that is neither a letter nor a number; empty
// pieces are dropped. A combining mark stays with the letter or number it follows, so "é" written
// as "e" and a combining acute is one letter. "iPhone SE (3rd generation)" gives "iphone", "se",
// "3rd", "generation".
std::vector<std::string> lowercaseWords(std::string_view text);

// `text` without white space and line breaks at either end.
std::string trimmedWhitespace(std::string_view text);

}
