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

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace marrow {

class MessageSink;
class Output;

// A buffer that outlives the records viewing it: the document's kept file image.
struct KeptImage {
    Image bytes;
    // Shares ownership of the buffer behind bytes.
    std::shared_ptr<const void> keeper;
};

// The body bytes of a plain section: a view of the kept image until the first edit,
// which copies them (copy on write), so an edit never touches the image. A view shares
// ownership of the image, so a record copied out of the document stays valid after it.
class SectionBytes {
public:
    SectionBytes() = default;
    // Bytes owned from the start: a record loaded from a buffer nobody keeps.
    explicit SectionBytes(std::span<const std::uint8_t> bytes) { assign(bytes); }
    // A view of bytes inside image.
    SectionBytes(const KeptImage& image, std::span<const std::uint8_t> bytes) noexcept
        : bytes_(image.keeper, bytes.data())
        , size_(static_cast<std::uint32_t>(bytes.size()))
    {
    }

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] const std::uint8_t* data() const noexcept { return bytes_.get(); }
    [[nodiscard]] const std::uint8_t* begin() const noexcept { return bytes_.get(); }
    [[nodiscard]] const std::uint8_t* end() const noexcept { return bytes_.get() + size_; }
    [[nodiscard]] std::uint8_t operator[](std::size_t i) const noexcept { return bytes_.get()[i]; }
    // A contiguous range, so std::span<const std::uint8_t> is made from it directly.
    [[nodiscard]] std::span<const std::uint8_t> span() const noexcept { return {bytes_.get(), size_}; }
    friend bool operator==(const SectionBytes& a, std::span<const std::uint8_t> b) noexcept
    {
        return a.size_ == b.size() && std::equal(b.begin(), b.end(), a.begin());
    }
    friend bool operator==(const SectionBytes& a, const std::vector<std::uint8_t>& b) noexcept
    {
        return a == std::span<const std::uint8_t>(b);
    }

    // Whether the bytes are still those of the kept image (no edit, not loaded from a
    // passing buffer).
    [[nodiscard]] bool viewsImage() const noexcept { return !owned_ && bytes_ != nullptr; }
    // Writable bytes: copies them first unless this holder alone owns them.
    [[nodiscard]] std::span<std::uint8_t> mutableBytes();
    void assign(std::span<const std::uint8_t> bytes);
    void clear() noexcept
    {
        bytes_.reset();
        size_ = 0;
        owned_ = false;
    }

private:
    // Points into the kept image (sharing its ownership) or into an owned copy.
    std::shared_ptr<const std::uint8_t> bytes_;
    std::uint32_t size_ = 0;  // no image exceeds kMaxImageSize
    bool owned_ = false;
};

class CSectionRecord {
public:
    std::uint32_t Tag;
    std::uint32_t Length = 0;
    SectionBytes Data;

    // Copies the body out of image, which may be a passing buffer.
    [[nodiscard]] std::int32_t Load(Image image, std::size_t at, MessageSink& sink);
    // Views the body in the kept image.
    [[nodiscard]] std::int32_t Load(const KeptImage& image, std::size_t at, MessageSink& sink);
    void Save(Output& out) const;
    void Clear();

    [[nodiscard]] std::span<const std::uint8_t> body() const noexcept { return Data; }
    // The whole section (frame and body) as it stands in the kept image; empty once the
    // record was edited or when it was not loaded from the kept image. The writer writes
    // these spans as they are.
    [[nodiscard]] std::span<const std::uint8_t> unchangedSection() const noexcept;

protected:
    // The message and the failure result of a refused section follow from the tag, so a
    // record holds no more than its frame and its bytes: there are many of them.
    explicit CSectionRecord(std::uint32_t tag) noexcept : Tag(tag) {}
    // Reports "<tag> load error", leaves the record empty and gives the failure result:
    // 1 for the sections the file holds once, 0 for the listed ones.
    [[nodiscard]] std::int32_t fail(MessageSink& sink);

private:
    [[nodiscard]] std::int32_t load(Image image, std::size_t at, MessageSink& sink, const KeptImage* kept);
};

