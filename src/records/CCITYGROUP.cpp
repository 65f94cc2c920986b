#include "CCITYGROUP.h"

#include "savefile/ByteOrder.h"
#include "savefile/MessageSink.h"
#include "savefile/Output.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace marrow {

namespace {

constexpr std::size_t kOwnerOffset = 8;           // first CITY block: owner's player number
constexpr std::size_t kPlayerValuesOffset = 4;    // fourth CITY block: one word per player number
constexpr std::size_t kEntryWords = 3;            // BINF entry: three words, the second a player
constexpr std::size_t kEntryPlayerWord = 1;

constexpr const char* kPopdIdMismatch = "POPD load error - id mismatch";
constexpr const char* kPopdNotWords = "POPD load error - Number of bytes not divisible by 4";
constexpr const char* kBinfIdMismatch = "BINF load error - id mismatch";
constexpr const char* kBinfNotWords = "BINF load error - Number of bytes not divisible by 4";

struct WordRecordMessages {
    const char* idMismatch;
    const char* notWords;
};

// Reads the frame and the words of a word-array record, which POPD and BINF share. A
// tag or length that is missing or wrong, fewer words than minimumWords, or words that
// run past the image are an id mismatch (result 1); a length that is no whole number of
// words is kept, with its own message and result 8. nullopt: the words were read.
std::optional<std::int32_t> readWordRecord(ByteReader& reader, std::uint32_t tag, std::size_t minimumWords,
                                           const WordRecordMessages& messages, std::uint32_t& length,
                                           KeptWords& words, bool view, MessageSink& sink)
{
    const bool tagged = reader.u32() == tag && reader.ok();
    const std::uint32_t l = reader.u32();
    if (!tagged || !reader.ok()) {
        sink.report(messages.idMismatch);
        return 1;
    }
    if (l % 4 != 0) {
        length = l;
        sink.report(messages.notWords);
        return static_cast<std::int32_t>(kSectionFrameSize);
    }
    if (l / 4 < minimumWords || !reader.fits(l) || kSectionFrameSize + l > kMaxLoadResult) {
        sink.report(messages.idMismatch);
        return 1;
    }
    words = KeptWords::read(reader, l / 4, view);
    length = l;
    return std::nullopt;
}

} // namespace

// --- POPD ------------------------------------------------------------------------------

std::int32_t CPOPD::load(Image image, std::size_t at, MessageSink& sink, bool view)
{
    Clear();
    ByteReader reader(image, at);
    // Word 1 is the citizen count the city needs.
    if (const auto early = readWordRecord(reader, Tag, 2, {kPopdIdMismatch, kPopdNotWords}, Length, Words, view, sink))
        return *early;
    return static_cast<std::int32_t>(kSectionFrameSize + Length);
}

void CPOPD::Save(Output& out) const
{
    out.writeU32(Tag);
    out.writeU32(Length);
    out.write(Words.bytes());
}

void CPOPD::Clear()
{
    Length = 0;
    Words.clear();
}

std::int32_t CPOPD::GetCitizenCount() const
{
    return Words.size() > 1 ? static_cast<std::int32_t>(Words[1]) : 0;
}

// --- BINF ------------------------------------------------------------------------------

std::int32_t CBINF::load(Image image, std::size_t at, MessageSink& sink, bool view)
{
    Clear();
    const auto refuse = [&] {
        Clear();
        sink.report(kBinfIdMismatch);
        return 1;
    };
    ByteReader reader(image, at);
    // Word 0 is the entry count.
    std::uint32_t length = 0;
    KeptWords words;
    const WordRecordMessages messages{kBinfIdMismatch, kBinfNotWords};
    if (const auto early = readWordRecord(reader, Tag, 1, messages, length, words, view, sink)) {
        Length = length;
        return *early;
    }
    // A negative count would make the record end inside its own words.
    const auto entryCount = static_cast<std::int32_t>(words[0]);
    if (entryCount < 0)
        return refuse();
    const auto entries = static_cast<std::size_t>(entryCount);
    if (!reader.fits(entries, 4 * kEntryWords))
        return refuse();
    Entries = KeptWords::read(reader, kEntryWords * entries, view);
    const std::size_t consumed = reader.offset() - at;
    if (!reader.ok() || consumed > kMaxLoadResult)
        return refuse();
    Length = length;
    EntryCount = entryCount;
    Words = std::move(words);
    return static_cast<std::int32_t>(consumed);
}

