#include "CGAME.h"

#include "FixedCountOutput.h"
#include "savefile/ByteOrder.h"
#include "savefile/MessageSink.h"
#include "savefile/Output.h"
#include "savefile/SectionRecords.h"
#include "savefile/SlotMask.h"

#include <algorithm>
#include <array>
#include <limits>

namespace marrow {

namespace {

constexpr const char* kLoadError = "GAME load error";
constexpr std::size_t kFrameSize = 8;
constexpr std::size_t kContCountFromEnd = 8;  // ContCount is the body word at L - 8

} // namespace

std::int32_t CGAME::Load(Image image, std::size_t at, std::int32_t techCount, std::int32_t bldgCount,
                         std::int32_t prtoCount, MessageSink& sink)
{
    Clear();
    const auto fail = [&] {
        Clear();
        sink.report(kLoadError);
        return 1;
    };

    ByteReader reader(image, at);
    std::vector<std::uint8_t> body;
    if (!readSectionFrame(reader, Tag, body, kMinimumBodyLength))
        return fail();
    const auto length = static_cast<std::uint32_t>(body.size());
    const auto contCount = static_cast<std::int32_t>(le::load32(body.data() + length - kContCountFromEnd));
    // A negative count would make the section end inside its own body.
    if (contCount < 0)
        return fail();

    // All nine arrays must fit before any of them is allocated.
    const std::uint64_t k = detail::elementCount(contCount);
    const std::uint64_t t = detail::elementCount(techCount);
    const std::uint64_t b = detail::elementCount(bldgCount);
    const std::uint64_t u = detail::elementCount(prtoCount);
    const std::uint64_t arrayBytes = 4 * k + 8 * t + 13 * b + 8 * u;
    if (arrayBytes > reader.remaining())
        return fail();
    const std::uint64_t consumed = kFrameSize + length + arrayBytes;
    if (consumed > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return fail();

    // Every count fits in the bytes left, so in a size_t on any target.
    const auto kCount = static_cast<std::size_t>(k);
    const auto tCount = static_cast<std::size_t>(t);
    const auto bCount = static_cast<std::size_t>(b);
    const auto uCount = static_cast<std::size_t>(u);
    reader.words32(ContValues, kCount);
    reader.words32(TechOwnerMasks, tCount);
    reader.words32(BldgValues1, bCount);
    reader.bytes(BldgBytes, bCount);
    reader.words32(BldgValues2, bCount);
    reader.words32(BldgValues3, bCount);
    reader.words32(PrtoValues1, uCount);
    reader.words32(PrtoValues2, uCount);
    reader.words32(TechValues, tCount);
    if (!reader.ok())
        return fail();

    Length = length;
    ContCount = contCount;
    Data = std::move(body);
    loadedWith_ = RulesCounts{true, techCount, bldgCount, prtoCount};
    return static_cast<std::int32_t>(consumed);
}

void CGAME::Save(Output& out, std::int32_t techCount, std::int32_t bldgCount, std::int32_t prtoCount) const
{
    // A loaded record keeps the shape it was read with, whatever rules came later.
    if (loadedWith_.loaded) {
        techCount = loadedWith_.techCount;
        bldgCount = loadedWith_.bldgCount;
        prtoCount = loadedWith_.prtoCount;
    }
    out.writeU32(Tag);
    out.writeU32(Length);
    out.write(Data);
    detail::writeWords32Exactly(out, ContValues, ContCount);
    detail::writeWords32Exactly(out, TechOwnerMasks, techCount);
    detail::writeWords32Exactly(out, BldgValues1, bldgCount);
    detail::writeBytesExactly(out, BldgBytes, bldgCount);
    detail::writeWords32Exactly(out, BldgValues2, bldgCount);
    detail::writeWords32Exactly(out, BldgValues3, bldgCount);
    detail::writeWords32Exactly(out, PrtoValues1, prtoCount);
    detail::writeWords32Exactly(out, PrtoValues2, prtoCount);
    detail::writeWords32Exactly(out, TechValues, techCount);
}

void CGAME::Clear()
{
    loadedWith_ = {};
    Length = 0;
    ContCount = 0;
    for (auto* bytes : {&Data, &BldgBytes}) {
        bytes->clear();
        bytes->shrink_to_fit();
    }
    for (auto* words : {&ContValues, &TechOwnerMasks, &BldgValues1, &BldgValues2, &BldgValues3, &PrtoValues1,
                        &PrtoValues2, &TechValues}) {
        words->clear();
        words->shrink_to_fit();
    }
}

std::int32_t CGAME::GetCurrentTurn() const
{
    return static_cast<std::int32_t>(le::read32Or0(Data, kCurrentTurnOffset));
}

std::int32_t CGAME::GetCurrentYear() const
{
    return static_cast<std::int32_t>(le::read32Or0(Data, kCurrentYearOffset));
}

std::uint32_t CGAME::GetVictoryFlags() const
{
    return le::read32Or0(Data, kVictoryFlagsOffset) & kVictoryMask;
}

void CGAME::SetVictoryFlags(std::uint32_t value)
{
    // Bits 5..31 belong to other data; value is not masked, the form passes bits 0..4 only.
    if (const auto word = le::read32(Data, kVictoryFlagsOffset))
        (void)le::write32(Data, kVictoryFlagsOffset, (*word & ~kVictoryMask) | value);
}

bool CGAME::IsMulti() const
{
    return (le::read32Or0(Data, kMultiOffset) & kMultiMask) != 0;
}

void CGAME::SetMulti(bool on)
{
    if (const auto word = le::read32(Data, kMultiOffset))
        (void)le::write32(Data, kMultiOffset, on ? (*word | kMultiMask) : (*word & ~kMultiMask));
}

void CGAME::SetRandomSeed(std::uint32_t value)
{
    (void)le::write32(Data, kRandomSeedOffset, value);
}

std::uint32_t CGAME::GetRandomSeed() const
{
    return le::read32Or0(Data, kRandomSeedOffset);
}

void CGAME::ExchangeTechOwnerBits(int a, int b)
{
    ExchangeTechOwnerBits(a, b, static_cast<std::int32_t>(
                                    std::min<std::size_t>(TechOwnerMasks.size(),
                                                          std::numeric_limits<std::int32_t>::max())));
}

void CGAME::ExchangeTechOwnerBits(int a, int b, std::int32_t techCount)
{
    const std::size_t count = std::min(detail::elementCount(techCount), TechOwnerMasks.size());
    for (std::size_t t = 0; t < count; ++t)
        TechOwnerMasks[t] = exchangeSlotBits(TechOwnerMasks[t], a, b);
}

// --- The game calendar ---------------------------------------------------------------
// The arithmetic wraps at 32 bits like the game's own, so extreme inputs give a value
// rather than undefined behaviour.

namespace {

std::int32_t wrap(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

struct Era {
    std::int32_t firstTurn;
    std::int32_t firstYear;  // threshold: the era's first year when the game starts in the default year
    std::int32_t yearsPerTurn;
    std::int32_t offset;     // year of turn t = start + yearsPerTurn * t + offset
};

constexpr std::size_t kEraCount = DefaultCalendar::kTurnsPerSegment.size() + 1;

// The default calendar's segments as eras, latest first, as both conversions search from
// the top; the last era (one year a turn) has no end.
constexpr std::array<Era, kEraCount> erasOfTheDefaultCalendar()
{
    std::array<Era, kEraCount> eras{};
    std::int32_t firstTurn = 0;
    std::int32_t yearsBefore = 0;  // years from the start to the era's first turn
    for (std::size_t k = 0; k < kEraCount; ++k) {
        const std::int32_t yearsPerTurn = k < DefaultCalendar::kYearsPerTurn.size() ? DefaultCalendar::kYearsPerTurn[k] : 1;
        const std::int32_t threshold =
            k == 0 ? std::numeric_limits<std::int32_t>::min() : DefaultCalendar::kStartYear + yearsBefore;
        eras[kEraCount - 1 - k] = {firstTurn, threshold, yearsPerTurn, yearsBefore - yearsPerTurn * firstTurn};
        if (k < DefaultCalendar::kTurnsPerSegment.size()) {
            firstTurn += DefaultCalendar::kTurnsPerSegment[k];
            yearsBefore += DefaultCalendar::kTurnsPerSegment[k] * yearsPerTurn;
        }
    }
    return eras;
}

constexpr std::array<Era, kEraCount> kEras = erasOfTheDefaultCalendar();
static_assert(kEras[0].firstTurn == 440 && kEras[0].firstYear == 1950 && kEras[0].offset == 5510);

} // namespace

std::int32_t TurnToYear(std::int32_t startYear, std::int32_t turn)
{
    if (turn < 0)
        return 0;
    for (const auto& era : kEras) {
        if (turn >= era.firstTurn)
            return wrap(std::int64_t(startYear) + std::int64_t(era.yearsPerTurn) * turn + era.offset);
    }
    return 0;
}

std::int32_t YearToTurn(std::int32_t startYear, std::int32_t year)
{
    // Eras switch at fixed years, whatever the start year; division truncates toward zero.
    for (const auto& era : kEras) {
        if (year > era.firstYear || era.firstTurn == 0)
            return wrap(std::int64_t(year) - startYear - era.offset) / era.yearsPerTurn;
    }
    return 0;
}

} // namespace marrow
