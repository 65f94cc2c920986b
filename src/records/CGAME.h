#pragma once
// GAME: game-wide state. A plain frame followed by nine arrays outside the length,
// sized by ContCount (from the body) and by the rules' TECH, BLDG and PRTO counts.
//
//   0          4     tag "GAME"
//   4          4     L, body length
//   8          L     body
//   8+L        4K    ContValues        (K = body word at L-8)
//   then       4T    TechOwnerMasks    (bit p = player slot p)
//   then       4B    BldgValues1
//   then       B     BldgBytes
//   then       4B    BldgValues2
//   then       4B    BldgValues3
//   then       4U    PrtoValues1
//   then       4U    PrtoValues2
//   then       4T    TechValues

#include "savefile/ByteReader.h"
#include "savefile/GameLimits.h"
#include "savefile/Tags.h"

#include <cstdint>
#include <vector>

namespace marrow {

class MessageSink;
class Output;

class CGAME {
public:
    // Body offsets of the fields the editor reads or writes.
    static constexpr std::size_t kVictoryFlagsOffset = 8;   // bits 0..4
    static constexpr std::size_t kMultiOffset = 12;         // bits 3 and 4 (mask 0x18)
    static constexpr std::size_t kCurrentTurnOffset = 56;
    static constexpr std::size_t kCurrentYearOffset = 60;
    static constexpr std::size_t kRandomSeedOffset = 64;
    static constexpr std::size_t kMinimumBodyLength = 68;
    static constexpr std::uint32_t kVictoryMask = kVictoryConditionBits;
    static constexpr std::uint32_t kMultiMask = 0x18;

    std::uint32_t Tag = tag::GAME;
    std::uint32_t Length = 0;
    std::int32_t ContCount = 0;
    std::vector<std::uint8_t> Data;
    std::vector<std::uint32_t> ContValues;
    std::vector<std::uint32_t> TechOwnerMasks;
    std::vector<std::uint32_t> BldgValues1;
    std::vector<std::uint8_t> BldgBytes;
    std::vector<std::uint32_t> BldgValues2;
    std::vector<std::uint32_t> BldgValues3;
    std::vector<std::uint32_t> PrtoValues1;
    std::vector<std::uint32_t> PrtoValues2;
    std::vector<std::uint32_t> TechValues;

    // Refused ("GAME load error", result 1, record empty) on a wrong tag, a body under
    // 68 bytes, a negative ContCount, or a body or array that would run past the image.
    // Rules counts of 0 or less size their arrays to nothing.
    [[nodiscard]] std::int32_t Load(Image image, std::size_t at, std::int32_t techCount, std::int32_t bldgCount,
                                    std::int32_t prtoCount, MessageSink& sink);
    // Writes each array with exactly the counts given, zero-filled beyond what it holds.
    void Save(Output& out, std::int32_t techCount, std::int32_t bldgCount, std::int32_t prtoCount) const;
    void Clear();

    [[nodiscard]] std::int32_t GetCurrentTurn() const;
    [[nodiscard]] std::int32_t GetCurrentYear() const;
    [[nodiscard]] std::uint32_t GetVictoryFlags() const;
    void SetVictoryFlags(std::uint32_t value);
    [[nodiscard]] bool IsMulti() const;
    void SetMulti(bool on);
    void SetRandomSeed(std::uint32_t value);
    [[nodiscard]] std::uint32_t GetRandomSeed() const;
    [[nodiscard]] std::int32_t GetContCount() const { return ContCount; }

    // Exchanges bits a and b (slot indices 0..31) of every TechOwnerMasks entry.
    void ExchangeTechOwnerBits(int a, int b);
    // The same for the first techCount entries only (bounded by the array).
    void ExchangeTechOwnerBits(int a, int b, std::int32_t techCount);

private:
    struct RulesCounts {
        bool loaded = false;
        std::int32_t techCount = 0, bldgCount = 0, prtoCount = 0;
    };
    RulesCounts loadedWith_;
};

// The game calendar over the document's StartYear.
[[nodiscard]] std::int32_t TurnToYear(std::int32_t startYear, std::int32_t turn);
[[nodiscard]] std::int32_t YearToTurn(std::int32_t startYear, std::int32_t year);

} // namespace marrow
