// Any bytes as a save: load, write, load the written bytes and write again. The two
// writes must be identical, and nothing may crash, leak or touch memory outside the
// image. The editor's own operations then run on the reloaded document.
//
// A save of the later generation is kept as its image: one that walks to its end is
// written back byte for byte, and the edits the form offers patch it in place, so the
// file keeps its size and still walks to its end. A read-only one is never written.

#include "FuzzSupport.h"
#include "document/CivRows.h"
#include "document/CMarrowDoc.h"
#include "map/MapImage.h"
#include "map/WorldMap.h"
#include "savefile/Output.h"
#include "savefile/Tags.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace {

using marrow::CMarrowDoc;

std::unique_ptr<CMarrowDoc> isolatedDocument()
{
    auto doc = std::make_unique<CMarrowDoc>();
    // Never let a fuzz input reach a rules file of a real installation.
    doc->SetInstallFolderFinder([] { return std::optional<std::filesystem::path>(); });
    return doc;
}

// Room for a save as large as the one read: grown from nothing, the buffer would be
// allocated again a dozen times per write, each a costly call under the sanitizers.
std::vector<std::uint8_t> write(const CMarrowDoc& doc, std::size_t expectedSize)
{
    marrow::MemoryOutput out;
    out.bytes.reserve(expectedSize);
    doc.WriteSaveFile(out);
    return std::move(out.bytes);
}

// Compares what a document writes with the bytes expected as it goes, keeping nothing:
// a large save's copy would cost more than the comparison.
class ComparingOutput final : public marrow::Output {
public:
    explicit ComparingOutput(std::span<const std::uint8_t> expected) : expected_(expected) {}
    void write(std::span<const std::uint8_t> bytes) override
    {
        if (same_)
            same_ = bytes.size() <= expected_.size() - written_
                && std::equal(bytes.begin(), bytes.end(), expected_.begin() + static_cast<std::ptrdiff_t>(written_));
        written_ += bytes.size();
    }
    [[nodiscard]] bool matches() const noexcept { return same_ && written_ == expected_.size(); }

private:
    std::span<const std::uint8_t> expected_;
    std::size_t written_ = 0;
    bool same_ = true;
};

bool writesAs(const CMarrowDoc& doc, std::span<const std::uint8_t> expected)
{
    ComparingOutput out(expected);
    doc.WriteSaveFile(out);
    return out.matches();
}

bool spellsATag(const std::vector<std::uint8_t>& bytes)
{
    using namespace marrow::tag;
    static constexpr std::array<std::uint32_t, 15> kScannedTags = {BIC_, GAME, CNSL, TUTR, FAXX, HIST, RPLS, LEAD,
                                                                   WRLD, TILE, UNIT, CLNY, CONT, PALV, CITY};
    // Few bytes begin a tag; the word is looked up only where one does.
    static constexpr std::array<bool, 256> kBeginsATag = [] {
        std::array<bool, 256> begins{};
        for (const std::uint32_t tag : kScannedTags)
            begins[tag & 0xFF] = true;
        return begins;
    }();
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (!kBeginsATag[bytes[i]])
            continue;
        const std::uint32_t word = std::uint32_t(bytes[i]) | (std::uint32_t(bytes[i + 1]) << 8)
            | (std::uint32_t(bytes[i + 2]) << 16) | (std::uint32_t(bytes[i + 3]) << 24);
        if (std::find(kScannedTags.begin(), kScannedTags.end(), word) != kScannedTags.end())
            return true;
    }
    return false;
}

// The scan examines loose words like any other bytes, so a loose value whose bytes spell
// a tag is taken as a section when the written file is read back. That is how the format
// is read, not a fault; such documents are not held to the round trip.
bool looseValuesSpellATag(const CMarrowDoc& doc)
{
    marrow::MemoryOutput goodWords;
    goodWords.writeWords32(doc.Early().GoodWords);
    marrow::MemoryOutput beforePalv;
    beforePalv.writeWords32(doc.Early().PalvPrefixWords);
    beforePalv.writeI32(doc.Early().StartYear);
    beforePalv.writeI32(doc.Early().RetirementYear);
    return spellsATag(goodWords.bytes) || spellsATag(beforePalv.bytes);
}

// `before` is what the document writes unedited.
// Bits 0-4 of the victory word, as five changes of the document.
void setVictoryFlags(CMarrowDoc& doc, std::uint32_t flags)
{
    for (std::uint32_t bit = 1; bit <= 16; bit <<= 1)
        (void)doc.EditVictoryCondition(bit, (flags & bit) != 0);
}

