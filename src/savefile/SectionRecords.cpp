/*
 * Loads, holds, edits and writes the sections of a save. A plain section passes through
 * loadSection into a SectionBytes, which either views the kept image or owns a copy; the first
 * edit through mutableBytes turns a view into a copy, and saveSection then builds the section from
 * tag, length and body instead of writing the image bytes. Replay records nest: CRPLS loads CRPLT
 * entries and those load CRPLE entries, both through loadEntries, which advances by the byte count
 * each Load returns. That count is signed, so sizes are checked against kMaxLoadResult before the
 * cast.
 */
#include "SectionRecords.h"

#include "ByteOrder.h"
#include "MessageSink.h"
#include "Output.h"
#include "SlotMask.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace marrow {

namespace {


// True when the 32-bit word at the reader's position is the tag (and fits).
bool tagMatches(const ByteReader& reader, std::uint32_t tag)
{
    const auto bytes = reader.peek(4);
    return !bytes.empty() && le::load32(bytes.data()) == tag;
}

} // namespace

bool readSectionFrame(ByteReader& reader, std::uint32_t tag, std::span<const std::uint8_t>& body,
                      std::size_t minimumBody)
{
    // Emptied first, so a caller never sees an old view after a failure.
    body = {};
    if (!tagMatches(reader, tag))
        return false;
    reader.skip(4);
    const std::uint32_t length = reader.u32();
    // The reader already stands behind the frame, so its offset plus length is the section's end.
    // Holding that end to kMaxLoadResult keeps frame plus body within a signed 32-bit result.
    if (!reader.ok() || length < minimumBody || !reader.fits(length, 1) || reader.offset() + length > kMaxLoadResult)
        return false;
    body = reader.image().subspan(reader.offset(), length);
    reader.skip(length);
    return reader.ok();
}

// Unlike the span version, a failure leaves body with its former contents; the replay loaders
// clear their record in that case.
bool readSectionFrame(ByteReader& reader, std::uint32_t tag, std::vector<std::uint8_t>& body,
                      std::size_t minimumBody)
{
    std::span<const std::uint8_t> view;
    if (!readSectionFrame(reader, tag, view, minimumBody))
        return false;
    body.assign(view.begin(), view.end());
    return true;
}

std::int32_t readBodyI32(std::span<const std::uint8_t> data, std::size_t offset, std::int32_t absent)
{
    const auto value = le::read32(data, offset);
    return value ? static_cast<std::int32_t>(*value) : absent;
}

void writeBodyI32(SectionBytes& data, std::size_t offset, std::int32_t value)
{
    // The offset is compared first so that the subtraction cannot wrap. With 14 bytes and offset
    // 12 only 2 remain, and nothing is written. Testing before mutableBytes also keeps a short
    // body a view of the image.
    if (offset <= data.size() && data.size() - offset >= 4)
        (void)le::write32(data.mutableBytes(), offset, static_cast<std::uint32_t>(value));
}

// --- SectionBytes ----------------------------------------------------------------------

void SectionBytes::copyFrame(const std::uint8_t* frame)
{
    assign(std::span(frame + kSectionFrameSize, le::load32(frame + 4)));
}

// A copy of a view shares the image address and allocates nothing; a copy of an owned block gets a
// block of its own, since each holder frees what it owns.
SectionBytes::SectionBytes(const SectionBytes& other)
{
    if (other.viewsImage())
        word_ = other.word_;
    else if (other.word_ != 0)
        assign(other.span());
}

SectionBytes& SectionBytes::operator=(const SectionBytes& other)
{
    // The copy is complete before the move releases the old block, so a failed allocation leaves
    // this holder as it was.
    if (this != &other)
        *this = SectionBytes(other);
    return *this;
}

void SectionBytes::freeOwned() noexcept
{
    const std::uint8_t* block = frame();
    // Deallocation needs the size that was allocated, and only the block's length word records it:
    // 118 body bytes give 126. That word must therefore stay unchanged while the block lives.
    const std::size_t size = kSectionFrameSize + le::load32(block + 4);
    std::allocator<std::uint8_t>().deallocate(const_cast<std::uint8_t*>(block), size);
}

std::span<std::uint8_t> SectionBytes::mutableBytes()
{
    // After this the record no longer views the image, so unchangedSection() turns empty and
    // pointers taken from data() before the call do not see the edit.
    if (!(word_ & kOwned))
        assign(span());
    // The block was allocated writable by assign and belongs to this holder alone.
    return {const_cast<std::uint8_t*>(data()), size()};
}

