#pragma once
// One square of a later save's map: four TILE sections of 36, 12, 4 and 128 bytes, and
// the map's dimensions in the second WRLD section.

#include "RecordBytes.h"

#include <array>

namespace marrow::later {

class MapSquare {
public:
    // TILE-36
    static constexpr std::size_t kRivers = 0;
    static constexpr std::size_t kOwner = 1;
    static constexpr std::size_t kResource = 4;
    static constexpr std::size_t kOccupied = 8;
    static constexpr std::size_t kCity = 22;
    static constexpr std::size_t kColony = 24;
    static constexpr std::size_t kContinent = 26;
    // TILE-12
    static constexpr std::size_t kImprovements = 0;
    static constexpr std::size_t kTerrain = 5;
    static constexpr std::uint32_t kRoad = 0x1;
    static constexpr std::uint32_t kRailroad = 0x2;
    // TILE-128
    static constexpr std::size_t kSeenMask = 0;

    // The image and where the square's four TILE bodies start. A section is framed only
    // when it is read: a pass over every square often reads one of the four.
    MapSquare(std::span<const std::uint8_t> image, const std::array<std::size_t, 4>& tiles) noexcept
        : image_(image), tiles_(tiles) {}

    [[nodiscard]] RecordBytes main() const noexcept { return RecordBytes::section(image_, tiles_[0]); }
    [[nodiscard]] RecordBytes detail() const noexcept { return RecordBytes::section(image_, tiles_[1]); }
    [[nodiscard]] RecordBytes visibility() const noexcept { return RecordBytes::section(image_, tiles_[3]); }

    [[nodiscard]] std::uint8_t rivers() const noexcept { return main().u8(kRivers); }
    [[nodiscard]] std::uint8_t owner() const noexcept { return main().u8(kOwner); }
    [[nodiscard]] std::int32_t resource() const noexcept { return main().i32(kResource, -1); }
    [[nodiscard]] std::int32_t city() const noexcept { return main().i16(kCity, -1); }
    [[nodiscard]] std::uint32_t improvements() const noexcept { return detail().u32(kImprovements); }
    // The terrain shown (high nibble) and the base terrain (low nibble).
    [[nodiscard]] std::uint8_t terrainByte() const noexcept { return detail().u8(kTerrain); }
    [[nodiscard]] std::uint32_t seenMask() const noexcept { return visibility().u32(kSeenMask); }
    // Terrain numbers of the shown nibble the game draws as water: coast, sea, ocean.
    static constexpr std::uint8_t kFirstWater = 11;
    static constexpr std::uint8_t kLastWater = 13;
    [[nodiscard]] bool isWater() const noexcept
    {
        const auto shown = static_cast<std::uint8_t>(terrainByte() >> 4);
        return shown >= kFirstWater && shown <= kLastWater;
    }

private:
    std::span<const std::uint8_t> image_;
    std::array<std::size_t, 4> tiles_;
};

// The second WRLD section: w1 width, w6 height.
struct WorldDimensions {
    static constexpr std::size_t kWidth = 4;
    static constexpr std::size_t kHeight = 24;
    static constexpr std::size_t kMinimumBody = 28;
};

// A CLNY section (16 bytes): id, x, y, owner slot.
class ColonyRecord {
public:
    static constexpr std::size_t kId = 0;
    static constexpr std::size_t kX = 4;
    static constexpr std::size_t kY = 8;
    static constexpr std::size_t kOwner = 12;

    explicit ColonyRecord(RecordBytes body) noexcept : body_(body) {}
    [[nodiscard]] bool whole() const noexcept { return body_.holds(0, kOwner + 4); }
    [[nodiscard]] std::int32_t id() const noexcept { return body_.i32(kId, -1); }
    [[nodiscard]] std::int32_t x() const noexcept { return body_.i32(kX); }
    [[nodiscard]] std::int32_t y() const noexcept { return body_.i32(kY); }
    [[nodiscard]] std::int32_t owner() const noexcept { return body_.i32(kOwner); }

private:
    RecordBytes body_;
};

} // namespace marrow::later
