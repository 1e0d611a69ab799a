/*
 * Checks QCReportRouter, which files reports by board so that a run started on one board keeps
 * reporting there while another board is shown. store returns true when the report belongs on
 * screen and otherwise files it under its board. selectBoard files the passed report under the
 * board being left and returns the report filed for the new board, nullopt if none, or the passed
 * report when the board does not change. begin and finish set and clear the run's origin board.
 */
#include "core/boards/QCReportRouter.h"

#include <gtest/gtest.h>

#include <string>

using lumora::QCReportRouter;
using lumora::UUID;

namespace {

const UUID boardA = *UUID::parse("AAAAAAAA-0000-4000-8000-000000000001");
const UUID boardB = *UUID::parse("BBBBBBBB-0000-4000-8000-000000000002");
const std::optional<UUID> none;

}

TEST(QCReportRouter, KeepsResultsOfAnUnseenBoardUntilItIsSelected)
{
    QCReportRouter<std::string> router;
    EXPECT_FALSE(router.store("R", boardA));
    EXPECT_EQ(router.reportsByBoard().at(boardA), "R");

    EXPECT_EQ(router.selectBoard(boardA, "X"), "R");
    EXPECT_EQ(router.visibleBoardID(), boardA);
    EXPECT_EQ(router.reportsByBoard().size(), 1u); // nothing kept for the board that was not there

    // Selecting the shown board again returns the report passed in and leaves the filed one alone.
    EXPECT_EQ(router.selectBoard(boardA, "X2"), "X2");
    EXPECT_EQ(router.reportsByBoard().at(boardA), "R"); // unchanged
}

TEST(QCReportRouter, ARunKeepsReportingToItsBoardWhileAnotherIsShown)
{
    QCReportRouter<std::string> router;
    router.selectBoard(boardA, "");
    router.begin(boardA);
    EXPECT_TRUE(router.store("first", boardA));

    EXPECT_EQ(router.selectBoard(boardB, "X"), std::nullopt);
    EXPECT_EQ(router.reportsByBoard().at(boardA), "X");
    // The origin stays on A while B is shown, so the next report for A is filed rather than shown.
    EXPECT_TRUE(router.runOriginBoardID() && router.runOriginBoardID() != router.visibleBoardID());

    EXPECT_FALSE(router.store("Y", boardA));
    EXPECT_EQ(router.reportsByBoard().at(boardA), "Y");

    EXPECT_EQ(router.selectBoard(boardA, "Z"), "Y");
    EXPECT_EQ(router.reportsByBoard().at(boardB), "Z");
    EXPECT_EQ(router.selectBoard(boardB, "W"), "Z");
}

TEST(QCReportRouter, AbsentBoards)
{
    QCReportRouter<int> router;
    // With neither a visible board nor an origin, a report for no board is shown and nothing is
    // filed.
    EXPECT_TRUE(router.store(1, none)); // no board visible, no origin
    EXPECT_TRUE(router.reportsByBoard().empty());
    EXPECT_EQ(router.selectBoard(none, 7), 7);

    router.selectBoard(boardA, 0);
    // Once a board is visible, a report for no board is neither shown nor filed.
    EXPECT_FALSE(router.store(2, none));
    EXPECT_TRUE(router.reportsByBoard().empty());

    EXPECT_EQ(router.selectBoard(none, 3), std::nullopt);
    EXPECT_EQ(router.reportsByBoard().at(boardA), 3);
    EXPECT_EQ(router.visibleBoardID(), none);
}

TEST(QCReportRouter, FinishClearsOnlyTheMatchingOrigin)
{
    struct Case {
        std::optional<UUID> begun;
        std::optional<UUID> finished;
        std::optional<UUID> after;
    };
    const Case cases[] = {
        { boardA, boardB, boardA },
        { boardA, boardA, none },
        { boardA, none, boardA },
        { none, none, none },
        { none, boardA, none },
    };
    // finish clears the origin only when it names that same board; begin simply replaces it.
    for (const Case& c : cases) {
        QCReportRouter<int> router;
        router.begin(c.begun);
        router.finish(c.finished);
        EXPECT_EQ(router.runOriginBoardID(), c.after);
    }
    QCReportRouter<int> router;
    router.begin(boardA);
    router.begin(boardB);
    EXPECT_EQ(router.runOriginBoardID(), boardB);
}