// Reads a section's tag, its length and a body of at least minimumBody bytes into body.
// false when the tag differs or the frame or body runs past the image.
[[nodiscard]] bool readSectionFrame(ByteReader& reader, std::uint32_t tag, std::vector<std::uint8_t>& body,
                                    std::size_t minimumBody = 0);
// The same, giving the body as a view of the reader's image.
[[nodiscard]] bool readSectionFrame(ByteReader& reader, std::uint32_t tag, std::span<const std::uint8_t>& body,
                                    std::size_t minimumBody = 0);

// Reads a 32-bit owner field at a fixed body offset; absent fields read as -1 so that
// they never match a player number.
[[nodiscard]] std::int32_t readBodyI32(std::span<const std::uint8_t> data, std::size_t offset, std::int32_t absent);
// Writes the field when it lies inside the body; leaves a short body alone.
void writeBodyI32(SectionBytes& data, std::size_t offset, std::int32_t value);

class CBITM final : public CSectionRecord {
public:
    CBITM() noexcept : CSectionRecord(tag::BITM) {}
};

class CCITY final : public CSectionRecord {
public:
    CCITY() noexcept : CSectionRecord(tag::CITY) {}
};

class CCLNY final : public CSectionRecord {
public:
    CCLNY() noexcept : CSectionRecord(tag::CLNY) {}
    static constexpr std::size_t kOwnerOffset = 12;
    [[nodiscard]] std::int32_t GetOwner() const { return readBodyI32(Data, kOwnerOffset, -1); }
    void SetOwner(std::int32_t owner) { writeBodyI32(Data, kOwnerOffset, owner); }
};

class CCNSL final : public CSectionRecord {
public:
    CCNSL() noexcept : CSectionRecord(tag::CNSL) {}
};

class CCONT final : public CSectionRecord {
public:
    CCONT() noexcept : CSectionRecord(tag::CONT) {}
};

class CCTZN final : public CSectionRecord {
public:
    CCTZN() noexcept : CSectionRecord(tag::CTZN) {}
};

class CCULT final : public CSectionRecord {
public:
    CCULT() noexcept : CSectionRecord(tag::CULT) {}
    static constexpr std::size_t kPlayerNumberOffset = 12;
    void SetPlayerNumber(std::int32_t number) { writeBodyI32(Data, kPlayerNumberOffset, number); }
};

class CESPN final : public CSectionRecord {
public:
    CESPN() noexcept : CSectionRecord(tag::ESPN) {}
    static constexpr std::size_t kPlayerNumberOffset = 0;
    void SetPlayerNumber(std::int32_t number) { writeBodyI32(Data, kPlayerNumberOffset, number); }
};

class CFAXX final : public CSectionRecord {
public:
    CFAXX() noexcept : CSectionRecord(tag::FAXX) {}
};

class CPALV final : public CSectionRecord {
public:
    CPALV() noexcept : CSectionRecord(tag::PALV) {}
};

class CTILE final : public CSectionRecord {
public:
    CTILE() noexcept : CSectionRecord(tag::TILE) {}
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
            Data.mutableBytes()[kOwnerOffset] = static_cast<std::uint8_t>(owner);
    }
    // Exchanges bits a and b of the four slot masks of a 118-byte tile.
    void ExchangeSlotBits(int a, int b);
};

class CTUTR final : public CSectionRecord {
public:
    CTUTR() noexcept : CSectionRecord(tag::TUTR) {}
};

class CUNIT final : public CSectionRecord {
public:
    CUNIT() noexcept : CSectionRecord(tag::UNIT) {}
    static constexpr std::size_t kOwnerOffset = 20;
    [[nodiscard]] std::int32_t GetOwner() const { return readBodyI32(Data, kOwnerOffset, -1); }
    void SetOwner(std::int32_t owner) { writeBodyI32(Data, kOwnerOffset, owner); }
};

class CWRLD final : public CSectionRecord {
public:
    CWRLD() noexcept : CSectionRecord(tag::WRLD) {}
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
