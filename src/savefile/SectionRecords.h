#pragma once
// Section records that carry their bytes without interpreting them, and the three
// nested records of the replay section.
//
// Frame of a plain section:
//   0   4       tag       four ASCII characters, e.g. "TILE"
//   4   4       length    unsigned: body bytes that follow
//   8   length  body
//
// Load takes the whole image and a position in it; a section whose frame or body
// would run past the image's end loads nothing, reports the class's message and
// returns the class's failure result, like a tag mismatch.

#include "ByteReader.h"
#include "Tags.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace marrow {

class MessageSink;
class Output;

class CSectionRecord {
public:
    std::uint32_t Tag;
    std::uint32_t Length = 0;
    std::vector<std::uint8_t> Data;

    [[nodiscard]] std::int32_t Load(Image image, std::size_t at, MessageSink& sink);
    void Save(Output& out) const;
    void Clear();

    [[nodiscard]] std::span<const std::uint8_t> body() const noexcept { return Data; }

protected:
    CSectionRecord(std::uint32_t tag, std::int32_t mismatchResult, const char* message) noexcept
        : Tag(tag)
        , mismatchResult_(mismatchResult)
        , message_(message)
    {
    }
    // Reports the class's message, leaves the record empty and gives the failure result.
    [[nodiscard]] std::int32_t fail(MessageSink& sink);

private:
    std::int32_t mismatchResult_;
    const char* message_;
};

// Reads a section's tag, its length and a body of at least minimumBody bytes into body.
// false when the tag differs or the frame or body runs past the image.
[[nodiscard]] bool readSectionFrame(ByteReader& reader, std::uint32_t tag, std::vector<std::uint8_t>& body,
                                    std::size_t minimumBody = 0);

// Reads a 32-bit owner field at a fixed body offset; absent fields read as -1 so that
// they never match a player number.
[[nodiscard]] std::int32_t readBodyI32(const std::vector<std::uint8_t>& data, std::size_t offset, std::int32_t absent);
// Writes the field when it lies inside the body; leaves a short body alone.
void writeBodyI32(std::vector<std::uint8_t>& data, std::size_t offset, std::int32_t value);

class CBITM final : public CSectionRecord {
public:
    CBITM() noexcept : CSectionRecord(tag::BITM, 1, "BITM load error") {}
};

class CCITY final : public CSectionRecord {
public:
    CCITY() noexcept : CSectionRecord(tag::CITY, 0, "CITY load error") {}
};

class CCLNY final : public CSectionRecord {
public:
    CCLNY() noexcept : CSectionRecord(tag::CLNY, 0, "CLNY load error") {}
    static constexpr std::size_t kOwnerOffset = 12;
    [[nodiscard]] std::int32_t GetOwner() const { return readBodyI32(Data, kOwnerOffset, -1); }
    void SetOwner(std::int32_t owner) { writeBodyI32(Data, kOwnerOffset, owner); }
};

class CCNSL final : public CSectionRecord {
public:
    CCNSL() noexcept : CSectionRecord(tag::CNSL, 1, "CNSL load error") {}
};

class CCONT final : public CSectionRecord {
public:
    CCONT() noexcept : CSectionRecord(tag::CONT, 0, "CONT load error") {}
};

class CCTZN final : public CSectionRecord {
public:
    CCTZN() noexcept : CSectionRecord(tag::CTZN, 0, "CTZN load error") {}
};

class CCULT final : public CSectionRecord {
public:
    CCULT() noexcept : CSectionRecord(tag::CULT, 0, "CULT load error") {}
    static constexpr std::size_t kPlayerNumberOffset = 12;
    void SetPlayerNumber(std::int32_t number) { writeBodyI32(Data, kPlayerNumberOffset, number); }
};

class CESPN final : public CSectionRecord {
public:
    CESPN() noexcept : CSectionRecord(tag::ESPN, 0, "ESPN load error") {}
    static constexpr std::size_t kPlayerNumberOffset = 0;
    void SetPlayerNumber(std::int32_t number) { writeBodyI32(Data, kPlayerNumberOffset, number); }
};