void SectionBytes::assign(std::span<const std::uint8_t> bytes)
{
    // The block mirrors a frame, so that a view and a copy read their length alike; an
    // empty body still gets a block, so that data() is never null for an owned holder.
    std::uint8_t* const block = std::allocator<std::uint8_t>().allocate(kSectionFrameSize + bytes.size());
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
    // The top bit marks ownership, so an address that already has it could not be restored by
    // frame(); the block is given back and the call fails like an allocation.
    if ((address & kOwned) != 0) {
        std::allocator<std::uint8_t>().deallocate(block, kSectionFrameSize + bytes.size());
        throw std::bad_alloc();
    }
    // The holder does not know its tag, so the word is zero. It is never written out: saveSection
    // writes an owned section's tag itself.
    le::store32(block, 0);
    le::store32(block + 4, static_cast<std::uint32_t>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(block + kSectionFrameSize, bytes.data(), bytes.size());
    // Released only now because bytes may point into the block being replaced, and because a throw
    // above must leave the old contents in place.
    release();
    word_ = address | kOwned;
}

void CTILE::ExchangeSlotBits(int a, int b)
{
    if (Length() != kMasksLength)
        return;
    constexpr std::size_t kMaskCount = 4;
    for (std::size_t m = 0; m < kMaskCount; ++m)
        if (const auto mask = le::read32(Data, 4 * m)) {
            // A mask the exchange leaves as it is keeps viewing the image.
            const std::uint32_t exchanged = exchangeSlotBits(*mask, a, b);
            // Exchanging bits 1 and 3 turns mask 2 into 8 but leaves 10 (both set) alone. The
            // first mask that changes makes the copy; later rounds read and write that same copy,
            // as Data is asked again each time.
            if (exchanged != *mask)
                (void)le::write32(Data.mutableBytes(), 4 * m, exchanged);
        }
}

// --- Plain records -------------------------------------------------------------------

std::int32_t CSectionRecord::loadSection(std::uint32_t tag, Image image, std::size_t at, MessageSink& sink, bool view)
{
    Clear();
    ByteReader reader(image, at);
    std::span<const std::uint8_t> body;
    if (!readSectionFrame(reader, tag, body)) {
        char message[] = "TAG_ load error";
        // The tag's four bytes replace the placeholder in this local array, so a TILE section
        // reports "TILE load error".
        le::store32(reinterpret_cast<std::uint8_t*>(message), tag);
        sink.report(message);
        // Both failure results stay below 8, the smallest result of a successful load, so a caller
        // can tell them apart.
        switch (tag) {
        case tag::BITM:
        case tag::CNSL:
        case tag::FAXX:
        case tag::TUTR:
            return 1;
        default:
            return 0;
        }
    }
    // The body directly follows its frame in the image, so stepping back 8 bytes gives the frame
    // address a view needs. A view is valid only while that image lives; the other branch copies.
    Data = view ? SectionBytes::viewing(body.data() - kSectionFrameSize) : SectionBytes(body);
    return static_cast<std::int32_t>(kSectionFrameSize + body.size());
}

void CSectionRecord::saveSection(std::uint32_t tag, Output& out) const
{
    // A section with an empty body still counts as unchanged here, because its span includes the 8
    // frame bytes.
    if (const auto section = unchangedSection(); !section.empty()) {
        out.write(section);
        return;
    }
    out.writeU32(tag);
    out.writeU32(Length());
    out.write(Data);
}

// --- RPLE ------------------------------------------------------------------------------

std::int32_t CRPLE::Load(Image image, std::size_t at, MessageSink& sink)
{
    Clear();
    ByteReader reader(image, at);
    const auto failed = [&] {
        Clear();
        sink.report("RPLE load error");
        return 0;
    };
    if (!readSectionFrame(reader, Tag, Data))
        return failed();
    Length = static_cast<std::uint32_t>(Data.size());
    // The text must end with its zero byte inside the image.
    const auto rest = image.subspan(reader.offset());
    // The search covers only what is left of the image, so an unterminated text fails instead of
    // being read past the end.
    const void* zero = rest.empty() ? nullptr : std::memchr(rest.data(), 0, rest.size());
    if (zero == nullptr)
        return failed();
    const auto n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - rest.data());
    if (reader.offset() + n + 1 > kMaxLoadResult)
        return failed();
    Text.assign(reinterpret_cast<const char*>(rest.data()), n);
    // The terminator is counted too: a 12-byte body with the text "abc" takes 8 + 12 + 3 + 1 = 24
    // bytes.
    return static_cast<std::int32_t>(kSectionFrameSize + Length + n + 1);
}

// Length is written as stored, so code that changes Data must set it as well. A zero byte inside
// Text would end the text early on the next load.
void CRPLE::Save(Output& out) const
{
    out.writeU32(Tag);
    out.writeU32(Length);
    out.write(Data);
    out.write(std::span(reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size()));
    out.writeU8(0);
}

void CRPLE::Clear()
{
    Text.clear();
    Data.clear();
    Length = 0;
}

// --- RPLT and RPLS ---------------------------------------------------------------------