void exerciseLaterEdits(CMarrowDoc& doc, std::span<const std::uint8_t> before, std::size_t size)
{
    std::vector<marrow::CVCI> rows;
    doc.FillCivRows(rows);
    for (std::int32_t slot = 0; slot < marrow::CMarrowDoc::kLeadSlotCount; ++slot)
        (void)doc.EditGold(slot, static_cast<std::int32_t>(size * 7919u) - slot);
    setVictoryFlags(doc, static_cast<std::uint32_t>(size));
    doc.EditSeed(static_cast<std::uint32_t>(size * 2654435761u));
    const std::int32_t endTurn = static_cast<std::int32_t>(size % 1002);  // also 0 and 1001, refused
    const bool endTurnSet = doc.EditRetirementTurn(endTurn);
    // The edits patch the kept image; what is written must be that image, and it is read
    // back from there. Not copied out first: every buffer the size of a save is a fresh
    // mapping under the sanitizer, and faulting in its pages is most of this job's time.
    const marrow::Image edited = doc.KeptImageBytes();
    if (edited.size() != before.size())
        marrow::fuzz::fail("an edit of a later save changes its size");
    if (!writesAs(doc, edited))
        marrow::fuzz::fail("an edited later save is not written as its edited image");

    marrow::fuzz::DiscardingSink sink;
    auto reloaded = isolatedDocument();
    if (!reloaded->ReadSaveFile(edited, sink) || reloaded->GetGeneration() != marrow::Generation::Later)
        marrow::fuzz::fail("an edited later save is refused when read back");
    if (reloaded->IsReadOnly())
        marrow::fuzz::fail("an edit of a later save stops the walk short of its end");
    if (endTurnSet && reloaded->GetRetirementTurn() != endTurn)
        marrow::fuzz::fail("the end turn set on a later save does not read back");
    if (!writesAs(*reloaded, edited))
        marrow::fuzz::fail("writing an edited later save again changes it");
}

// The map reads squares, cities and colonies wherever the walk found them, also in a save
// shown read-only; the round trip below then shows that it changed nothing.
void drawMap(const CMarrowDoc& doc)
{
    const marrow::map::MapReading reading = marrow::map::readWorldMap(doc);
    if (!reading.map)
        return;
    (void)marrow::map::renderMap(*reading.map, 2);
    for (const marrow::map::City& city : reading.map->cities())
        (void)reading.map->describe(city.x, city.y);
}

// The later generation's round trip: the image as read, unless it cannot be written.
// What is written is the input itself, so reading it back would repeat the walk already
// made; the edits go to the document as read, and the edited save is read back.
void laterRoundTrip(CMarrowDoc& first, std::span<const std::uint8_t> input, std::size_t size)
{
    drawMap(first);
    std::vector<marrow::CVCI> rows;
    first.FillCivRows(rows);
    (void)first.GetRetirementYear();
    if (first.IsReadOnly())
        return;  // shown, never written
    if (!writesAs(first, input))
        marrow::fuzz::fail("a later save that walks to its end is not written back as read");
    if (!writesAs(first, input))
        marrow::fuzz::fail("writing a later save again changes it");
    exerciseLaterEdits(first, input, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    marrow::fuzz::DiscardingSink sink;
    auto first = isolatedDocument();
    if (!first->ReadSaveFile(marrow::Image(data, size), sink))
        return 0;
    if (first->GetGeneration() == marrow::Generation::Later) {
        laterRoundTrip(*first, std::span(data, size), size);
        return 0;
    }
    const std::vector<std::uint8_t> once = write(*first, size);
    const bool comparable = !looseValuesSpellATag(*first);
    first.reset();

    auto second = isolatedDocument();
    if (!second->ReadSaveFile(once, sink))
        marrow::fuzz::fail("a written save is refused when read back");
    if (comparable && !writesAs(*second, once)) {
        const std::vector<std::uint8_t> twice = write(*second, once.size());
        const auto mismatch = std::mismatch(once.begin(), once.end(), twice.begin(), twice.end());
        std::fprintf(stderr, "first write %zu bytes, second %zu bytes, first difference at offset %zu\n",
                     once.size(), twice.size(), static_cast<std::size_t>(mismatch.first - once.begin()));
        marrow::fuzz::fail("writing a written save again changes it");
    }

    // What the form does with a loaded document: list the civilisations, make another
    // one the human player's, write the result.
    std::vector<marrow::CVCI> rows;
    second->FillCivRows(rows);
    for (auto& row : rows) {
        row.Gold = 500;
        row.IsPlayer = &row == &rows.back();
    }
    second->SetModifiedFlag(true);
    second->ApplyCivRows(rows);
    second->Early().ExchangePlayerSlots(1, static_cast<int>(size % marrow::CMarrowDoc::kLeadSlotCount));
    // The form shows the retirement date as a turn and sets it from a spin control.
    (void)second->YearToTurn(second->Early().RetirementYear);
    second->Early().RetirementYear = second->TurnToYear(static_cast<std::int32_t>(size % 2501));
    (void)write(*second, once.size());
    return 0;
}
