/*
 * Writes each event as one flushed JSON line to standard output, stamped with milliseconds since
 * construction and, when given, a pane number.
 */
#include "tools/lumora-pane-host/Printer.h"

#include <glib.h>

#include <cstdio>

namespace lumora::panehost {

Printer::Printer()
    : m_start(g_get_monotonic_time())
{
}

std::optional<int> Printer::numberOf(const UUID& id) const
{
    auto found = m_numbers.find(id);
    if (found == m_numbers.end())
        return std::nullopt;
    return found->second;
}

double Printer::elapsed() const
{
    // The monotonic clock counts microseconds, so 2500 ticks print as 2.5.
    return static_cast<double>(g_get_monotonic_time() - m_start) / 1000.0;
}

void Printer::print(std::string_view event, std::optional<int> pane, JSON fields)
{
    JSON line = fields.with("event", event).with("t", elapsed());
    if (pane)
        line = line.with("pane", *pane);
    std::string text = line.encode();
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}
