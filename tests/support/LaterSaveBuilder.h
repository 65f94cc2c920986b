#pragma once
// Composes small saves of the later generation (format version 24) piece by piece, in
// the order the format lays them out, so that every branch of the walk has a fixture
// that can be regenerated from code.

#include "SaveBuilder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace marrow::test {

struct LaterRulesPlan {
    // Full tables (BLDG, GOOD, RULE, PRTO, RACE, TECH, FLAV and GAME); otherwise the
    // block holds only the GAME table and the layout takes the default counts.
    bool tables = true;
    int techs = 3;
    int bldgs = 2;
    int prtos = 2;
    int goods = 1;
    std::int32_t ruleWord = 2;
    std::vector<std::string> races = {"Barbarians", "Romans", "Greeks", "Egyptians"};
    std::int32_t calendarWords = 2;  // N words before the calendar in the GAME record
    std::int32_t startYear = -4000;
    std::int32_t turnLimit = 540;
    const char* version = "BICQVER#";
};

// What the layout is sized by: the plan's counts, or the defaults of a block without tables.
struct LaterCounts {
    std::uint32_t techs, bldgs, prtos, goods, ruleWord;
};
[[nodiscard]] LaterCounts laterCounts(const LaterRulesPlan& rules);

[[nodiscard]] ByteVector laterRulesBlock(const LaterRulesPlan& rules);

// A stand-alone rules file ("BICXVER#") with full tables whose counts agree with what a
// save of saveRules is sized by, and these races.
[[nodiscard]] LaterRulesPlan fittingRulesFile(const LaterRulesPlan& saveRules, std::vector<std::string> races);

struct LaterLeadPlan {
    std::int32_t race = -1;  // -1: an unused slot
    std::int32_t treasuryBase = -1000;
    std::int32_t treasuryGold = 1010;
    std::uint32_t listEntries = 1;  // entries of the first of the 32 slot lists
    std::uint32_t countedWords = 1;
};

struct LaterSavePlan {
    std::uint32_t subVersion = 10;
    LaterRulesPlan rules;
    std::int32_t turn = 3;
    std::uint32_t flags = 0x481DF;
    std::uint32_t seed = 0x5EED5EED;
    std::uint32_t humanMask = 0x2;
    std::uint32_t inPlayMask = 0x7;
    std::int32_t endTurn = 540;
    std::uint32_t continents = 2;
    std::int32_t width = 4;
    std::int32_t height = 2;
    // Slots 0.. in order; the remaining of the 32 are unused.
    std::vector<LaterLeadPlan> leads = {{0, -1000, 1010}, {1, -12340, 12340 + 75}, {2, 0, 300}, {3, 5, 5}};
    std::uint32_t units = 2;
    std::uint32_t cities = 1;
    std::uint32_t cityVersion = 4;
    std::uint32_t citizens = 2;
    std::uint32_t colonies = 1;
    std::vector<std::string> replayTexts = {"founded", "met"};
};

// The whole file; the walk of a correct reader ends exactly at its end.
[[nodiscard]] ByteVector buildLaterSave(const LaterSavePlan& save);

// Byte offsets of the fields tests look at.
struct LaterOffsets {
    std::size_t rulesBlock = 0;
    std::size_t turnLimit = 0;  // in the rules block's GAME record
    std::size_t gameBody = 0;
    std::array<std::size_t, 32> leadBodies{};
    std::size_t worldBody = 0;  // WRLD #2 (width at +4, height at +24)
    std::vector<std::array<std::size_t, 4>> tiles;  // per square, its four TILE bodies
    std::vector<std::size_t> cityRecords;  // the first CITY body of each city group
    std::vector<std::size_t> cityNames;    // the fifth
    std::vector<std::size_t> colonies;     // CLNY bodies
    std::vector<std::size_t> units;        // UNIT bodies
};
[[nodiscard]] LaterOffsets laterOffsets(const LaterSavePlan& save);

// year(turn) by the default calendar from startYear.
[[nodiscard]] std::int32_t defaultCalendarYear(std::int32_t startYear, std::int32_t turn);

} // namespace marrow::test
