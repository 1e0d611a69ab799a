#pragma once

// What the user reads when a QC engine command failed. The engine writes its errors as JSON lines
// on standard error ({"error": {"code", "message", "suggestions", "hint"}}), possibly among plain
// lines; a runtime that could not start leaves plain text.

#include "core/base/JSON.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// The "error" object of the last line of `errorText` that is a JSON object whose "error" has a
// "message" that is present and not null.
std::optional<JSON> engineErrorObject(std::string_view errorText);

// The error object's message, a "Did you mean: …" line of its non-empty suggestions and its hint;
// without one, the last three non-empty lines of the text; `fallback` when the text is blank.
std::string engineErrorMessage(std::string_view errorText, std::string_view fallback);

}
