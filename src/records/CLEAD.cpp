/*
 * Loads, saves and edits one LEAD record: a body with its length, then groups sized by the body,
 * by the caller's rules counts or by count words of their own. load takes the groups in file order
 * with a single reader, so a wrong count shifts everything after it, and a refusal empties the
 * record. The rules counts used are remembered in loadedWith_, and Save prefers them to its
 * arguments. The getters and setters work on the body bytes at fixed offsets, so Save writes edits
 * out with the body.
 */
#include "CLEAD.h"

#include "savefile/GameLimits.h"

#include "FixedCountOutput.h"
#include "savefile/ByteOrder.h"
#include "savefile/MessageSink.h"
#include "savefile/Output.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <utility>

namespace marrow {

namespace {

constexpr const char* kLoadError = "LEAD load error";
constexpr std::size_t kPlayerListEntryWords = 3;
constexpr std::size_t kPlayerListEntrySize = 4 * kPlayerListEntryWords;
// Bytes that one building takes across the five parallel arrays, so that a single check covers
// them all: 10 buildings need 110 bytes.
constexpr std::size_t kBldgBytesPerBuilding = 2 + 2 + 2 + 4 + 1;
constexpr std::size_t kPrtoBytesPerUnitType = 2 + 2 + 2;
constexpr std::size_t kGood96Size = 96;
// The body must reach past the four bytes of the player number.
constexpr std::size_t kCultMinimumBody = CCULT::kPlayerNumberOffset + 4;
constexpr std::size_t kEspnMinimumBody = CESPN::kPlayerNumberOffset + 4;

// These two versions store a fifth series array. load and Save must be given the same version, or
// Series5 would be looked for in the wrong place.
bool hasSeries4(std::uint8_t formatVersion)
{
    return formatVersion == 15 || formatVersion == 16;
}

// The size is tested first because Save also calls this for a record whose body is empty. Bit 0
// alone decides; the other bits of the byte are ignored.
bool liveFlagSet(std::span<const std::uint8_t> body)
{
    return body.size() > CLEAD::kLiveFlagOffset && (body[CLEAD::kLiveFlagOffset] & 1u) != 0;
}

enum class Embedded { Loaded, TagMismatch, Refused };

// Loads a CULT or ESPN record at the reader's position. A wrong tag is the record's own
// affair (its message, nothing consumed); a record that runs past the image or is too
// short for its player number refuses the whole LEAD.
template <typename Record>
Embedded loadEmbedded(Record& record, ByteReader& reader, std::size_t minimumBody, MessageSink& sink, bool view)
{
    const auto load = [&] {
        return view ? record.Load(KeptImage{reader.image()}, reader.offset(), sink)
                    : record.Load(reader.image(), reader.offset(), sink);
    };
    const auto head = reader.peek(4);
    if (head.empty())
        return Embedded::Refused;
    // The load is called here for its message, and its result is dropped. The reader stays where
    // it is, so the next embedded record is tried at the same offset.
    if (le::load32(head.data()) != record.Tag) {
        (void)load();
        return Embedded::TagMismatch;
    }
    // The whole frame is checked against the image before the record loads, so a length that runs
    // too far refuses the LEAD instead of passing as a missing record.
    const auto frame = reader.peek(kSectionFrameSize);
    if (frame.empty() || !reader.fits(kSectionFrameSize + std::size_t(le::load32(frame.data() + 4))))
        return Embedded::Refused;
    const std::int32_t result = load();
    if (result <= 0 || record.Data.size() < minimumBody)
        return Embedded::Refused;
    // The record loaded through the image and an offset, which does not move this reader, so its
    // bytes are skipped here.
    reader.skip(static_cast<std::size_t>(result));
    return Embedded::Loaded;
}

} // namespace

// Returns the bytes consumed, or 0 on refusal. Counts are compared with the bytes left before
// their arrays are read, so a false count is refused early. Errors go through fail, which leaves
// no half-filled record behind.
std::int32_t CLEAD::load(Image image, std::size_t at, std::uint8_t formatVersion, std::int32_t slotCount,
                         std::int32_t bldgCount, std::int32_t prtoCount, std::int32_t ruleWord,
                         std::int32_t goodCount, MessageSink& sink, bool view)
{
    Clear();
    const auto fail = [&] {
        Clear();
        sink.report(kLoadError);
        return 0;
    };

    ByteReader reader(image, at);
    std::span<const std::uint8_t> body;
    if (!readSectionFrame(reader, Tag, body, kMinimumBodyLength))
        return fail();
    Data = KeptBytes::of(body, view);
    Length = static_cast<std::uint32_t>(Data.size());

    // Every slot takes at least its count word.
    const std::size_t slots = detail::elementCount(slotCount);
    if (!reader.fits(slots, 4))
        return fail();
    PlayerLists.resize(slots);
    for (auto& list : PlayerLists) {
        // The list keeps three words per entry in one flat array: n = 2 reads 24 bytes into 6
        // words.
        const std::uint32_t n = reader.u32();
        if (!reader.ok() || !reader.fits(n, kPlayerListEntrySize))
            return fail();
        reader.words32(list, kPlayerListEntryWords * n);
    }

    Live = liveFlagSet(Data);
    // Without the live flag these groups take no bytes in the file, whatever the rules counts say.
    // Save tests the flag in the body again, so changing Live alone does not change what is
    // written.
    if (Live) {
        if (const std::size_t b = detail::elementCount(bldgCount); b > 0) {
            if (!reader.fits(b, kBldgBytesPerBuilding))
                return fail();
            // The arrays stand one after the other, not interleaved by building, so these reads
            // must keep their order.
            reader.words16(Bldg16A, b);
            reader.words16(Bldg16B, b);
            reader.words16(Bldg16C, b);
            reader.words32(Bldg32, b);
            reader.bytes(Bldg8, b);
        }
        if (const std::size_t u = detail::elementCount(prtoCount); u > 0) {
            if (!reader.fits(u, kPrtoBytesPerUnitType))
                return fail();
            reader.words16(Prto16A, u);
            reader.words16(Prto16B, u);
            reader.words16(Prto16C, u);
        }
        if (const std::size_t r = detail::elementCount(ruleWord); r > 0) {
            if (!reader.fits(r, 2))
                return fail();
            reader.words16(Rule16, r);
        }
        if (const std::size_t g = detail::elementCount(goodCount); g > 0) {
            if (!reader.fits(g, kGood96Size + 1))
                return fail();
            reader.bytes(Good96, kGood96Size * g);
            reader.bytes(Good8, g);
        }
    }

    // The minimum body length of 4449 makes this read at offset 328 valid. The series do not
    // depend on the live flag.
    const auto seriesCount = static_cast<std::int32_t>(le::load32(Data.data() + kSeriesCountOffset));
    if (const std::size_t s = detail::elementCount(seriesCount); s > 0) {
        // With a count of 100, versions 15 and 16 need 2000 bytes and the others 1600.
        const std::size_t arrays = hasSeries4(formatVersion) ? 5 : 4;
        if (!reader.fits(s, 4 * arrays))
            return fail();
        Series1 = KeptWords::read(reader, s, view);
        Series2 = KeptWords::read(reader, s, view);
        Series3 = KeptWords::read(reader, s, view);
        if (hasSeries4(formatVersion))
            Series4 = KeptWords::read(reader, s, view);
        Series5 = KeptWords::read(reader, s, view);
    }
    if (!reader.ok())
        return fail();

    // The operands run from left to right, which is the file's order, and stop at the first
    // refusal. Both ESPN records carry the same tag, so only position tells them apart: when a
    // single one is present, it lands in Espn1.
    if (loadEmbedded(Cult, reader, kCultMinimumBody, sink, view) == Embedded::Refused
        || loadEmbedded(Espn1, reader, kEspnMinimumBody, sink, view) == Embedded::Refused
        || loadEmbedded(Espn2, reader, kEspnMinimumBody, sink, view) == Embedded::Refused)
        return fail();

    const std::uint32_t tailCount = reader.u32();
    if (!reader.ok() || !reader.fits(tailCount, 4))
        return fail();
    reader.words32(TailValues, tailCount);
    if (!reader.ok())
        return fail();

    const std::size_t consumed = reader.offset() - at;
    // The size is returned as a signed 32-bit number, so a larger one could not be reported.
    if (consumed > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return fail();
    // Set last, so that only a complete load makes Save use these counts.
    loadedWith_ = RulesCounts{true, bldgCount, prtoCount, ruleWord, goodCount};
    return static_cast<std::int32_t>(consumed);
}

// The groups go out in the order load reads them. formatVersion and slotCount are not remembered
// from the load, so the caller must pass the values used there for the record to come back the
// same.
void CLEAD::Save(Output& out, std::uint8_t formatVersion, std::int32_t slotCount, std::int32_t bldgCount,
                 std::int32_t prtoCount, std::int32_t ruleWord, std::int32_t goodCount) const
{
    // A loaded record is written with the counts it was read with: rules met again later
    // in the file must not reshape it.
    if (loadedWith_.loaded) {
        bldgCount = loadedWith_.bldgCount;
        prtoCount = loadedWith_.prtoCount;
        ruleWord = loadedWith_.ruleWord;
        goodCount = loadedWith_.goodCount;
    }
    out.writeU32(Tag);
    // The length word and the body are written separately, so Length must stay equal to the size
    // of Data. The edits in this file overwrite bytes in place and keep it so.
    out.writeU32(Length);
    out.write(Data.span());

    const std::size_t slots = std::min(detail::elementCount(slotCount), PlayerLists.size());
    for (std::size_t p = 0; p < slots; ++p) {
        const auto& list = PlayerLists[p];
        // The count comes from the list itself, and words that do not fill an entry are left out:
        // 7 words give 2 entries and 6 words written.
        const std::size_t entries = list.size() / kPlayerListEntryWords;
        out.writeU32(static_cast<std::uint32_t>(entries));
        out.writeWords32(std::span(list).first(kPlayerListEntryWords * entries));
    }

    // Groups 5 to 8 follow the file's own live flag and the counts the reader will use.
    if (liveFlagSet(Data)) {
        if (bldgCount > 0) {
            detail::writeWords16Exactly(out, Bldg16A, bldgCount);
            detail::writeWords16Exactly(out, Bldg16B, bldgCount);
            detail::writeWords16Exactly(out, Bldg16C, bldgCount);
            detail::writeWords32Exactly(out, Bldg32, bldgCount);
            detail::writeBytesExactly(out, Bldg8, bldgCount);
        }
        if (prtoCount > 0) {
            detail::writeWords16Exactly(out, Prto16A, prtoCount);
            detail::writeWords16Exactly(out, Prto16B, prtoCount);
            detail::writeWords16Exactly(out, Prto16C, prtoCount);
        }
        if (ruleWord > 0)
            detail::writeWords16Exactly(out, Rule16, ruleWord);
        if (goodCount > 0) {
            // The product is formed in 64 bits because 96 times a count of 22369622 or more
            // exceeds a signed 32-bit integer.
            detail::writeBytesExactly(out, Good96, std::int64_t(kGood96Size) * goodCount);
            detail::writeBytesExactly(out, Good8, goodCount);
        }
    }

    // The series are written at the length they hold, while the reader sizes them by the count in
    // the body. Code that resizes one must resize the others and update that count.
    out.write(Series1.bytes());
    out.write(Series2.bytes());
    out.write(Series3.bytes());
    if (hasSeries4(formatVersion))
        out.write(Series4.bytes());
    out.write(Series5.bytes());

    // An embedded record whose tag was missing consumed nothing at load, so it writes
    // nothing: an empty frame in its place would be refused when the file is read again.
    // A loaded one always holds its player number, so an empty one was never loaded.
    const auto saveEmbedded = [&](const auto& embedded) {
        if (!embedded.Data.empty())
            embedded.Save(out);
    };
    saveEmbedded(Cult);
    saveEmbedded(Espn1);
    saveEmbedded(Espn2);

    out.writeU32(static_cast<std::uint32_t>(TailValues.size()));
    out.writeWords32(TailValues);
}

void CLEAD::Clear()
{
    Cult.Clear();
    Espn1.Clear();
    Espn2.Clear();
    PlayerLists.clear();
    PlayerLists.shrink_to_fit();
    Data.clear();
    for (auto* bytes : {&Bldg8, &Good96, &Good8}) {
        bytes->clear();
        bytes->shrink_to_fit();
    }
    for (auto* words : {&Bldg16A, &Bldg16B, &Bldg16C, &Prto16A, &Prto16B, &Prto16C, &Rule16}) {
        words->clear();
        words->shrink_to_fit();
    }
    for (auto* words : {&Bldg32, &TailValues}) {
        words->clear();
        words->shrink_to_fit();
    }
    for (auto* series : {&Series1, &Series2, &Series3, &Series4, &Series5})
        series->clear();
    Length = 0;
    Live = false;
    // Forgetting the counts lets Save use its arguments again.
    loadedWith_ = {};
}

std::int32_t CLEAD::GetPlayerNumber() const
{
    return static_cast<std::int32_t>(le::read32Or0(Data, kPlayerNumberOffset));
}

// The number is held in the body and in each embedded record. They are changed together so that
// the civilisation keeps one number throughout.
void CLEAD::SetPlayerNumber(std::int32_t number)
{
    (void)le::write32(Data.mutableBytes(), kPlayerNumberOffset, static_cast<std::uint32_t>(number));
    Cult.SetPlayerNumber(number);
    Espn1.SetPlayerNumber(number);
    Espn2.SetPlayerNumber(number);
}

std::int32_t CLEAD::GetRaceIndex() const
{
    return static_cast<std::int32_t>(le::read32Or0(Data, kRaceIndexOffset));
}

std::int32_t CLEAD::GetGoldPart1() const
{
    return static_cast<std::int32_t>(le::read32Or0(Data, kGoldPart1Offset));
}

std::int32_t CLEAD::GetGoldPart2() const
{
    return static_cast<std::int32_t>(le::read32Or0(Data, kGoldPart2Offset));
}

void CLEAD::SetGoldPart2(std::int32_t value)
{
    (void)le::write32(Data.mutableBytes(), kGoldPart2Offset, static_cast<std::uint32_t>(value));
}

std::int32_t CLEAD::GetTreasury() const
{
    // The sum is made on unsigned words, where wrapping is well defined. Parts of 500 and -200
    // give 300.
    return treasuryOf(static_cast<std::uint32_t>(GetGoldPart1()), static_cast<std::uint32_t>(GetGoldPart2()));
}

void CLEAD::SetTreasury(std::int32_t treasury)
{
    // Part 1 stays as it is and part 2 takes up the difference: with 500 in part 1, a treasury of
    // 1200 makes part 2 700.
    const std::uint32_t second = treasurySecondWord(treasury, static_cast<std::uint32_t>(GetGoldPart1()));
    // Nothing is written for the amount held: the record keeps viewing the file's bytes.
    if (second != static_cast<std::uint32_t>(GetGoldPart2()))
        SetGoldPart2(static_cast<std::int32_t>(second));
}

// The indices are player slots, whereas SwapPlayerEntries is called with player numbers; the two
// can differ for the same civilisation.
void CLEAD::SwapPlayerLists(int i, int j)
{
    const auto inRange = [&](int p) { return p >= 0 && static_cast<std::size_t>(p) < PlayerLists.size(); };
    if (inRange(i) && inRange(j))
        std::swap(PlayerLists[static_cast<std::size_t>(i)], PlayerLists[static_cast<std::size_t>(j)]);
}

void CLEAD::SwapPlayerEntries(std::int32_t i, std::int32_t j)
{
    // Each pair is exchanged only when both of its places lie inside the body.
    const auto place = [&](std::int32_t p, std::size_t base, std::size_t width) -> std::optional<std::size_t> {
        // Tested before the cast, which would turn a negative number into a huge offset.
        if (p < 0)
            return std::nullopt;
        const std::size_t offset = base + width * static_cast<std::size_t>(p);
        // The first test keeps the subtraction from wrapping below zero. Player 3 has its byte at
        // 3292 + 3 = 3295 and its word at 3676 + 12 = 3688.
        if (offset > Data.size() || Data.size() - offset < width)
            return std::nullopt;
        return offset;
    };
    const auto byteI = place(i, kPlayerBytesOffset, 1);
    const auto byteJ = place(j, kPlayerBytesOffset, 1);
    if (byteI && byteJ) {
        // Editable bytes are asked for once both places are known to be valid, so a pair out of
        // range does not cause the body to be copied.
        const auto bytes = Data.mutableBytes();
        std::swap(bytes[*byteI], bytes[*byteJ]);
    }
    const auto wordI = place(i, kPlayerWordsOffset, 4);
    const auto wordJ = place(j, kPlayerWordsOffset, 4);
    if (wordI && wordJ) {
        // Both words are read before either is stored, or the first store would destroy a value
        // still needed. Places are kept as offsets because the first edit may move the body into a
        // copy of its own.
        const std::uint32_t valueI = le::load32(Data.data() + *wordI);
        const std::uint32_t valueJ = le::load32(Data.data() + *wordJ);
        const auto bytes = Data.mutableBytes();
        le::store32(bytes.data() + *wordI, valueJ);
        le::store32(bytes.data() + *wordJ, valueI);
    }
}

} // namespace marrow
