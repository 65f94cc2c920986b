/*
 * Gives typed access to one unit's fields straight from the save's bytes. The field accessors read
 * a 32-bit word at a fixed offset in the section body through RecordBytes, and nothing is decoded
 * ahead or cached. A body too short for a field therefore yields that accessor's fallback, not an
 * error.
 */
#pragma once
// A UNIT section of a later save (body 472 bytes). An idle list (IDLS) follows it when
// the word at +464 is 2 or more.

#include "RecordBytes.h"

namespace marrow::later {

class UnitRecord {
public:
    static constexpr std::size_t kId = 0;
    static constexpr std::size_t kX = 4;
    static constexpr std::size_t kY = 8;
    static constexpr std::size_t kOwner = 20;
    static constexpr std::size_t kNationality = 24;
    static constexpr std::size_t kType = 32;
    static constexpr std::size_t kExperience = 36;
    static constexpr std::size_t kDamage = 44;
    static constexpr std::size_t kCarrier = 64;
    static constexpr std::size_t kArmyMember = 432;
    static constexpr std::size_t kArmySize = 436;
    static constexpr std::size_t kIdleGate = 464;

    explicit UnitRecord(RecordBytes body) noexcept : body_(body) {}

    [[nodiscard]] const RecordBytes& body() const noexcept { return body_; }
    // A missing id reads as -1, since 0 could not be told from a stored 0; carrier() does the
    // same.
    [[nodiscard]] std::int32_t id() const noexcept { return body_.i32(kId, -1); }
    [[nodiscard]] std::int32_t x() const noexcept { return body_.i32(kX); }
    [[nodiscard]] std::int32_t y() const noexcept { return body_.i32(kY); }
    [[nodiscard]] std::int32_t owner() const noexcept { return body_.i32(kOwner); }
    [[nodiscard]] std::int32_t nationality() const noexcept { return body_.i32(kNationality); }
    [[nodiscard]] std::int32_t type() const noexcept { return body_.i32(kType); }
    [[nodiscard]] std::int32_t experience() const noexcept { return body_.i32(kExperience); }
    [[nodiscard]] std::int32_t damage() const noexcept { return body_.i32(kDamage); }
    [[nodiscard]] std::int32_t carrier() const noexcept { return body_.i32(kCarrier, -1); }
    [[nodiscard]] std::int32_t armySize() const noexcept { return body_.i32(kArmySize); }
    // The size is signed, so a negative or missing one also means not an army.
    [[nodiscard]] bool isArmy() const noexcept { return armySize() > 0; }
    // Compared unsigned: a stored -1 is 0xFFFFFFFF and passes, while a missing word reads as 0 and
    // does not.
    [[nodiscard]] bool hasIdleList() const noexcept { return body_.u32(kIdleGate) >= 2; }

private:
    RecordBytes body_;
};

} // namespace marrow::later
