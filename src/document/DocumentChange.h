#pragma once
// What one executed, undone or redone command changed, as the document tells every view.

#include <cstdint>

namespace marrow {

enum class ChangeKind {
    Retirement,  // the retirement turn (and its year)
    Gold,        // a civilisation's treasury
    Player,      // the human player's civilisation: two player slots exchanged
    Victory,     // one victory condition
    Multi,
    Seed,
    Game,  // a technology, building, unit or the map seen: every copy of it
};

enum class ChangeDirection { Executed, Undone, Redone };

struct DocumentChange {
    ChangeKind kind = ChangeKind::Gold;
    // Gold: the civilisation's slot. Player: the slot exchanged with the human's.
    std::int32_t slot = -1;
    // Victory: the condition's bit in the victory word.
    std::uint32_t victoryBit = 0;
    ChangeDirection direction = ChangeDirection::Executed;
};

// Whether a change moves what the map shows (owners of squares, cities, units).
[[nodiscard]] constexpr bool changesWorld(const DocumentChange& change) noexcept
{
    return change.kind == ChangeKind::Player || change.kind == ChangeKind::Game;
}

} // namespace marrow
