#include "core/CaptureReadiness.h"

#include <string>

extern const std::string_view lumora_script_readiness_tracker;
extern const std::string_view lumora_script_readiness_status;
extern const std::string_view lumora_script_readiness_content;

namespace lumora {

namespace {

std::string replaceAll(std::string_view text, std::string_view placeholder, std::string_view replacement)
{
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, from)) {
        result.append(text, from, at - from);
        result.append(replacement);
        from = at + placeholder.size();
    }
    result.append(text, from);
    return result;
}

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
    static const std::string text = replaceAll(lumora_script_readiness_status, "CONTENT", content());
    return text;
}

std::string_view CaptureReadiness::content()
{
    return lumora_script_readiness_content;
}

}
