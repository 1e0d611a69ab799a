/*
 * Provides pure helpers for engine command output. statusText reads "QC " progress lines on
 * standard error; maskToken hides the agent token, and errorTail applies the mask before cutting
 * the tail. The timeout texts build on each other (secondsText, then timeoutMessage, then
 * timeoutLine), and withLastLine appends such a line to a command's output. errorLineMessage pulls
 * the error message out of a JSON line, as installEnded does for standard error.
 */
#include "app/sidecar/EngineOutput.h"

#include "core/base/Characters.h"
#include "core/base/JSON.h"
#include "core/base/StringUtilities.h"

#include <charconv>
#include <cmath>

namespace lumora::EngineOutput {

std::optional<std::string> statusText(std::string_view line)
{
    constexpr std::string_view prefix = "QC ";
    if (!line.starts_with(prefix))
        return std::nullopt;
    std::string_view rest = line.substr(prefix.size());
    // Skips leading colons and keeps text up to the next one: "QC ::a:b" gives "a", and "QC :::"
    // gives the empty text.
    std::size_t start = rest.find_first_not_of(':');
    if (start == std::string_view::npos)
        return std::string();
    rest.remove_prefix(start);
    return std::string(rest.substr(0, rest.find(':')));
}

std::string maskToken(std::string_view text, std::string_view token)
{
    return token.empty() ? std::string(text) : replaceAll(text, token, tokenMark);
}

std::string errorTail(std::string_view text, std::string_view token)
{
    return lastCharacters(maskToken(text, token), errorTailCharacters);
}

std::string secondsText(double milliseconds)
{
    // Non-finite limits read as 0 seconds. to_chars without a format writes the shortest form that
    // reads back the same: 1500 gives "1.5", 600000 gives "600".
    double seconds = std::isfinite(milliseconds) ? milliseconds / 1000 : 0;
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, seconds).ptr;
    return std::string(digits, end);
}

std::string timeoutMessage(double milliseconds)
{
    std::string seconds = secondsText(milliseconds);
    // Only exactly "1" is singular: 1000 ms gives "second", 1500 ms gives "1.5 seconds".
    return "The QC engine did not answer within " + seconds + (seconds == "1" ? " second." : " seconds.");
}

std::string timeoutLine(double milliseconds)
{
    JSON line { { "error", JSON { { "code", "timeout" }, { "message", timeoutMessage(milliseconds) } } } };
    // Slashes in the message are written as they are, not escaped.
    return line.encode({ .escapeSlashes = false });
}

std::string withLastLine(std::string text, std::string_view line)
{
    // An empty text gets no leading line feed, so the line becomes the whole text.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text.append(line);
    return text;
}

std::optional<std::string> errorLineMessage(std::string_view line)
{
    auto decoded = JSON::decode(line);
    if (!decoded)
        return std::nullopt;
    const std::string& message = (*decoded)["error"]["message"].string();
    if (message.empty())
        return std::nullopt;
    return message;
}

}
