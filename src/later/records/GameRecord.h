#pragma once
// The GAME section of a later save (body 848 bytes) and the unframed arrays after it:
//
//   arrays:  0        4K   cities on each continent
//            4K       4T   technology masks: bit p of word t = slot p knows technology t
//            4K+4T    4B   per building: id of the city holding the great wonder, -1 none
//            4K+8T    B    per building: the great wonder was ever built
//            then     B+4B+4B+4U+4U+4T, not read
//
// K is the continent count (+292), T, B and U the rules' technology, building and unit-type
// counts.

#include "RecordBytes.h"

namespace marrow::later {

class GameRecord {
public:
    static constexpr std::size_t kFlags = 8;
    static constexpr std::size_t kUnitGroups = 24;
    static constexpr std::size_t kCityGroups = 28;
    static constexpr std::size_t kColonies = 32;
    static constexpr std::size_t kCurrentTurn = 56;
    static constexpr std::size_t kSeed = 64;
    static constexpr std::size_t kHumanMask = 72;
    static constexpr std::size_t kInPlayMask = 76;
    static constexpr std::size_t kContinents = 292;
    static constexpr std::size_t kPools = 300;  // four counts: AIBS, VLOC, RADT, OUTP
    static constexpr std::size_t kEndTurn = 592;
    static constexpr std::size_t kMinimumBody = kEndTurn + 4;
    static constexpr std::size_t kPoolCount = 4;

    explicit GameRecord(RecordBytes body) noexcept : body_(body) {}

    [[nodiscard]] const RecordBytes& body() const noexcept { return body_; }
    [[nodiscard]] std::uint32_t flags() const noexcept { return body_.u32(kFlags); }
    [[nodiscard]] std::uint32_t unitGroups() const noexcept { return body_.u32(kUnitGroups); }
    [[nodiscard]] std::uint32_t cityGroups() const noexcept { return body_.u32(kCityGroups); }
    [[nodiscard]] std::uint32_t colonies() const noexcept { return body_.u32(kColonies); }
    [[nodiscard]] std::int32_t currentTurn() const noexcept { return body_.i32(kCurrentTurn); }
    [[nodiscard]] std::uint32_t seed() const noexcept { return body_.u32(kSeed); }
    [[nodiscard]] std::uint32_t humanMask() const noexcept { return body_.u32(kHumanMask); }
    [[nodiscard]] std::uint32_t inPlayMask() const noexcept { return body_.u32(kInPlayMask); }
    [[nodiscard]] std::uint32_t continents() const noexcept { return body_.u32(kContinents); }
    [[nodiscard]] std::uint32_t pool(std::size_t k) const noexcept { return body_.u32(kPools + 4 * k); }
    [[nodiscard]] std::int32_t endTurn() const noexcept { return body_.i32(kEndTurn); }

    // Bytes of the arrays that follow the body.
    [[nodiscard]] static std::uint64_t arraysSize(std::uint64_t continents, std::uint64_t techs, std::uint64_t buildings,
                                                  std::uint64_t unitTypes) noexcept
    {
        return 4 * continents + 8 * techs + 13 * buildings + 8 * unitTypes;
    }

private:
    RecordBytes body_;
};

class GameArrays {
public:
    GameArrays(RecordBytes arrays, std::uint32_t continents, std::uint32_t techs, std::uint32_t buildings) noexcept
        : arrays_(arrays), continents_(continents), techs_(techs), buildings_(buildings) {}

    [[nodiscard]] const RecordBytes& bytes() const noexcept { return arrays_; }
    [[nodiscard]] std::size_t techMaskAt(std::uint32_t tech) const noexcept { return 4 * std::size_t(continents_) + 4 * std::size_t(tech); }
    [[nodiscard]] std::uint32_t techMask(std::uint32_t tech) const noexcept
    {
        return tech < techs_ ? arrays_.u32(techMaskAt(tech)) : 0;
    }
    [[nodiscard]] bool knows(std::int32_t slot, std::uint32_t tech) const noexcept
    {
        return slot >= 0 && slot < 32 && ((techMask(tech) >> slot) & 1u) != 0;
    }
    [[nodiscard]] std::size_t wonderHolderAt(std::uint32_t building) const noexcept
    {
        return techMaskAt(techs_) + 4 * std::size_t(building);
    }
    // The id of the city holding great wonder building; -1 for none.
    [[nodiscard]] std::int32_t wonderHolder(std::uint32_t building) const noexcept
    {
        return building < buildings_ ? arrays_.i32(wonderHolderAt(building), -1) : -1;
    }
    [[nodiscard]] std::size_t wonderEverBuiltAt(std::uint32_t building) const noexcept
    {
        return wonderHolderAt(buildings_) + building;
    }
    [[nodiscard]] std::uint32_t techs() const noexcept { return techs_; }
    [[nodiscard]] std::uint32_t buildings() const noexcept { return buildings_; }

private:
    RecordBytes arrays_;
    std::uint32_t continents_;
    std::uint32_t techs_;
    std::uint32_t buildings_;
};

} // namespace marrow::later
