#pragma once

// Reading what engine commands print, and the texts made from it: the progress text of a
// standard-error line, the error tail kept for the user, the agent token masked out of both, and
// the error line a command gains when it runs out of time. Pure functions.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::EngineOutput {

// How many characters of an error text the user is shown: its last 2000.
inline constexpr std::size_t errorTailCharacters = 2000;
inline constexpr std::string_view tokenMark = "[token]";

// The progress text of a standard-error line that begins with "QC " (the letters and one blank):
// the rest after any leading ':' characters, up to the next ':' or the end ("QC checking: x" →
// "checking", "QC :x" → "x", "QC " → ""). Nothing for any other line.
std::optional<std::string> statusText(std::string_view line);

// `text` with every occurrence of `token` replaced by "[token]"; an empty token replaces nothing.
std::string maskToken(std::string_view text, std::string_view token);

// The last 2000 characters of `text` with the token masked. The mask goes first, so that a
// token cut by the tail's start cannot show its end.
std::string errorTail(std::string_view text, std::string_view token);

// {"error":{"code":"timeout","message":"The QC engine did not answer within N seconds."}}
std::string timeoutLine(double milliseconds);
// "The QC engine did not answer within N seconds." (N the limit in seconds, shortest form; "1
// second").
std::string timeoutMessage(double milliseconds);
// A number of seconds as the shortest text that reads back the same: "1", "1.5", "600".
std::string secondsText(double milliseconds);

// `text` with `line` added as its last line (after a line feed when `text` does not end in one).
std::string withLastLine(std::string text, std::string_view line);

// The message of a standard-error line that is one JSON object with a non-empty
// "error"."message" string; nothing otherwise.
std::optional<std::string> errorLineMessage(std::string_view line);

}