void CBINF::Save(Output& out) const
{
    out.writeU32(Tag);
    out.writeU32(Length);
    out.write(Words.bytes());
    out.write(Entries.bytes());
}

void CBINF::Clear()
{
    Length = 0;
    EntryCount = 0;
    Words.clear();
    Entries.clear();
}

namespace {

// Place of the player word of entry index in Entries, or none when there is no such entry.
std::optional<std::size_t> entryPlayerPlace(std::int32_t index, std::int32_t entryCount, std::size_t entriesSize)
{
    const std::int32_t i = index < 0 ? 0 : index;
    if (i >= entryCount)
        return std::nullopt;
    const std::size_t place = kEntryWords * static_cast<std::size_t>(i) + kEntryPlayerWord;
    if (place >= entriesSize)
        return std::nullopt;
    return place;
}

} // namespace

std::int32_t CBINF::GetEntryPlayer(std::int32_t index) const
{
    const auto place = entryPlayerPlace(index, EntryCount, Entries.size());
    return place ? static_cast<std::int32_t>(Entries[*place]) : -1;
}

void CBINF::SetEntryPlayer(std::int32_t index, std::int32_t value)
{
    if (const auto place = entryPlayerPlace(index, EntryCount, Entries.size()))
        Entries.set(*place, static_cast<std::uint32_t>(value));
}

// --- The city --------------------------------------------------------------------------

namespace {

// Passes on the first message only: once one block of a city is damaged, the blocks
// after it fail because of it, and saying so again would misname the fault.
class FirstMessageOnly final : public MessageSink {
public:
    explicit FirstMessageOnly(MessageSink& sink) noexcept : sink_(sink) {}
    void report(std::string_view message) override
    {
        if (!reported_)
            sink_.report(message);
        reported_ = true;
    }

private:
    MessageSink& sink_;
    bool reported_ = false;
};

// Bytes a damaged block at position at is taken to fill: its whole frame when tag,
// length and body lie inside the image, so that the city's next block is looked for
// where it stands; otherwise one byte (none at the image's end).
std::size_t damagedExtent(Image image, std::size_t at)
{
    if (at >= image.size())
        return 0;
    const std::size_t remaining = image.size() - at;
    if (remaining >= kSectionFrameSize) {
        const std::size_t length = le::load32(image.data() + at + 4);
        if (length <= remaining - kSectionFrameSize)
            return kSectionFrameSize + length;
    }
    return 1;
}

} // namespace

std::int32_t CCITYGROUP::Load(Image image, std::size_t at, MessageSink& sink)
{
    return load(image, at, sink, nullptr);
}

std::int32_t CCITYGROUP::Load(const KeptImage& image, std::size_t at, MessageSink& sink)
{
    return load(image.bytes, at, sink, &image);
}

