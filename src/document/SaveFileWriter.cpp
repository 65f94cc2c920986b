#include "CMarrowDoc.h"
#include "savefile/Output.h"
#include "records/FixedCountOutput.h"

namespace marrow {

void CMarrowDoc::WriteSaveFile(Output& out) const
{
    if (LaterFile) {
        // The image with its patches; a read-only save never gets here (saveDocument).
        out.write(LaterFile->image());
        return;
    }
    out.write(FileHeader);
    Bic.Save(out);
    Game.Save(out, TechCount, BldgCount, PrtoCount);
    Cnsl.Save(out);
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
    for (std::size_t i = 0; i < goodWordsAfter; ++i)
        ContList[i]->Save(out);
    detail::writeWords32Exactly(out, GoodWords, GoodCount);
    for (std::size_t i = goodWordsAfter; i < ContList.size(); ++i)
        ContList[i]->Save(out);
    for (const auto& record : UnitList)
        record->Save(out);
    for (const auto& city : CityList)
        city->Save(out);
    for (const auto& record : ClnyList)
        record->Save(out);
    detail::writeWords32Exactly(out, PalvPrefixWords, kPalvPrefixWordCount);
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
