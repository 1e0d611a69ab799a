#pragma once

// The file exchange with the outside capture driver. The run writes "evidence-request.json" into
// the QA store (one compact object: a fresh upper-case "id", "op" "image" or "video", the X
// "window" to capture, the absolute "path" to write and this process's "pid"), atomically, over
// the previous request; the driver answers in "evidence-response.json" with the request's "id",
// "started" (a video is recording), "complete" (done, well or not), "code" (0 is success) and, on
// failure, "error". The run never deletes or rewrites the response: an answer is recognised by
// its id, so a stale one never ends a wait.
//
// A video is recorded until the run asks the driver to stop it: a "stop" request names the
// recording's id under "video" (with its window and path), and its own answer says, once the
// driver has written the file, how the recording went. So the video holds the whole of what the
// run did while it recorded, however long a loaded machine made that. Pure file work, no toolkit.

#include "app/evidence/QAError.h"
#include "core/base/JSON.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumora {

namespace CaptureDriverExchange {

constexpr std::string_view requestName = "evidence-request.json";
constexpr std::string_view responseName = "evidence-response.json";
constexpr std::string_view imageOp = "image";
constexpr std::string_view videoOp = "video";
constexpr std::string_view stopOp = "stop";
constexpr std::string_view failedText = "Capture driver failed";

// The request object for `op` on X window `window`, writing `path`; a stop request names the
// recording it stops under "video".
JSON request(const std::string& id, std::string_view op, std::uint64_t window, const std::filesystem::path& path, std::int64_t pid,
    std::string_view video = {});

// Writes a request with a fresh id into the store; that id.
QAExpected<std::string> writeEvidenceRequest(const std::filesystem::path& store, std::string_view op, std::uint64_t window,
    const std::filesystem::path& path, std::string_view video = {});

// Whether the store's response answers `id` with "complete" (or, when `complete` is false,
// "started") given as the Boolean true. Every problem (no file, half a file, another id) reads
// as false.
bool evidenceResponseReached(const std::filesystem::path& store, const std::string& id, bool complete);

// Success when the response answers `id` with the code 0; else the file's read or parse error,
// or QA error 3 with the response's "error" text (else "Capture driver failed").
QAResult checkEvidenceResponse(const std::filesystem::path& store, const std::string& id);

}

}