std::int32_t CCITYGROUP::load(Image image, std::size_t at, MessageSink& sink, const KeptImage* keptImage)
{
    Clear();
    // A block views the kept image, or copies its bytes out of a passing buffer.
    const auto loadAt = [&](auto& block, std::size_t position, MessageSink& to) {
        return keptImage ? block.Load(*keptImage, position, to) : block.Load(image, position, to);
    };
    // Without the owner byte the group is not a city: nothing is kept.
    const std::int32_t first = loadAt(Cities[0], at, sink);
    if (first < static_cast<std::int32_t>(kSectionFrameSize) || Cities[0].Data.size() <= kOwnerOffset) {
        if (first >= static_cast<std::int32_t>(kSectionFrameSize))
            sink.report("CITY load error");
        Clear();
        failedParts_ = 1;
        return 0;
    }

    FirstMessageOnly once(sink);
    std::size_t consumed = static_cast<std::size_t>(first);
    std::size_t kept = consumed;
    int failed = 0;
    // A loaded sub-record is kept with the bytes it took; a damaged one is kept empty,
    // and the city goes on after the bytes it filled.
    const auto loadPart = [&](auto& record, auto&& loaded) {
        const std::size_t position = at + consumed;
        std::int32_t result = 0;
        result = loadAt(record, position, once);
        if (loaded(result)) {
            consumed += static_cast<std::size_t>(result);
            kept += static_cast<std::size_t>(result);
            return true;
        }
        record.Clear();
        ++failed;
        consumed += damagedExtent(image, position);
        return false;
    };
    // A plain block succeeds with at least its 8-byte frame; failures give 0 or 1.
    const auto loadBlock = [&](auto& block) {
        return loadPart(block,
                        [](std::int32_t result) { return result >= static_cast<std::int32_t>(kSectionFrameSize); });
    };

    for (std::size_t i = 1; i < Cities.size(); ++i)
        loadBlock(Cities[i]);

    // A damaged POPD stands in as one with no citizens, and a damaged BINF as one with
    // no entries: both are written so that they read back as they are held.
    if (!loadPart(Popd, [&](std::int32_t result) { return result > 0 && !Popd.Words.empty(); })) {
        Popd.Length = 8;
        Popd.Words = {0, 0};
    }

    const std::int32_t citizens = Popd.GetCitizenCount();
    if (citizens > 0) {
        // Each citizen block takes at least its frame: a count that cannot fit is refused
        // before anything is made for it, and the city goes on without citizens. The
        // count is set to the citizens written, so that the saved city reads back so.
        ByteReader reader(image, at + consumed);
        if (!reader.fits(static_cast<std::size_t>(citizens), kSectionFrameSize)) {
            once.report("CTZN load error");
            ++failed;
            Popd.Words.set(1, 0);
        } else {
            CitizenCount = citizens;
            Citizens.reserve(static_cast<std::size_t>(citizens));
            for (std::int32_t i = 0; i < citizens; ++i)
                loadBlock(Citizens.emplace_back());
        }
    } else {
        CitizenCount = citizens;
    }

    if (!loadPart(Binf, [&](std::int32_t result) { return result > 0 && !Binf.Words.empty(); })) {
        Binf.Length = 4;
        Binf.Words = {0};
    }
    loadBlock(Bitm);

    failedParts_ = failed;
    lostBytes_ = consumed - kept;
    return static_cast<std::int32_t>(std::min(consumed, kMaxLoadResult));
}

void CCITYGROUP::Save(Output& out) const
{
    for (const auto& city : Cities)
        city.Save(out);
    Popd.Save(out);
    for (const auto& citizen : Citizens)
        citizen.Save(out);
    Binf.Save(out);
    Bitm.Save(out);
}

void CCITYGROUP::Clear()
{
    Bitm.Clear();
    Binf.Clear();
    Citizens.clear();
    Citizens.shrink_to_fit();
    CitizenCount = 0;
    Popd.Clear();
    for (auto& city : Cities)
        city.Clear();
    failedParts_ = 0;
    lostBytes_ = 0;
}

std::int32_t CCITYGROUP::GetOwner() const
{
    const auto& data = Cities[0].Data;
    return data.size() > kOwnerOffset ? std::int32_t(data[kOwnerOffset]) : -1;
}

void CCITYGROUP::SetOwner(std::int32_t oldOwner, std::int32_t newOwner)
{
    auto& first = Cities[0].Data;
    if (first.size() > kOwnerOffset)
        first.mutableBytes()[kOwnerOffset] = static_cast<std::uint8_t>(newOwner);

    for (std::int32_t i = 0; i < Binf.GetEntryCount(); ++i) {
        if (Binf.GetEntryPlayer(i) == oldOwner)
            Binf.SetEntryPlayer(i, newOwner);
    }

    // The per-player values move with their players; a block too short for either of
    // them is left alone.
    auto& fourth = Cities[3].Data;
    const auto place = [&](std::int32_t player) -> std::optional<std::size_t> {
        if (player < 0)
            return std::nullopt;
        const std::size_t offset = kPlayerValuesOffset + 4 * static_cast<std::size_t>(player);
        if (offset > fourth.size() || fourth.size() - offset < 4)
            return std::nullopt;
        return offset;
    };
    const auto oldPlace = place(oldOwner);
    const auto newPlace = place(newOwner);
    if (oldPlace && newPlace) {
        const std::uint32_t oldValue = le::load32(fourth.data() + *oldPlace);
        const std::uint32_t newValue = le::load32(fourth.data() + *newPlace);
        const auto bytes = fourth.mutableBytes();
        le::store32(bytes.data() + *oldPlace, newValue);
        le::store32(bytes.data() + *newPlace, oldValue);
    }
}

} // namespace marrow