namespace {

// Loads count entries back to back from position at; a failed entry is dropped and the
// position moves on by one byte. Returns the bytes taken, or nullopt when the count
// cannot fit in what remains: every entry takes at least that one byte.
template <typename Entry>
std::optional<std::size_t> loadEntries(Image image, std::size_t at, std::int32_t count,
                                       std::vector<std::unique_ptr<Entry>>& entries, int& discarded,
                                       MessageSink& sink)
{
    entries.clear();
    discarded = 0;
    // A zero or negative count is no failure: it takes no bytes and leaves the list empty.
    if (count <= 0)
        return std::size_t{0};
    const std::size_t remaining = at <= image.size() ? image.size() - at : 0;
    // Checked before the resize, so a huge count in a damaged file cannot cause a huge allocation.
    if (std::size_t(count) > remaining)
        return std::nullopt;
    entries.resize(static_cast<std::size_t>(count));
    std::size_t position = at;
    for (auto& slot : entries) {
        auto entry = std::make_unique<Entry>();
        const std::int32_t result = entry->Load(image, position, sink);
        if (result > 0) {
            slot = std::move(entry);
            position += static_cast<std::size_t>(result);
        } else {
            ++discarded;
            // An entry that fails at 100 leaves its slot null and the next slot tries at 101, so
            // later entries can be found again after damaged bytes.
            position += 1;
        }
    }
    return position - at;
}

// A slot whose entry failed is not written, so the count written is the number of
// entries held; otherwise the count as read (a negative count round-trips).
template <typename Entry>
std::int32_t countToWrite(std::int32_t count, const std::vector<std::unique_ptr<Entry>>& entries)
{
    std::int32_t held = 0;
    for (const auto& e : entries)
        held += e ? 1 : 0;
    // Five slots with one failed write 4. A count of -3 has no slots, so 0 equals 0 and -3 is
    // written back. When no slot is null the stored count is trusted, so code that adds or removes
    // entries must update it.
    return held == static_cast<std::int32_t>(entries.size()) ? count : held;
}

} // namespace

std::int32_t CRPLT::Load(Image image, std::size_t at, MessageSink& sink)
{
    Clear();
    ByteReader reader(image, at);
    // Clearing also resets discarded_, so a load that fails as a whole reports no dropped entries.
    const auto failed = [&] {
        Clear();
        sink.report("RPLT load error");
        return 0;
    };
    if (!readSectionFrame(reader, Tag, Data))
        return failed();
    Length = static_cast<std::uint32_t>(Data.size());
    const std::int32_t count = reader.i32();
    if (!reader.ok())
        return failed();
    const auto taken = loadEntries(image, reader.offset(), count, Entries, discarded_, sink);
    // The count word and the entries lie outside Length: a 20-byte body and two 24-byte entries
    // make 8 + 20 + 4 + 48 = 80.
    const std::size_t total = kSectionFrameSize + Length + 4 + taken.value_or(0);
    if (!taken || total > kMaxLoadResult)
        return failed();
    Count = count;
    return static_cast<std::int32_t>(total);
}

void CRPLT::Save(Output& out) const
{
    out.writeU32(Tag);
    out.writeU32(Length);
    out.write(Data);
    out.writeI32(countToWrite(Count, Entries));
    for (const auto& entry : Entries)
        if (entry)
            entry->Save(out);
}

void CRPLT::Clear()
{
    Entries.clear();
    Count = 0;
    Data.clear();
    Length = 0;
    discarded_ = 0;
}

std::int32_t CRPLS::Load(Image image, std::size_t at, MessageSink& sink)
{
    Clear();
    ByteReader reader(image, at);
    // Failure gives 1 here, not the 0 of the nested records, as for the plain sections that occur
    // once.
    const auto failed = [&] {
        Clear();
        sink.report("RPLS load error");
        return 1;
    };
    if (!tagMatches(reader, Tag))
        return failed();
    reader.skip(4);
    const std::int32_t count = reader.i32();
    if (!reader.ok())
        return failed();
    const auto taken = loadEntries(image, reader.offset(), count, Entries, discarded_, sink);
    // The 8 bytes are the tag and the count, so a section without entries returns 8.
    const std::size_t total = 8 + taken.value_or(0);
    if (!taken || total > kMaxLoadResult)
        return failed();
    Count = count;
    return static_cast<std::int32_t>(total);
}

void CRPLS::Save(Output& out) const
{
    out.writeU32(Tag);
    out.writeI32(countToWrite(Count, Entries));
    for (const auto& entry : Entries)
        if (entry)
            entry->Save(out);
}

void CRPLS::Clear()
{
    Entries.clear();
    Count = 0;
    discarded_ = 0;
}

int CRPLS::discardedEntries() const noexcept
{
    // A dropped RPLT counts as one, whatever it contained; the entries dropped inside the RPLTs
    // that did load are added to it.
    int total = discarded_;
    for (const auto& entry : Entries)
        if (entry)
            total += entry->discardedEntries();
    return total;
}

} // namespace marrow
