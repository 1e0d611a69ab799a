#pragma once

// Keeps the last QC report of each board, so that a run started on one board keeps reporting to
// that board while the user looks at another, and each board shows its own last report when the
// user comes back to it. It does no I/O and decides nothing about what is shown: it keeps the
// reports and the two board ids and answers, for each stored result, whether it belongs to the
// visible board.
//
// Reports are replaced, never removed: at most one per board for the life of the router.

#include "core/base/UUID.h"

#include <map>
#include <optional>
#include <utility>

namespace lumora {

template<typename Report>
class QCReportRouter {
public:
    using BoardID = std::optional<UUID>;

    const std::map<UUID, Report>& reportsByBoard() const { return m_reportsByBoard; }
    const BoardID& visibleBoardID() const { return m_visibleBoardID; }
    // The board the current run started on; absent while no run is going.
    const BoardID& runOriginBoardID() const { return m_runOriginBoardID; }

    // The user opened Run QC for `board` while `current` was shown: keeps `current` for the
    // board that was visible and returns what to show now.
    std::optional<Report> selectBoard(const BoardID& board, Report current)
    {
        if (board == m_visibleBoardID)
            return current;
        if (m_visibleBoardID)
            m_reportsByBoard.insert_or_assign(*m_visibleBoardID, std::move(current));
        m_visibleBoardID = board;
        if (!board)
            return std::nullopt;
        auto kept = m_reportsByBoard.find(*board);
        if (kept == m_reportsByBoard.end())
            return std::nullopt;
        return kept->second;
    }

    void begin(const BoardID& origin) { m_runOriginBoardID = origin; }

    // Keeps a result of the run under its board; true when that board is the visible one and
    // the report is to be shown at once.
    bool store(Report report, const BoardID& from)
    {
        if (from)
            m_reportsByBoard.insert_or_assign(*from, std::move(report));
        return from == m_visibleBoardID;
    }

    void finish(const BoardID& origin)
    {
        if (origin == m_runOriginBoardID)
            m_runOriginBoardID.reset();
    }

private:
    std::map<UUID, Report> m_reportsByBoard;
    BoardID m_visibleBoardID;
    BoardID m_runOriginBoardID;
};

}