class CFAXX final : public CSectionRecord {
public:
    CFAXX() noexcept : CSectionRecord(tag::FAXX, 1, "FAXX load error") {}
};

class CPALV final : public CSectionRecord {
public:
    CPALV() noexcept : CSectionRecord(tag::PALV, 0, "PALV load error") {}
};

class CTILE final : public CSectionRecord {
public:
    CTILE() noexcept : CSectionRecord(tag::TILE, 0, "TILE load error") {}
    // Only two of the TILE body lengths are interpreted.
    static constexpr std::uint32_t kOwnerLength = 28;   // owner's player number in body byte 1
    static constexpr std::uint32_t kMasksLength = 118;  // four per-slot bit masks at 0, 4, 8, 12
    static constexpr std::size_t kOwnerOffset = 1;
    [[nodiscard]] std::int32_t GetOwner() const
    {
        return Data.size() > kOwnerOffset ? std::int32_t(Data[kOwnerOffset]) : -1;
    }
    void SetOwner(std::int32_t owner)
    {
        if (Data.size() > kOwnerOffset)
            Data[kOwnerOffset] = static_cast<std::uint8_t>(owner);
    }
    // Exchanges bits a and b of the four slot masks of a 118-byte tile.
    void ExchangeSlotBits(int a, int b);
};

class CTUTR final : public CSectionRecord {
public:
    CTUTR() noexcept : CSectionRecord(tag::TUTR, 1, "TUTR load error") {}
};

class CUNIT final : public CSectionRecord {
public:
    CUNIT() noexcept : CSectionRecord(tag::UNIT, 0, "UNIT load error") {}
    static constexpr std::size_t kOwnerOffset = 20;
    [[nodiscard]] std::int32_t GetOwner() const { return readBodyI32(Data, kOwnerOffset, -1); }
    void SetOwner(std::int32_t owner) { writeBodyI32(Data, kOwnerOffset, owner); }
};

class CWRLD final : public CSectionRecord {
public:
    CWRLD() noexcept : CSectionRecord(tag::WRLD, 0, "WRLD load error") {}
};

// RPLE: a plain frame followed by a zero-terminated text that the length does not count.
class CRPLE {
public:
    std::uint32_t Tag = tag::RPLE;
    std::uint32_t Length = 0;
    std::vector<std::uint8_t> Data;
    std::string Text;

    [[nodiscard]] std::int32_t Load(Image image, std::size_t at, MessageSink& sink);
    void Save(Output& out) const;
    void Clear();
};

// RPLT: a plain frame, a signed count, then that many RPLE records. A slot whose entry
// failed to load stays empty and is not written.
class CRPLT {
public:
    std::uint32_t Tag = tag::RPLT;
    std::uint32_t Length = 0;
    std::vector<std::uint8_t> Data;
    std::int32_t Count = 0;
    std::vector<std::unique_ptr<CRPLE>> Entries;

    [[nodiscard]] std::int32_t Load(Image image, std::size_t at, MessageSink& sink);
    void Save(Output& out) const;
    void Clear();
    // Entries that failed to load and were dropped by the last Load.
    [[nodiscard]] int discardedEntries() const noexcept { return discarded_; }

private:
    int discarded_ = 0;
};

// RPLS: a tag and a signed count (no length, no body), then that many RPLT records.
class CRPLS {
public:
    std::uint32_t Tag = tag::RPLS;
    std::int32_t Count = 0;
    std::vector<std::unique_ptr<CRPLT>> Entries;

    [[nodiscard]] std::int32_t Load(Image image, std::size_t at, MessageSink& sink);
    void Save(Output& out) const;
    void Clear();
    [[nodiscard]] int discardedEntries() const noexcept;

private:
    int discarded_ = 0;
};

} // namespace marrow
