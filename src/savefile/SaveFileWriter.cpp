/*
 * Writes the whole document to one Output as a single forward pass of sections, with no seeking
 * back. The order of the calls is the file layout, so moving one changes the format. The singly
 * held records and the lists write themselves through their own Save. Loose words between them are
 * padded here to the lengths their counts promise.
 */
#include "CMarrowDoc.h"
#include "Output.h"

namespace marrow {

void CMarrowDoc::WriteSaveFile(Output& out) const
{
    out.write(FileHeader);
    Bic.Save(out);
    Game.Save(out, TechCount, BldgCount, PrtoCount);
    Cnsl.Save(out);
    // Empty slots are skipped and leave no mark in the output.
    for (const auto& lead : LeadSlots)
        if (lead)
            lead->Save(out, FormatVersion, LeadSlotCount, BldgCount, PrtoCount, RuleWord, GoodCount);
    for (const auto& record : WrldList)
        record->Save(out);
    for (const auto& record : TileList)
        record->Save(out);
    // GoodCount words stand where the reader takes them: right after the CONT section
    // that GAME's count announces as the last, or after all of them (zeros, then).
    const std::size_t goodWordsAfter = GoodWordsPlaced() ? static_cast<std::size_t>(ContCount) : ContList.size();
    // With GoodWordsPlaced() true, a ContCount of 3 and 5 records, three go before the words and
    // two after; ContCount must not exceed the list here.
    for (std::size_t i = 0; i < goodWordsAfter; ++i)
        ContList[i]->Save(out);
    // Exactly GoodCount words go out: with GoodCount 5 and three stored words, two zeros follow;
    // surplus words are dropped, and a negative count writes none.
    std::vector<std::uint32_t> goodWords(static_cast<std::size_t>(std::max(GoodCount, 0)), 0);
    std::copy_n(GoodWords.begin(), std::min(GoodWords.size(), goodWords.size()), goodWords.begin());
    out.writeWords32(goodWords);
    for (std::size_t i = goodWordsAfter; i < ContList.size(); ++i)
        ContList[i]->Save(out);
    for (const auto& record : UnitList)
        record->Save(out);
    for (const auto& city : CityList)
        city->Save(out);
    for (const auto& record : ClnyList)
        record->Save(out);
    // The prefix has a fixed length whatever is stored, so the two years after it keep their
    // place.
    std::vector<std::uint32_t> prefix(kPalvPrefixWordCount, 0);
    std::copy_n(PalvPrefixWords.begin(), std::min(PalvPrefixWords.size(), prefix.size()), prefix.begin());
    out.writeWords32(prefix);
    out.writeI32(StartYear);
    out.writeI32(RetirementYear);
    for (const auto& record : PalvList)
        record->Save(out);
    Hist.Save(out);
    Tutr.Save(out);
    Faxx.Save(out);
    Rpls.Save(out);
}

} // namespace marrow
