/*
 * Splits arriving bytes into lines. append returns each line that the new chunk completes and
 * keeps the rest; finish hands back a trailing line that has no line feed.
 */
#include "app/sidecar/LineAccumulator.h"

#include "core/base/Characters.h"

namespace lumora {

std::vector<std::string> LineAccumulator::append(std::string_view chunk)
{
    std::vector<std::string> lines;
    // Only the new bytes can hold a line feed: the pending ones were searched before.
    std::size_t searchFrom = m_pending.size();
    m_pending.append(chunk);
    std::size_t start = 0;
    // For example, pending "ab" plus the chunk "c\nd" searches from index 2, emits "abc" and keeps
    // "d".
    for (std::size_t end = m_pending.find('\n', searchFrom); end != std::string::npos; end = m_pending.find('\n', start)) {
        lines.push_back(decodeUTF8Lossily(std::string_view(m_pending).substr(start, end - start)));
        start = end + 1;
    }
    // Erasing only after the loop moves the leftover bytes once per chunk.
    m_pending.erase(0, start);
    return lines;
}

std::optional<std::string> LineAccumulator::finish()
{
    if (m_pending.empty())
        return std::nullopt;
    std::string line = decodeUTF8Lossily(m_pending);
    m_pending.clear();
    return line;
}

}
