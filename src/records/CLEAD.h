#pragma once
// LEAD: one civilisation. A plain frame, then groups outside the length:
//
//   1  4                      tag "LEAD"
//   2  4                      L, body length
//   3  L                      body
//   4  N x (4 + 12n)          PlayerLists: per slot a count n, then n 12-byte entries
//   5  2B,2B,2B,4B,B          Bldg16A/B/C, Bldg32, Bldg8          (live and B > 0)
//   6  2U,2U,2U               Prto16A/B/C                         (live and U > 0)
//   7  2R                     Rule16                              (live and R > 0)
//   8  96G, G                 Good96, Good8                       (live and G > 0)
//   9  4S each                Series1..3, Series4 (V 15 or 16), Series5   (S > 0)
//  10  8 + L1                 CULT record
//  11  8 + L2                 ESPN record
//  12  8 + L3                 ESPN record
//  13  4 + 4M                 TailValues: count M, then M values

#include "savefile/ByteReader.h"
#include "savefile/KeptBytes.h"
#include "savefile/SectionRecords.h"
#include "savefile/Tags.h"

#include <cstdint>
#include <vector>

namespace marrow {

class MessageSink;
class Output;

class CLEAD {
public:
    static constexpr std::size_t kPlayerNumberOffset = 0;
    static constexpr std::size_t kRaceIndexOffset = 4;
    static constexpr std::size_t kGoldPart1Offset = 40;
    static constexpr std::size_t kGoldPart2Offset = 44;
    static constexpr std::size_t kSeriesCountOffset = 328;
    static constexpr std::size_t kPlayerBytesOffset = 3292;
    static constexpr std::size_t kPlayerWordsOffset = 3676;
    static constexpr std::size_t kLiveFlagOffset = 4448;
    static constexpr std::size_t kMinimumBodyLength = 4449;

    std::uint32_t Tag = tag::LEAD;
    std::uint32_t Length = 0;
    KeptBytes Data;  // copied on the first edit
    std::vector<std::uint16_t> Bldg16A, Bldg16B, Bldg16C;
    std::vector<std::uint32_t> Bldg32;
    std::vector<std::uint8_t> Bldg8;
    std::vector<std::uint16_t> Prto16A, Prto16B, Prto16C, Rule16;
    std::vector<std::uint8_t> Good96, Good8;
    // As long as the history: viewed in the kept image rather than copied.
    KeptWords Series1, Series2, Series3, Series4, Series5;
    std::vector<std::uint32_t> TailValues;
    // One list per player slot, 3 values per entry.
    std::vector<std::vector<std::uint32_t>> PlayerLists;
    CCULT Cult;
    CESPN Espn1;
    CESPN Espn2;
    bool Live = false;

    // Refused ("LEAD load error", result 0, record empty) on a wrong tag, a body under
    // 4449 bytes, any group that would run past the image, or an embedded CULT body
    // under 16 bytes or ESPN body under 4 bytes.
    [[nodiscard]] std::int32_t Load(Image image, std::size_t at, std::uint8_t formatVersion, std::int32_t slotCount,
                                    std::int32_t bldgCount, std::int32_t prtoCount, std::int32_t ruleWord,
                                    std::int32_t goodCount, MessageSink& sink)
    {
        return load(image, at, formatVersion, slotCount, bldgCount, prtoCount, ruleWord, goodCount, sink, false);
    }
    // The same, the series and the embedded records viewing the kept image.
    [[nodiscard]] std::int32_t Load(const KeptImage& image, std::size_t at, std::uint8_t formatVersion,
                                    std::int32_t slotCount, std::int32_t bldgCount, std::int32_t prtoCount,
                                    std::int32_t ruleWord, std::int32_t goodCount, MessageSink& sink)
    {
        return load(image.bytes, at, formatVersion, slotCount, bldgCount, prtoCount, ruleWord, goodCount, sink, true);
    }
    // Writes back exactly what Load consumed; an embedded record that was missing at
    // load (wrong tag) is not written.
    void Save(Output& out, std::uint8_t formatVersion, std::int32_t slotCount, std::int32_t bldgCount,
              std::int32_t prtoCount, std::int32_t ruleWord, std::int32_t goodCount) const;
    void Clear();

    [[nodiscard]] bool IsLive() const noexcept { return Live; }
    [[nodiscard]] std::int32_t GetPlayerNumber() const;
    void SetPlayerNumber(std::int32_t number);
    [[nodiscard]] std::int32_t GetRaceIndex() const;
    [[nodiscard]] std::int32_t GetGoldPart1() const;
    [[nodiscard]] std::int32_t GetGoldPart2() const;
    void SetGoldPart2(std::int32_t value);
    // gold = part 1 + part 2 as a 32-bit sum (wraps like the game's arithmetic).
    [[nodiscard]] std::int32_t GetTreasury() const;
    // Adds the difference to part 2; writes nothing when there is none.
    void SetTreasury(std::int32_t treasury);

    // Out-of-range indices leave the record alone.
    void SwapPlayerLists(int i, int j);
    void SwapPlayerEntries(std::int32_t i, std::int32_t j);

private:
    [[nodiscard]] std::int32_t load(Image image, std::size_t at, std::uint8_t formatVersion, std::int32_t slotCount,
                                    std::int32_t bldgCount, std::int32_t prtoCount, std::int32_t ruleWord,
                                    std::int32_t goodCount, MessageSink& sink, bool view);

    struct RulesCounts {
        bool loaded = false;
        std::int32_t bldgCount = 0, prtoCount = 0, ruleWord = 0, goodCount = 0;
    };
    RulesCounts loadedWith_;
};

} // namespace marrow
