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

#include "ByteOrder.h"
#include "ByteReader.h"
#include "Tags.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace marrow {

class MessageSink;
class Output;

// A plain section's frame: its tag and its length word.
inline constexpr std::size_t kSectionFrameSize = 8;
// A load's result is a signed 32-bit count of the bytes taken.
inline constexpr std::size_t kMaxLoadResult = 0x7FFFFFFF;

// A buffer that outlives every record viewing it: the document's kept file image. The
// document owns it and drops its records before it.
struct KeptImage {
    Image bytes;
};

// The frame and body of a plain section: a view of them where they stand in the kept
// image until the first edit, which copies them into a block of the holder's own (copy
// on write), so that an edit never touches the image. Eight bytes, as a large map holds
// hundreds of thousands of sections: one word that is either the frame's address in the
// image or, with the top bit set (no address a program gets has it), the address of the
// owned copy, which has the same layout (a tag word, the length, the body).
class SectionBytes {
public:
    SectionBytes() noexcept = default;
    // Bytes owned from the start: a record loaded from a buffer nobody keeps.
    explicit SectionBytes(std::span<const std::uint8_t> bytes) { assign(bytes); }
    // A view of the section whose 8-byte frame starts at frame, inside a kept image.
    [[nodiscard]] static SectionBytes viewing(const std::uint8_t* frame)
    {
        SectionBytes bytes;
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(frame));
        if ((address & kOwned) == 0)
            bytes.word_ = address;
        else
            bytes.copyFrame(frame);  // never on the systems Marrow runs on
        return bytes;
    }
    SectionBytes(const SectionBytes& other);
    SectionBytes& operator=(const SectionBytes& other);
    SectionBytes(SectionBytes&& other) noexcept : word_(std::exchange(other.word_, 0)) {}
    SectionBytes& operator=(SectionBytes&& other) noexcept
    {
        if (this != &other) {
            release();
            word_ = std::exchange(other.word_, 0);
        }
        return *this;
    }
    ~SectionBytes() { release(); }

    [[nodiscard]] std::size_t size() const noexcept { return word_ != 0 ? le::load32(frame() + 4) : 0; }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    [[nodiscard]] const std::uint8_t* data() const noexcept
    {
        return word_ != 0 ? frame() + kSectionFrameSize : nullptr;
    }
    [[nodiscard]] const std::uint8_t* begin() const noexcept { return data(); }
    [[nodiscard]] const std::uint8_t* end() const noexcept { return data() + size(); }
    [[nodiscard]] std::uint8_t operator[](std::size_t i) const noexcept { return data()[i]; }
    // A contiguous range, so std::span<const std::uint8_t> is made from it directly.
    [[nodiscard]] std::span<const std::uint8_t> span() const noexcept { return {data(), size()}; }
    friend bool operator==(const SectionBytes& a, std::span<const std::uint8_t> b) noexcept
    {
        return a.size() == b.size() && std::equal(b.begin(), b.end(), a.begin());
    }
    friend bool operator==(const SectionBytes& a, const std::vector<std::uint8_t>& b) noexcept
    {
        return a == std::span<const std::uint8_t>(b);
    }

    // Whether the bytes are still those of the kept image (no edit, not loaded from a
    // passing buffer).
    [[nodiscard]] bool viewsImage() const noexcept { return word_ != 0 && (word_ & kOwned) == 0; }
    // The frame and body as they stand in the kept image; empty unless viewsImage().
    [[nodiscard]] std::span<const std::uint8_t> imageSection() const noexcept
    {
        if (!viewsImage())
            return {};
        return {frame(), kSectionFrameSize + size()};
    }
    // Writable bytes: copies them first unless they are this holder's own.
    [[nodiscard]] std::span<std::uint8_t> mutableBytes();
    void assign(std::span<const std::uint8_t> bytes);
    void clear() noexcept
    {
        release();
        word_ = 0;
    }

private:
    static constexpr std::uint64_t kOwned = std::uint64_t{1} << 63;
    static_assert(sizeof(std::uintptr_t) <= sizeof(std::uint64_t));

    [[nodiscard]] const std::uint8_t* frame() const noexcept
    {
        return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(word_ & ~kOwned));
    }
    void release() noexcept
    {
        if ((word_ & kOwned) != 0)
            freeOwned();
    }
    void freeOwned() noexcept;
    void copyFrame(const std::uint8_t* frame);

    std::uint64_t word_ = 0;
};

// A plain section: its bytes, and nothing else, since there are many of them. Its tag
// is its class's (SectionRecord below); Length is the body's size.
class CSectionRecord {
public:
    SectionBytes Data;

