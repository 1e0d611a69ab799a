/*
 * Serves readiness scripts assembled from three embedded texts. The two tracker variants differ
 * only in replacing INSTRUMENT_WORK with true or with false. The status script has the content
 * script spliced in at CONTENT.
 */
#include "core/scripts/CaptureReadiness.h"

#include "core/base/StringUtilities.h"

#include <string>

extern const std::string_view lumora_script_readiness_tracker;
extern const std::string_view lumora_script_readiness_status;
extern const std::string_view lumora_script_readiness_content;

namespace lumora {

namespace {

}

// Function-local statics: assembled once, thread-safely, on first use.
std::string_view CaptureReadiness::bootstrap()
{
    static const std::string text = replaceAll(lumora_script_readiness_tracker, "INSTRUMENT_WORK", "true");
    return text;
}

std::string_view CaptureReadiness::passiveBootstrap()
{
    static const std::string text = replaceAll(lumora_script_readiness_tracker, "INSTRUMENT_WORK", "false");
    return text;
}

std::string_view CaptureReadiness::status()
{
    // The content text is spliced in verbatim. content itself returns the embedded text directly,
    // without any replacement.
    static const std::string text = replaceAll(lumora_script_readiness_status, "CONTENT", content());
    return text;
}

std::string_view CaptureReadiness::content()
{
    return lumora_script_readiness_content;
}

}
