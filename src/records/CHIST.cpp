/*
 * Reads the history section into a list of turn entries and writes it back in the same layout.
 * CHIST::load checks the tag and passes one reader to CHIST_TURN::Load for entry after entry, so
 * each starts where the one before it stopped. A turn that returns 0 makes the whole section fail
 * and empties the record.
 */
#include "CHIST.h"

#include "FixedCountOutput.h"
#include "savefile/MessageSink.h"
#include "savefile/Output.h"


namespace marrow {

namespace {

constexpr const char* kLoadError = "HIST load error";
constexpr std::size_t kTurnHeaderSize = 12;
constexpr std::size_t kValueArrays = 4;

} // namespace

std::int32_t CHIST_TURN::Load(ByteReader& reader, bool view)
{
    Clear();
    const std::size_t start = reader.offset();
    const std::uint32_t word1 = reader.u32();
    const std::uint32_t word2 = reader.u32();
    const std::int32_t valueCount = reader.i32();
    if (!reader.ok())
        return 0;
    // A count of zero or less means that no value words follow. A negative count is still kept,
    // and Save writes it back unchanged.
    if (valueCount > 0) {
        const auto k = static_cast<std::size_t>(valueCount);
        if (!reader.fits(k, 4 * kValueArrays))
            return 0;
        for (auto* values : {&Values1, &Values2, &Values3, &Values4})
            *values = KeptWords::read(reader, k, view);
    }
    const std::size_t consumed = reader.offset() - start;
    // The result is a signed 32-bit byte count in which 0 means refusal. With two values an entry
    // takes 12 + 4 * 4 * 2 = 44 bytes.
    if (!reader.ok() || consumed > kMaxLoadResult) {
        Clear();
        return 0;
    }
    TurnWord1 = word1;
    TurnWord2 = word2;
    ValueCount = valueCount;
    return static_cast<std::int32_t>(consumed);
}

void CHIST_TURN::Save(Output& out) const
{
    out.writeU32(TurnWord1);
    out.writeU32(TurnWord2);
    out.writeI32(ValueCount);
    if (ValueCount > 0) {
        for (const auto* values : {&Values1, &Values2, &Values3, &Values4})
            detail::writeWords32Exactly(out, *values, ValueCount);
    }
}

void CHIST_TURN::Clear()
{
    TurnWord1 = 0;
    TurnWord2 = 0;
    ValueCount = 0;
    for (auto* values : {&Values1, &Values2, &Values3, &Values4})
        values->clear();
}

std::int32_t CHIST::load(Image image, std::size_t at, MessageSink& sink, bool view)
{
    const auto fail = [&] {
        Clear();
        sink.report(kLoadError);
        // Refusal is 1 here, not 0. A good section takes at least 12 bytes, so loadMember in
        // EarlySave.cpp can treat results up to 1 as failures.
        return 1;
    };
    ByteReader reader(image, at);
    const std::uint32_t tag = reader.u32();
    // An image too short to hold a tag empties the record, unlike a wrong tag.
    if (!reader.ok())
        return fail();
    if (tag != Tag) {
        // A direct call at the wrong place: the record keeps what it held.
        sink.report(kLoadError);
        return 1;
    }

    Clear();
    const std::int32_t turnCount = reader.i32();
    const std::uint32_t histWord = reader.u32();
    if (!reader.ok())
        return fail();
    // Each entry takes at least its three words: a count that cannot fit allocates nothing.
    if (turnCount > 0) {
        const auto n = static_cast<std::size_t>(turnCount);
        if (!reader.fits(n, kTurnHeaderSize))
            return fail();
        // No room is made ahead: a turn held takes nine times the 12 bytes that the
        // count was checked against, and a lying count would claim all of that.
        for (std::size_t i = 0; i < n; ++i)
            if (Turns.emplace_back().Load(reader, view) <= 0)
                return fail();
    }
    const std::size_t consumed = reader.offset() - at;
    if (consumed > kMaxLoadResult)
        return fail();
    TurnCount = turnCount;
    HistWord = histWord;
    return static_cast<std::int32_t>(consumed);
}

void CHIST::Save(Output& out) const
{
    out.writeU32(Tag);
    out.writeI32(TurnCount);
    out.writeU32(HistWord);
    // The loop follows Turns while the count written above is TurnCount, so code that adds or
    // removes a turn must change both.
    for (const auto& turn : Turns)
        turn.Save(out);
}

void CHIST::Clear()
{
    Turns.clear();
    Turns.shrink_to_fit();
    TurnCount = 0;
    HistWord = 0;
}

} // namespace marrow
