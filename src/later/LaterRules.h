#pragma once
// The rules block of a later-generation save ("BICQVER#") or a stand-alone rules file of
// that generation ("BICXVER#"), walked table by table to its end:
//
//   0   8   "BICQVER#" / "BICXVER#"
//   8   4   header record count (1), then each record as u32 length + bytes (720)
//   ..      tables: tag, s32 count, count x (u32 length, record); FLAV instead holds
//           u32 groups, per group u32 flavours, per flavour u32, 256 bytes, u32 n, n x u32
//
// Only what a save's layout, the form and the map need is kept: four table counts, the
// RULE word, the race and resource names and the calendar of the GAME record. A block without a table leaves the
// defaults of the game's own rules in place.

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
    Calendar calendar;
    // Offset within the block of the GAME record's turn limit, when the record holds one;
    // the calendar was read from the block exactly when it is set.
    std::optional<std::size_t> turnLimitOffset;
};

// Walks block; nullopt with why set (offsets within the block) when the block is no
// rules block of the later generation or its tables do not end exactly at its end.
[[nodiscard]] std::optional<RulesBlock> walkRulesBlock(std::span<const std::uint8_t> block, ReadOnlyReason& why);

} // namespace marrow::later
