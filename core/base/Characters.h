#pragma once

// Text measured and cut in user-perceived characters (extended grapheme clusters), the unit in
// which every limit people read is stated: a token of "at least 32 characters", an error tail of
// "the last 2000 characters", a text job of at most so many characters. A letter with its
// combining marks, a flag, an emoji with its modifiers and CR LF are one character each; bytes
// and code points are not what a reader counts.
//
// Text that is not well-formed UTF-8 is read with each ill-formed part as U+FFFD.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// The characters of `text`, in order, each as its UTF-8 bytes.
std::vector<std::string> graphemeClusters(std::string_view text);

// How many characters `text` holds, counting no further than `limit` + 1, so that a caller who
// only asks "more than `limit`?" stops early on a long text.
std::size_t characterCount(std::string_view text, std::size_t limit = std::numeric_limits<std::size_t>::max() - 1);

// The last `count` characters of `text`; all of it when it holds no more.
std::string lastCharacters(std::string_view text, std::size_t count);

// `bytes` as UTF-8 with each ill-formed part replaced by U+FFFD (one per maximal ill-formed
// subsequence); well-formed text comes back unchanged.
std::string decodeUTF8Lossily(std::string_view bytes);

}
