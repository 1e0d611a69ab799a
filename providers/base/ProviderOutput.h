#pragma once

// How lumora-mac-providers answers. Whoever started it reads exactly one JSON object on one line
// from standard output, plus the exit status; so every answer goes through `emit`, which writes
// that line and ends the process at once. Nothing can follow it: no second line, no destructor,
// no atexit handler, no WebKit teardown that might print or hang.
//
// Render failures are told by the record's "error" object, never by the exit status: a failed
// render still exits 0. Only the text command and usage errors use other statuses.

#include "core/base/Expected.h"
#include "core/base/JSON.h"

#include <string>
#include <string_view>

namespace lumora {

// Writes `record` as one line (sorted keys, "/" as "\/"), then "\n" as a second write, then
// ends the process with `status`. A record that is not an object is written as "{}".
[[noreturn]] void emit(const JSON& record, int status);

// From now on `emit` answers on a copy of standard output that child processes do not inherit,
// and standard output itself leads nowhere. WebKit's helper processes would otherwise hold the
// answer's pipe open after the answer, so that a reader waiting for its end waits for them too.
void keepAnswerFromChildren();

// The line `emit` writes for `record`, without its newline.
std::string encodedRecord(const JSON& record);

// The ten-member record of a failed render or text job:
// {"analyticsBlockedRequests":0,"collected":null,"console":[],"error":{"code":…,"message":…},
//  "failedRequests":[],"fidelityNotes":[],"finalUrl":"","httpStatus":null,"loadMs":0,"screenshot":""}
JSON failureRecord(std::string_view message, std::string_view code);

// Everything on standard input up to its end (the job of a render or text command); an English
// sentence when it cannot be read.
Expected<std::string, std::string> readStandardInput();

// Writes `text` to standard error as it is (no newline added).
void writeStandardError(std::string_view text);

}
