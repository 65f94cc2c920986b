#pragma once
// Values of the game that both save generations, the form and marrow-cli share: the
// victory conditions, the gold a civilisation may be given, the retirement turns and the
// calendar a game has when its rules do not give one.

#include <array>
#include <cstdint>

namespace marrow {

struct VictoryCondition {
    const char* key;    // as marrow-cli and its JSON name it
    const char* label;  // as the form labels its box
    std::uint32_t bit;  // in the game's victory word
};

// In the form's order (its template's), which is not the order of the bits.
inline constexpr std::array<VictoryCondition, 5> kVictoryConditions{{
    {"domination", "Domination", 1u},
    {"diplomatic", "Diplomatic", 4u},
    {"cultural", "Cultural", 16u},
    {"spaceRace", "Space Race", 2u},
    {"conquest", "Conquest", 8u},
}};

// The bits of the victory word that are victory conditions; the others are not ours.
inline constexpr std::uint32_t kVictoryConditionBits = 0x1F;

inline constexpr std::int32_t kGoldMinimum = 0;
inline constexpr std::int32_t kGoldMaximum = 99999999;

// A civilisation's gold is kept in two words, in both generations: it is their sum,
// wrapping at 32 bits, and a new amount moves the second word only.
[[nodiscard]] constexpr std::int32_t treasuryOf(std::uint32_t first, std::uint32_t second) noexcept
{
    return static_cast<std::int32_t>(first + second);
}
[[nodiscard]] constexpr std::uint32_t treasurySecondWord(std::int32_t gold, std::uint32_t first) noexcept
{
    return static_cast<std::uint32_t>(gold) - first;
}

// The retirement turn: the early generation keeps a year reached through the calendar,
// the later one the end turn itself.
inline constexpr std::int32_t kEarlyRetirementTurnMinimum = 0;
inline constexpr std::int32_t kEarlyRetirementTurnMaximum = 2500;
inline constexpr std::int32_t kLaterEndTurnMinimum = 1;
inline constexpr std::int32_t kLaterEndTurnMaximum = 1000;

// The default calendar: segments of turns, each with its own years per turn; after the
// last segment a turn is one year.
struct DefaultCalendar {
    static constexpr std::int32_t kStartYear = -4000;
    static constexpr std::array<std::int32_t, 7> kTurnsPerSegment{25, 25, 40, 50, 100, 100, 100};
    static constexpr std::array<std::int32_t, 7> kYearsPerTurn{50, 40, 25, 20, 10, 5, 2};
};

} // namespace marrow
