#pragma once
// The rules block of a later-generation save ("BICQVER#") or a stand-alone rules file of
// that generation ("BICXVER#"), walked table by table to its end:
//
//   0   8   "BICQVER#" / "BICXVER#"
//   8   4   header record count (1), then each record as u32 length + bytes (720)
//   ..      tables: tag, s32 count, count x (u32 length, record); FLAV instead holds
//           u32 groups, per group u32 flavours, per flavour u32, 256 bytes, u32 n, n x u32
//
// Kept: the counts a save's layout depends on, the RULE word, the calendar of the GAME
// record, and the names and facts the game view shows (races, resources, technologies,
// buildings, unit types, experience levels, governments, eras). Names are raw bytes in
// the block's code page. A block without a table leaves the defaults of the game's own
// rules in place for the counts, and no names or facts.

#include "ReadOnlyReason.h"
#include "savefile/GameLimits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marrow::later {

// The game calendar: segments of turns, each with its own years per turn; after the
// seventh segment a turn is one year.
struct Calendar {
    std::int32_t startYear = DefaultCalendar::kStartYear;
    std::array<std::int32_t, 7> turnsPerSegment = DefaultCalendar::kTurnsPerSegment;
    std::array<std::int32_t, 7> yearsPerTurn = DefaultCalendar::kYearsPerTurn;

    [[nodiscard]] std::int32_t yearOfTurn(std::int32_t turn) const noexcept;
};

// TECH record: name, cost, era, four prerequisites, flags.
struct TechRule {
    std::string name;
    std::int32_t cost = 0;
    std::int32_t era = 0;
    std::array<std::int32_t, 4> prerequisites{-1, -1, -1, -1};  // -1: none
    std::uint32_t flags = 0;
    // Not needed to enter the next era.
    static constexpr std::uint32_t kNotNeededForEra = 0x20000;
};

// BLDG record: name and kind.
struct BuildingRule {
    std::string name;
    std::uint32_t kind = 0;
    static constexpr std::uint32_t kGreatWonder = 0x4;
    static constexpr std::uint32_t kSmallWonder = 0x8;
    [[nodiscard]] bool greatWonder() const noexcept { return (kind & kGreatWonder) != 0; }
    [[nodiscard]] bool smallWonder() const noexcept { return (kind & kSmallWonder) != 0; }
};

// EXPR record: a level's name and its base hit points.
struct ExperienceRule {
    std::string name;
    std::int32_t hitPoints = 0;
};

inline constexpr std::string_view kSaveRulesMarker = "BICQVER#";
inline constexpr std::string_view kRulesFileMarker = "BICXVER#";

struct RulesBlock {
    std::string marker;  // the first 8 bytes: kSaveRulesMarker in a save

    // Layout counts; the defaults hold when the block has no such table.
    std::int32_t techCount = 83;
    std::int32_t bldgCount = 83;
    std::int32_t prtoCount = 141;
    std::int32_t goodCount = 26;
    std::int32_t ruleWord = 10;
    std::optional<std::size_t> ruleWordOffset;  // within the block, when a RULE record holds it

    bool hasRaceTable = false;
    std::vector<std::string> raceNames;  // raw bytes as stored, record 0 first
    std::vector<std::string> goodNames;  // resource names (raw bytes), GOOD record 0 first
    std::vector<TechRule> techs;                 // empty: no TECH table
    std::vector<BuildingRule> buildings;         // empty: no BLDG table
    std::vector<std::string> unitTypes;          // PRTO names
    std::vector<ExperienceRule> experienceLevels;
    std::vector<std::string> governments;
    std::vector<std::string> eras;
    // The block holds the tables a save's technologies, buildings and units are named by.
    [[nodiscard]] bool hasGameTables() const noexcept { return !techs.empty() && !buildings.empty() && !unitTypes.empty(); }
    Calendar calendar;
    // Offset within the block of the GAME record's turn limit, when the record holds one;
    // the calendar was read from the block exactly when it is set.
    std::optional<std::size_t> turnLimitOffset;
};

// Walks block; nullopt with why set (offsets within the block) when the block is no
// rules block of the later generation or its tables do not end exactly at its end.
[[nodiscard]] std::optional<RulesBlock> walkRulesBlock(std::span<const std::uint8_t> block, ReadOnlyReason& why);

} // namespace marrow::later
