#pragma once
// The layout of a later-generation save (format version 24), found by walking the file
// from byte 0 to its end piece by piece, in file order:
//
//   header (30 bytes; 14 below sub-version 7)  "BIC " + 524-byte block  rules block (N)
//   GAME + unframed arrays   DATE PLGI PLGI DATE DATE   8 loose bytes   CNSL
//   map block (WRLD x3, 4 TILE per square, CONT x K, resource counts) - here from
//     sub-version 9 on, after the player block below that
//   player block (32 LEAD groups)   UNIT groups   city groups   CLNY   reserved bytes
//   PALV x32   HIST   TUTR FAXX   RPLS   queue   PEER   pools
//
// Every piece is framed or sized from the rules counts, the GAME counts and the pieces'
// own counts; tags are checked where a piece starts, never searched for. A walk that does
// not land exactly on the end of the file says where and why it stopped.

#include "LaterRules.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace marrow::later {

inline constexpr std::uint32_t kFormatVersion = 24;
inline constexpr std::uint32_t kBicBlockSize = 524;
inline constexpr std::size_t kSlotCount = 32;

// GAME body offsets.
namespace game {
inline constexpr std::size_t kFlags = 8;
inline constexpr std::size_t kUnitGroups = 24;
inline constexpr std::size_t kCityGroups = 28;
inline constexpr std::size_t kColonies = 32;
inline constexpr std::size_t kCurrentTurn = 56;
inline constexpr std::size_t kSeed = 64;
inline constexpr std::size_t kHumanMask = 72;
inline constexpr std::size_t kInPlayMask = 76;
inline constexpr std::size_t kContinents = 292;
inline constexpr std::size_t kPools = 300;  // four counts: AIBS, VLOC, RADT, OUTP
inline constexpr std::size_t kEndTurn = 592;
inline constexpr std::size_t kMinimumBody = kEndTurn + 4;
} // namespace game

// LEAD body offsets.
namespace lead {
inline constexpr std::size_t kSlot = 0;
inline constexpr std::size_t kRace = 4;
inline constexpr std::size_t kTreasuryBase = 40;
inline constexpr std::size_t kTreasuryGold = 44;
inline constexpr std::size_t kFiveArrays = 384;
inline constexpr std::size_t kInUse = 4504;
inline constexpr std::size_t kBlockVersion = 5524;
inline constexpr std::size_t kMinimumBody = kBlockVersion + 4;
} // namespace lead

struct Layout {
    std::uint32_t subVersion = 0;
    std::size_t headerSize = 0;
    bool headerFollowed = false;   // the "BIC " frame stands where the sub-version puts it
    std::size_t rulesOffset = 0;   // the rules block, in the file
    std::size_t rulesLength = 0;
    std::optional<RulesBlock> rules;
    std::optional<std::size_t> gameBody;                     // file offset of the GAME body
    std::array<std::optional<std::size_t>, kSlotCount> leadBodies{};
    std::optional<std::size_t> hist;                         // file offset of "HIST"
    std::map<std::string, int> sections;                     // frames met, by tag

    bool complete = false;                // the walk ended exactly at the end of the file
    std::optional<ReadOnlyReason> stop;   // where and why it did not
};

// Bytes a file needs to say its format version: "CIV3", a zero byte, one more byte and
// the 32-bit version word at byte 6.
inline constexpr std::size_t kFormatVersionEnd = 10;

// A later-generation file: "CIV3", a zero byte and the 32-bit format version 24 at byte 6.
// Whatever follows, such a file is never the early generation's: when the rest of its
// header cannot be followed, the walk says so and the save is read-only.
[[nodiscard]] bool isLaterGeneration(std::span<const std::uint8_t> image) noexcept;

[[nodiscard]] Layout walkSave(std::span<const std::uint8_t> image);

} // namespace marrow::later
