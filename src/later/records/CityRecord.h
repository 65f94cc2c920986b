#pragma once
// One city group of a later save, by the pieces the game view reads:
//
//   CITY #1 (136)  +0 id, +4 u16 x, +6 u16 y, +8 owner slot (one byte: 9-11 can hold
//                  leftover text)
//   CITY #4 (164)  +4+4k culture held by slot k
//   CITY #5 (148)  the 24-byte name first
//   POPD (8)       word 0 specialists, word 1 size (= the CTZN sections that follow)
//   BINF (4)       word 0 = B; B x 12 raw bytes follow the section: (year, slot, value)
//   BITM (40)      bit b of the first 32 bytes: building b present
//
// The other pieces are walked and kept, not read.

#include "RecordBytes.h"

#include <algorithm>
#include <string>

namespace marrow::later {

// Where the pieces of one city group lie: body offsets in the file.
struct CityPlaces {
    std::size_t record = 0;
    std::size_t culture = 0;
    std::size_t name = 0;
    std::size_t population = 0;
    std::size_t buildingEntries = 0;  // the raw entries after BINF
    std::size_t buildingBits = 0;
};

class CityRecord {
public:
    static constexpr std::size_t kId = 0;
    static constexpr std::size_t kX = 4;
    static constexpr std::size_t kY = 6;
    static constexpr std::size_t kOwner = 8;
    static constexpr std::size_t kNameSize = 24;
    static constexpr std::size_t kSpecialists = 0;  // POPD
    static constexpr std::size_t kSize = 4;         // POPD
    static constexpr std::size_t kBuildingEntrySize = 12;
    static constexpr std::size_t kBuildingBitsSize = 32;
    // CITY #8's version word, which gates the pieces after it.
    static constexpr std::size_t kGroupVersion = 4;

    CityRecord(std::span<const std::uint8_t> image, const CityPlaces& places, std::uint32_t buildings) noexcept
        : record_(RecordBytes::section(image, places.record))
        , culture_(RecordBytes::section(image, places.culture))
        , name_(RecordBytes::section(image, places.name))
        , population_(RecordBytes::section(image, places.population))
        , entries_(image, places.buildingEntries, kBuildingEntrySize * std::size_t(buildings))
        , bits_(RecordBytes::section(image, places.buildingBits))
        , buildings_(buildings) {}

    [[nodiscard]] const RecordBytes& record() const noexcept { return record_; }
    [[nodiscard]] const RecordBytes& population() const noexcept { return population_; }
    [[nodiscard]] const RecordBytes& buildingEntries() const noexcept { return entries_; }
    [[nodiscard]] const RecordBytes& buildingBits() const noexcept { return bits_; }

    [[nodiscard]] std::int32_t id() const noexcept { return record_.i32(kId, -1); }
    [[nodiscard]] std::int32_t x() const noexcept { return record_.u16(kX); }
    [[nodiscard]] std::int32_t y() const noexcept { return record_.u16(kY); }
    [[nodiscard]] std::int32_t owner() const noexcept { return record_.u8(kOwner); }
    [[nodiscard]] std::string name() const;
    [[nodiscard]] std::int32_t size() const noexcept { return population_.i32(kSize); }
    [[nodiscard]] std::int32_t specialists() const noexcept { return population_.i32(kSpecialists); }
    // Culture held by slot k.
    [[nodiscard]] std::int32_t culture(std::int32_t slot) const noexcept
    {
        return slot >= 0 && slot < 32 ? culture_.i32(4 + 4 * std::size_t(slot)) : 0;
    }
    [[nodiscard]] bool hasBuilding(std::uint32_t building) const noexcept
    {
        return building < buildings_ && building < 8 * kBuildingBitsSize && bits_.bit(0, building);
    }
    [[nodiscard]] std::uint32_t buildings() const noexcept { return buildings_; }

private:
    RecordBytes record_;
    RecordBytes culture_;
    RecordBytes name_;
    RecordBytes population_;
    RecordBytes entries_;
    RecordBytes bits_;
    std::uint32_t buildings_;
};

inline std::string CityRecord::name() const
{
    const auto bytes = name_.bytes().first(std::min(name_.size(), kNameSize));
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), std::uint8_t{0}));
}

} // namespace marrow::later
