/*
 * Writes capture requests for the outside driver and reads its answers, all through files in the
 * QA store. writeEvidenceRequest gives each request a fresh id and this process's pid, encodes it
 * compactly without escaping "/", writes it atomically over the previous request and returns the
 * id. Callers poll evidenceResponseReached with that id until the answer appears, then call
 * checkEvidenceResponse to turn its code into success or an error.
 */
#include "app/evidence/CaptureDriverExchange.h"

#include "core/base/AtomicFile.h"
#include "core/base/FileError.h"
#include "core/base/UUID.h"

#include <unistd.h>

namespace lumora {

namespace CaptureDriverExchange {

// Window and pid are stored as doubles, which hold them exactly up to 2^53.
JSON request(const std::string& id, std::string_view op, std::uint64_t window, const std::filesystem::path& path, std::int64_t pid,
    std::string_view video)
{
    JSON value {
        { "id", JSON(id) },
        { "op", JSON(op) },
        { "window", JSON(static_cast<double>(window)) },
        { "path", JSON(path.string()) },
        { "pid", JSON(static_cast<double>(pid)) },
    };
    // Only a stop request passes a non-empty `video`, so only it carries the "video" key.
    return video.empty() ? value : value.with("video", JSON(video));
}

QAExpected<std::string> writeEvidenceRequest(const std::filesystem::path& store, std::string_view op, std::uint64_t window,
    const std::filesystem::path& path, std::string_view video)
{
    std::string id = UUID::random().string();
    // Compact, with "/" as it is: the driver is a small program that reads plain JSON.
    std::string text = request(id, op, window, path, ::getpid(), video).encode({ .escapeSlashes = false });
    if (auto written = writeFileAtomically(store / requestName, text); !written)
        return Unexpected(qaError(written.error()));
    return id;
}

namespace {

QAExpected<JSON> readResponse(const std::filesystem::path& store)
{
    auto bytes = readFileBytes(store / responseName);
    if (!bytes)
        return Unexpected(qaError(bytes.error()));
    auto value = JSON::decode(*bytes);
    if (!value)
        return Unexpected(qaError(FileError::json(value.error())));
    return std::move(*value);
}

}

bool evidenceResponseReached(const std::filesystem::path& store, const std::string& id, bool complete)
{
    auto response = readResponse(store);
    // A missing, half-written or non-object file reads as not reached yet, so a polling wait keeps
    // polling instead of failing.
    if (!response || !response->isObject())
        return false;
    const JSON& answered = (*response)["id"];
    if (!answered.isString() || answered.string() != id)
        return false;
    // Only the Boolean true counts; 1 or "true" leave the wait running.
    const JSON& flag = (*response)[complete ? "complete" : "started"];
    return flag.isBool() && flag.boolean();
}

QAResult checkEvidenceResponse(const std::filesystem::path& store, const std::string& id)
{
    auto response = readResponse(store);
    if (!response)
        return Unexpected(response.error());
    const JSON& answered = (*response)["id"];
    const JSON& code = (*response)["code"];
    if (answered.isString() && answered.string() == id && code.isNumber() && code.number() == 0)
        return {};
    const JSON& error = (*response)["error"];
    // Any other answer becomes run error 3: a foreign id, a non-number code or a nonzero code. For
    // example, code 1 with no "error" string gives "Capture driver failed".
    return Unexpected(QAError::run(3, error.isString() ? error.string() : std::string(failedText)));
}

}

}
