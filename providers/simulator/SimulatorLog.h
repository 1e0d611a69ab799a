#pragma once

// The simulator log, logs/simulators.log in the data folder: one UTF-8 line per pool event (a
// boot, a shutdown, a deletion, a failed idle sweep), "<UTC time> <message>", the time written as
// 2026-03-01T08:15:30Z. Before each new line the file is cut to its last 512 KiB (the cut may fall
// inside a line), so it never holds more than that plus one line. Each write replaces the whole
// file atomically, private to the user; writes take no lock.

#include <ctime>
#include <string>
#include <string_view>

namespace lumora::IOSSimulatorProvider {

inline constexpr std::size_t logKeptBytes = 524288;

// Adds one line for `message`. Never fails and never reports a failure: logging must not stop a
// job. A symbolic link at the log's path is left untouched and nothing is written.
void log(std::string_view message);

// MARK: Building blocks

// `time` as "YYYY-MM-DDTHH:MM:SSZ" in UTC.
std::string logTimestamp(std::time_t time);

// The log's new content: the last 512 KiB of `existing`, then `line` and a line feed.
std::string appendedLog(std::string_view existing, std::string_view line);

}
