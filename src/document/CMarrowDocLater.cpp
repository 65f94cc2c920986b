// The document's values for both generations: the early one reads them from its records,
// the later one from its kept image.

#include "CMarrowDoc.h"
#include "CivRows.h"
#include "savefile/GameLimits.h"

namespace marrow {

// Answers the form's questions, and stores some of its values, by testing whether LaterFile is
// set: if so the later save is asked, otherwise the early records. Dates differ most: a later save
// gives turns, from which its years are worked out, while an early one holds a retirement year
// that is converted to a turn. The setters write straight to the save, adding no history entry and
// telling no observer. SetGold and SetRetirementTurn check their input first and return false when
// they refuse it.
std::string CMarrowDoc::ReadOnlyReason() const
{
    if (!IsReadOnly())
        return {};
    // Both dereferences rely on the guard above: a save that is read-only is a later one and has a
    // reason.
    return later::describeReadOnlyReason(*LaterFile->readOnlyReason());
}

CMarrowDoc::CalendarSource CMarrowDoc::YearCalendar() const noexcept
{
    // The early generation keeps the calendar's start and the retirement year in the file.
    return !LaterFile || LaterFile->hasOwnCalendar() ? CalendarSource::Save : CalendarSource::Default;
}

std::string CMarrowDoc::RetirementTurnLockedReason() const
{
    // Empty for a read-only save too, since ReadOnlyReason already explains why nothing in it can
    // change.
    if (!LaterFile || LaterFile->readOnly() || LaterFile->endTurnEditable())
        return {};
    return "The end turn is kept twice in this save, and Marrow cannot find its second copy in the save's rules, "
           "so it will not change either.";
}

std::int32_t CMarrowDoc::GetCurrentYear() const
{
    return LaterFile ? LaterFile->yearOfTurn(LaterFile->currentTurn()) : Game.GetCurrentYear();
}

std::uint32_t CMarrowDoc::GetVictoryFlags() const
{
    // The later save's word is masked, so bits that are not victory conditions never reach the
    // caller.
    return LaterFile ? LaterFile->flags() & later::LaterSave::kVictoryConditionBits : Game.GetVictoryFlags();
}

void CMarrowDoc::SetVictoryFlags(std::uint32_t flags)
{
    if (LaterFile)
        LaterFile->setVictoryConditions(flags);
    else
        Game.SetVictoryFlags(flags);
}

void CMarrowDoc::SetMulti(bool on)
{
    // The later generation has no such flag.
    if (!LaterFile)
        Game.SetMulti(on);
}

std::uint32_t CMarrowDoc::GetRandomSeed() const
{
    return LaterFile ? LaterFile->seed() : Game.GetRandomSeed();
}

void CMarrowDoc::SetRandomSeed(std::uint32_t seed)
{
    if (LaterFile)
        LaterFile->setSeed(seed);
    else
        Game.SetRandomSeed(seed);
}

CMarrowDoc::TurnRange CMarrowDoc::RetirementTurnRange() const noexcept
{
    if (LaterFile)
        return {later::LaterSave::kMinimumEndTurn, later::LaterSave::kMaximumEndTurn};
    return {kEarlyRetirementTurnMinimum, kEarlyRetirementTurnMaximum};
}

std::int32_t CMarrowDoc::GetRetirementYear() const
{
    return LaterFile ? LaterFile->yearOfTurn(LaterFile->endTurn()) : RetirementYear;
}

std::int32_t CMarrowDoc::GetRetirementTurn() const
{
    return LaterFile ? LaterFile->endTurn() : YearToTurn(RetirementYear);
}

// Both ends of the range are accepted. A later save may still refuse a turn within it; an early
// one stores the turn's year and reports true even if that year was already held.
bool CMarrowDoc::SetRetirementTurn(std::int32_t turn)
{
    const TurnRange range = RetirementTurnRange();
    if (turn < range.minimum || turn > range.maximum)
        return false;
    if (LaterFile)
        return LaterFile->setEndTurn(turn);
    RetirementYear = TurnToYear(turn);
    return true;
}

bool CMarrowDoc::HasCivilisation(std::int32_t slot) const noexcept
{
    return LaterFile ? LaterFile->raceIndex(slot) >= 0 : LeadInSlot(slot) != nullptr;
}

bool CMarrowDoc::SetGold(std::int32_t slot, std::int32_t gold)
{
    if (!HasCivilisation(slot))
        return false;
    if (LaterFile)
        return LaterFile->setTreasury(slot, gold);
    // HasCivilisation has shown that this record exists, so the pointer is not null here.
    LeadInSlot(slot)->SetTreasury(gold);
    return true;
}

std::vector<CivSlot> CMarrowDoc::laterCivilisations() const
{
    std::vector<CivSlot> civs;
    const std::vector<std::string>* names = LaterFile->raceNames();
    bool firstInPlay = true;
    for (std::int32_t slot = 0; slot < kLeadSlotCount; ++slot) {
        const std::int32_t race = LaterFile->raceIndex(slot);
        if (race < 0)
            continue;
        CivSlot civ;
        civ.Slot = slot;
        civ.PlayerNumber = LaterFile->playerNumber(slot);
        civ.RaceIndex = race;
        // The race number comes from the save and may lie beyond the names, or there may be no
        // names; the slot then gets a made-up name.
        if (names != nullptr && static_cast<std::size_t>(race) < names->size())
            civ.Name = (*names)[static_cast<std::size_t>(race)];
        else
            civ.Name = unnamedCivilisation(slot);
        civ.Gold = LaterFile->treasury(slot);
        civ.Live = LaterFile->inPlay(slot);
        // The first slot in play (the barbarians') is not listed, as in the early generation.
        civ.Listed = civ.Live && !firstInPlay;
        // Updated after Listed is set, so the first live slot still sees true. With slots 0, 1 and
        // 2 holding races and only 0 and 2 live, slot 2 alone is listed.
        firstInPlay = firstInPlay && !civ.Live;
        civs.push_back(std::move(civ));
    }
    return civs;
}

const std::vector<std::string>* CMarrowDoc::RaceNames() const noexcept
{
    if (LaterFile)
        return LaterFile->raceNames();
    // The pointer leads into the document's own rules, so the caller must not keep it past them.
    return Bic.Rules.RaceNames.empty() ? nullptr : &Bic.Rules.RaceNames;
}

NameEncoding CMarrowDoc::RaceNameEncoding() const noexcept
{
    return chosenEncoding_.value_or(GuessedRaceNameEncoding());
}

NameEncoding CMarrowDoc::GuessedRaceNameEncoding() const noexcept
{
    if (LaterFile)
        return LaterFile->raceNameEncoding();
    return detectNameEncoding(Bic.Rules.RaceNames);
}

} // namespace marrow
