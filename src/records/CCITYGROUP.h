#pragma once
// The run of blocks of one city, and the two word-array records inside it.
//
//   1-5  CITY blocks   plain frame each
//   6    POPD          tag, L (multiple of 4), L/4 words; word 1 = citizen count K
//   7    CTZN blocks   K plain blocks
//   8    BINF          tag, L, L/4 words (word 0 = entry count E), then 12E bytes of entries
//   9    BITM          plain frame

#include "savefile/ByteReader.h"
#include "savefile/KeptBytes.h"
#include "savefile/SectionRecords.h"
#include "savefile/Tags.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace marrow {

class MessageSink;
class Output;

class CPOPD {
public:
    std::uint32_t Tag = tag::POPD;
    std::uint32_t Length = 0;
    KeptWords Words;

    // id mismatch or run past the image: 1; length not a multiple of 4: 8;
    // fewer than two words: refused with the id-mismatch message, result 1.
    [[nodiscard]] std::int32_t Load(Image image, std::size_t at, MessageSink& sink) { return load(image, at, sink, false); }
    // The same, the words viewing the kept image.
    [[nodiscard]] std::int32_t Load(const KeptImage& image, std::size_t at, MessageSink& sink)
    {
        return load(image.bytes, at, sink, true);
    }
    void Save(Output& out) const;
    void Clear();
    [[nodiscard]] std::int32_t GetCitizenCount() const;

private:
    [[nodiscard]] std::int32_t load(Image image, std::size_t at, MessageSink& sink, bool view);
};

class CBINF {
public:
    std::uint32_t Tag = tag::BINF;
    std::uint32_t Length = 0;
    std::int32_t EntryCount = 0;
    KeptWords Words;
    KeptWords Entries;  // 3 per entry; the second is a player number

    // id mismatch, L = 0, a negative entry count, or words or entries running past the
    // image: 1 (record empty); length not a multiple of 4: 8.
    [[nodiscard]] std::int32_t Load(Image image, std::size_t at, MessageSink& sink) { return load(image, at, sink, false); }
    // The same, the words and entries viewing the kept image.
    [[nodiscard]] std::int32_t Load(const KeptImage& image, std::size_t at, MessageSink& sink)
    {
        return load(image.bytes, at, sink, true);
    }
    void Save(Output& out) const;
    void Clear();
    [[nodiscard]] std::int32_t GetEntryCount() const { return EntryCount; }
    // Index below 0 means entry 0; an index with no entry reads -1 and writes nothing.
    [[nodiscard]] std::int32_t GetEntryPlayer(std::int32_t index) const;
    void SetEntryPlayer(std::int32_t index, std::int32_t value);

private:
    [[nodiscard]] std::int32_t load(Image image, std::size_t at, MessageSink& sink, bool view);
};

class CCITYGROUP {
public:
    std::int32_t CitizenCount = 0;
    std::array<CCITY, 5> Cities;
    CPOPD Popd;
    std::vector<CCTZN> Citizens;
    CBINF Binf;
    CBITM Bitm;

    // The bytes of the run. 0 with nothing kept when the first CITY block is missing or
    // too short for the owner byte ("CITY load error"). Any later damaged block reports
    // its own message (only the first damaged block reports), is kept empty (a POPD with
    // no citizens, a BINF with no entries) and is taken to fill its frame when that lies
    // inside the image, one byte otherwise; the city goes on after it. A citizen count
    // that cannot fit reports "CTZN load error" and the city has no citizens.
    [[nodiscard]] std::int32_t Load(Image image, std::size_t at, MessageSink& sink);
    // The same, the plain blocks viewing their bytes in the kept image.
    [[nodiscard]] std::int32_t Load(const KeptImage& image, std::size_t at, MessageSink& sink);
    void Save(Output& out) const;
    void Clear();
    // Sub-records that failed during the last Load.
    [[nodiscard]] int failedParts() const noexcept { return failedParts_; }
    // Bytes of the run that damaged sub-records filled: they are not written back.
    [[nodiscard]] std::size_t lostBytes() const noexcept { return lostBytes_; }

    [[nodiscard]] std::int32_t GetOwner() const;  // -1 when the first block is too short
    void SetOwner(std::int32_t oldOwner, std::int32_t newOwner);

private:
    [[nodiscard]] std::int32_t load(Image image, std::size_t at, MessageSink& sink, const KeptImage* keptImage);

    int failedParts_ = 0;
    std::size_t lostBytes_ = 0;
};

} // namespace marrow
