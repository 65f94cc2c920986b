/*
 * Checks the two conversions between a turn number and a calendar year, TurnToYear and YearToTurn,
 * against fixed examples and then against each other. Both parameterised suites share one case
 * type and read it in opposite directions. The last test feeds the result of one conversion into
 * the other over a long run of turns.
 */
#include "records/CGAME.h"

#include <gtest/gtest.h>

#include <limits>

namespace marrow {
namespace {

// TurnToYearTest expects year from startYear and turn; YearToTurnTest expects turn from startYear
// and year. A triple need not hold both ways: year -3975 gives turn 0, but turn 0 gives year
// -4000.
struct CalendarCase {
    std::int32_t startYear;
    std::int32_t turn;
    std::int32_t year;
};

void PrintTo(const CalendarCase& c, std::ostream* os) { *os << "start " << c.startYear << ", turn " << c.turn << ", year " << c.year; }

class TurnToYearTest : public ::testing::TestWithParam<CalendarCase> {};

// From -4000 a turn first lasts 50 years, so turn 24 is -4000 + 24 * 50 = -2800. The step then
// shrinks to 40, 25, 20, 10, 5, 2 and 1 at turns 25, 50, 90, 140, 240, 340 and 440. A negative
// turn gives year 0 whatever the start.
TEST_P(TurnToYearTest, GivesTheYearOfTheTurn)
{
    const auto& c = GetParam();
    EXPECT_EQ(TurnToYear(c.startYear, c.turn), c.year);
}

// The first and last turn of every era, so that an era boundary off by one shows.
INSTANTIATE_TEST_SUITE_P(EraBoundaries, TurnToYearTest,
                         ::testing::Values(CalendarCase{-4000, -1, 0}, CalendarCase{1000, -5, 0},
                                           CalendarCase{-4000, 0, -4000}, CalendarCase{-4000, 24, -2800},
                                           CalendarCase{-4000, 25, -2750}, CalendarCase{-4000, 49, -1790},
                                           CalendarCase{-4000, 50, -1750}, CalendarCase{-4000, 89, -775},
                                           CalendarCase{-4000, 90, -750}, CalendarCase{-4000, 139, 230},
                                           CalendarCase{-4000, 140, 250}, CalendarCase{-4000, 239, 1240},
                                           CalendarCase{-4000, 240, 1250}, CalendarCase{-4000, 339, 1745},
                                           CalendarCase{-4000, 340, 1750}, CalendarCase{-4000, 439, 1948},
                                           CalendarCase{-4000, 440, 1950}, CalendarCase{-4000, 540, 2050},
                                           CalendarCase{-3000, 10, -2500},
                                           // 32-bit wrap, not undefined behaviour (sanitizer build)
                                           CalendarCase{std::numeric_limits<std::int32_t>::max(),
                                                        std::numeric_limits<std::int32_t>::max(), 5508}));

class YearToTurnTest : public ::testing::TestWithParam<CalendarCase> {};

// With start 0, year 100 falls in the 20-year era, which begins at turn 90 and 3250 years after
// the start: 90 + (100 - 3250) / 20 = 90 - 157 = -67, the division dropping its fraction.
TEST_P(YearToTurnTest, GivesTheTurnOfTheYear)
{
    const auto& c = GetParam();
    EXPECT_EQ(YearToTurn(c.startYear, c.year), c.turn);
}

INSTANTIATE_TEST_SUITE_P(Examples, YearToTurnTest,
                         ::testing::Values(CalendarCase{-4000, 540, 2050}, CalendarCase{-4000, 441, 1951},
                                           // 25 years after the start: truncated toward zero
                                           CalendarCase{-4000, 0, -3975},
                                           CalendarCase{-4000, 440, 1950}, CalendarCase{-4000, 25, -2750},
                                           // eras switch at absolute years, not relative to the start
                                           CalendarCase{0, -67, 100},
                                           CalendarCase{std::numeric_limits<std::int32_t>::max(), 0,
                                                        std::numeric_limits<std::int32_t>::min()}));

TEST(CalendarTest, EveryTurnOfTheSpinRangeSurvivesTheRoundTripFromMinus4000)
{
    // Only this direction can be exact, because several years share one turn before the one-year
    // era.
    for (std::int32_t turn = 0; turn <= 2500; ++turn)
        ASSERT_EQ(YearToTurn(-4000, TurnToYear(-4000, turn)), turn) << "turn " << turn;
}

} // namespace
} // namespace marrow
