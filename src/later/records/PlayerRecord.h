#pragma once
// One civilisation slot of a later save: the LEAD body (5532 bytes) and, for a slot in
// use, the block after its 32 slot lists:
//
//   in-use block:  0     3B u16   per building: the civilisation's cities holding it (at 2b)
//                  6B    B s32    per building: the city holding the small wonder, -1 none
//                  10B   B bytes  small-wonder flags
//                  11B   U u16    per unit type: units of that type owned
//                  then  U u16, U u16, R u16, 96G + G bytes, not read
//
// B and U are the rules' building and unit-type counts, R the RULE word, G the resources.

#include "RecordBytes.h"

namespace marrow::later {

class PlayerRecord {
public:
    static constexpr std::size_t kSlot = 0;
    static constexpr std::size_t kRace = 4;
    static constexpr std::size_t kCapital = 16;
    static constexpr std::size_t kTreasuryBase = 40;
    static constexpr std::size_t kTreasuryGold = 44;
    static constexpr std::size_t kGovernment = 132;
    static constexpr std::size_t kSquaresSeen = 140;
    static constexpr std::size_t kEra = 216;
    static constexpr std::size_t kResearchPoints = 220;
    static constexpr std::size_t kResearching = 224;
    static constexpr std::size_t kUnitsOwned = 368;
    static constexpr std::size_t kCitiesOwned = 376;
    static constexpr std::size_t kFiveArrays = 384;
    static constexpr std::size_t kTechsKnown = 388;
    static constexpr std::size_t kInUse = 4504;
    static constexpr std::size_t kBlockVersion = 5524;
    static constexpr std::size_t kMinimumBody = kBlockVersion + 4;

    // Bytes of the in-use block.
    [[nodiscard]] static std::uint64_t inUseBlockSize(std::uint64_t buildings, std::uint64_t unitTypes,
                                                      std::uint64_t ruleWord, std::uint64_t resources) noexcept
    {
        return 11 * buildings + 6 * unitTypes + 2 * ruleWord + 97 * resources;
    }

    PlayerRecord(RecordBytes body, RecordBytes inUseBlock, std::uint32_t buildings, std::uint32_t unitTypes) noexcept
        : body_(body), inUse_(inUseBlock), buildings_(buildings), unitTypes_(unitTypes) {}

    [[nodiscard]] const RecordBytes& body() const noexcept { return body_; }
    [[nodiscard]] const RecordBytes& inUseBlock() const noexcept { return inUse_; }

    [[nodiscard]] std::int32_t slot() const noexcept { return body_.i32(kSlot); }
    [[nodiscard]] std::int32_t race() const noexcept { return body_.i32(kRace, -1); }
    [[nodiscard]] std::int32_t capital() const noexcept { return body_.i32(kCapital, -1); }
    [[nodiscard]] std::uint32_t treasuryBase() const noexcept { return body_.u32(kTreasuryBase); }
    [[nodiscard]] std::uint32_t treasuryGold() const noexcept { return body_.u32(kTreasuryGold); }
    [[nodiscard]] std::int32_t government() const noexcept { return body_.i32(kGovernment); }
    [[nodiscard]] std::int32_t squaresSeen() const noexcept { return body_.i32(kSquaresSeen); }
    [[nodiscard]] std::int32_t era() const noexcept { return body_.i32(kEra); }
    [[nodiscard]] std::int32_t researching() const noexcept { return body_.i32(kResearching, -1); }
    [[nodiscard]] std::int32_t unitsOwned() const noexcept { return body_.i32(kUnitsOwned); }
    [[nodiscard]] std::int32_t citiesOwned() const noexcept { return body_.i32(kCitiesOwned); }
    [[nodiscard]] std::uint32_t fiveArrayLength() const noexcept { return body_.u32(kFiveArrays); }
    [[nodiscard]] std::int32_t techsKnown() const noexcept { return body_.i32(kTechsKnown); }
    [[nodiscard]] bool inUse() const noexcept { return (body_.u32(kInUse) & 1u) != 0; }
    [[nodiscard]] std::uint32_t blockVersion() const noexcept { return body_.u32(kBlockVersion); }

    // In-use block fields; 0 (or -1 for a holder) outside the block or the rules' counts.
    [[nodiscard]] static constexpr std::size_t citiesWithBuildingAt(std::uint32_t building) noexcept { return 2 * std::size_t(building); }
    [[nodiscard]] std::uint16_t citiesWithBuilding(std::uint32_t building) const noexcept
    {
        return building < buildings_ ? inUse_.u16(citiesWithBuildingAt(building)) : 0;
    }
    [[nodiscard]] std::size_t smallWonderHolderAt(std::uint32_t building) const noexcept
    {
        return 6 * std::size_t(buildings_) + 4 * std::size_t(building);
    }
    [[nodiscard]] std::int32_t smallWonderHolder(std::uint32_t building) const noexcept
    {
        return building < buildings_ ? inUse_.i32(smallWonderHolderAt(building), -1) : -1;
    }
    [[nodiscard]] std::size_t smallWonderFlagAt(std::uint32_t building) const noexcept
    {
        return 10 * std::size_t(buildings_) + building;
    }
    [[nodiscard]] std::size_t unitsOfTypeAt(std::uint32_t type) const noexcept
    {
        return 11 * std::size_t(buildings_) + 2 * std::size_t(type);
    }
    [[nodiscard]] std::uint16_t unitsOfType(std::uint32_t type) const noexcept
    {
        return type < unitTypes_ ? inUse_.u16(unitsOfTypeAt(type)) : 0;
    }

private:
    RecordBytes body_;
    RecordBytes inUse_;  // empty for a slot not in use
    std::uint32_t buildings_;
    std::uint32_t unitTypes_;
};

} // namespace marrow::later