    [[nodiscard]] std::uint32_t Length() const noexcept { return static_cast<std::uint32_t>(Data.size()); }
    [[nodiscard]] std::span<const std::uint8_t> body() const noexcept { return Data; }
    // The whole section (frame and body) as it stands in the kept image; empty once the
    // record was edited or when it was not loaded from the kept image. The writer writes
    // these spans as they are.
    [[nodiscard]] std::span<const std::uint8_t> unchangedSection() const noexcept { return Data.imageSection(); }
    void Clear() noexcept { Data.clear(); }

protected:
    CSectionRecord() = default;
    ~CSectionRecord() = default;
    CSectionRecord(const CSectionRecord&) = default;
    CSectionRecord& operator=(const CSectionRecord&) = default;
    CSectionRecord(CSectionRecord&&) noexcept = default;
    CSectionRecord& operator=(CSectionRecord&&) noexcept = default;

    // Loads the section with this tag at `at`, viewing its bytes in a kept image or
    // copying them out of a passing buffer. A section whose tag differs or whose frame or
    // body would run past the image loads nothing, reports "<tag> load error" and gives
    // the failure result: 1 for the sections the file holds once, 0 for the listed ones.
    [[nodiscard]] std::int32_t loadSection(std::uint32_t tag, Image image, std::size_t at, MessageSink& sink, bool view);
    void saveSection(std::uint32_t tag, Output& out) const;
};

template <std::uint32_t TagValue>
class SectionRecord : public CSectionRecord {
public:
    static constexpr std::uint32_t Tag = TagValue;

    // Copies the body out of image, which may be a passing buffer.
    [[nodiscard]] std::int32_t Load(Image image, std::size_t at, MessageSink& sink)
    {
        return loadSection(Tag, image, at, sink, false);
    }
    // Views the section in the kept image. Inline: a large save holds hundreds of
    // thousands of sections, and most load.
    [[nodiscard]] std::int32_t Load(const KeptImage& image, std::size_t at, MessageSink& sink)
    {
        const Image bytes = image.bytes;
        if (at <= bytes.size() && bytes.size() - at >= kSectionFrameSize && le::load32(bytes.data() + at) == Tag) {
            const std::uint32_t length = le::load32(bytes.data() + at + 4);
            if (length <= bytes.size() - at - kSectionFrameSize && at + kSectionFrameSize + length <= kMaxLoadResult) {
                Data = SectionBytes::viewing(bytes.data() + at);
                return static_cast<std::int32_t>(kSectionFrameSize + length);
            }
        }
        return loadSection(Tag, bytes, at, sink, true);
    }
    void Save(Output& out) const { saveSection(Tag, out); }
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

class CBITM final : public SectionRecord<tag::BITM> {
public:
};

class CCITY final : public SectionRecord<tag::CITY> {
public:
};

class CCLNY final : public SectionRecord<tag::CLNY> {
public:
    static constexpr std::size_t kOwnerOffset = 12;
    [[nodiscard]] std::int32_t GetOwner() const { return readBodyI32(Data, kOwnerOffset, -1); }
    void SetOwner(std::int32_t owner) { writeBodyI32(Data, kOwnerOffset, owner); }
};

class CCNSL final : public SectionRecord<tag::CNSL> {
public:
};

class CCONT final : public SectionRecord<tag::CONT> {
public:
};

class CCTZN final : public SectionRecord<tag::CTZN> {
public:
};

class CCULT final : public SectionRecord<tag::CULT> {
public:
    static constexpr std::size_t kPlayerNumberOffset = 12;
    void SetPlayerNumber(std::int32_t number) { writeBodyI32(Data, kPlayerNumberOffset, number); }
};

class CESPN final : public SectionRecord<tag::ESPN> {
public:
    static constexpr std::size_t kPlayerNumberOffset = 0;
    void SetPlayerNumber(std::int32_t number) { writeBodyI32(Data, kPlayerNumberOffset, number); }
};

class CFAXX final : public SectionRecord<tag::FAXX> {
public:
};

class CPALV final : public SectionRecord<tag::PALV> {
public:
};

class CTILE final : public SectionRecord<tag::TILE> {
public:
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

class CTUTR final : public SectionRecord<tag::TUTR> {
public:
};

class CUNIT final : public SectionRecord<tag::UNIT> {
public:
    static constexpr std::size_t kOwnerOffset = 20;
    [[nodiscard]] std::int32_t GetOwner() const { return readBodyI32(Data, kOwnerOffset, -1); }
    void SetOwner(std::int32_t owner) { writeBodyI32(Data, kOwnerOffset, owner); }
};

class CWRLD final : public SectionRecord<tag::WRLD> {
public:
};

static_assert(sizeof(CTILE) == sizeof(std::uint64_t), "a large map holds hundreds of thousands of sections");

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
