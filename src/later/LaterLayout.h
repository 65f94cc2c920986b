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
#include "records/CityRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marrow::later {

inline constexpr std::uint32_t kFormatVersion = 24;
inline constexpr std::uint32_t kBicBlockSize = 524;
inline constexpr std::size_t kSlotCount = 32;

// Where the map's pieces lie: body offsets in the file, in file order. The walk takes
// frames of any length; readers check each body's length (the word before it).
struct MapPlaces {
    std::int32_t width = 0;   // WRLD #2 w1
    std::int32_t height = 0;  // WRLD #2 w6
    // Per square, in square order: the bodies of its four TILE sections (36, 12, 4, 128).
    std::vector<std::array<std::size_t, 4>> tiles;
};

struct Layout {
    std::uint32_t subVersion = 0;
    std::size_t headerSize = 0;
    bool headerFollowed = false;   // the "BIC " frame stands where the sub-version puts it
    std::size_t rulesOffset = 0;   // the rules block, in the file
    std::size_t rulesLength = 0;
    std::optional<RulesBlock> rules;
    std::optional<std::size_t> gameBody;                     // file offset of the GAME body
    std::optional<std::size_t> gameArrays;                   // the unframed arrays after it
    std::array<std::optional<std::size_t>, kSlotCount> leadBodies{};
    std::array<std::optional<std::size_t>, kSlotCount> leadInUseBlocks{};  // slots in use
    std::optional<std::size_t> hist;                         // file offset of "HIST"
    std::map<std::string, int> sections;                     // frames met, by tag
    std::optional<MapPlaces> map;         // once the whole map block was walked
    std::vector<std::size_t> units;       // UNIT bodies walked
    std::vector<CityPlaces> cities;       // the city groups walked
    std::vector<std::size_t> colonies;    // CLNY bodies walked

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
