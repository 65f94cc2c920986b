/*
 * Shows a walked later-generation save as editable document content and turns edits into changes
 * that can be taken back. Reads go straight to the owned LaterSave, while edits patch its image in
 * place. The single-field setters run under a patch recorder, but storeGameValues gets its patches
 * from the store itself. Either way the result is a pair of closures over one shared patch list,
 * the first restoring the old bytes and the second putting the new ones back. They hold a plain
 * pointer to the save, so they must not outlive this object.
 */
#include "LaterContent.h"

#include "savefile/Output.h"

namespace marrow::later {

template <typename Edit>
std::optional<ContentChange> LaterContent::recorded(Edit edit, bool always)
{
    auto patches = std::make_shared<BytePatches>();
    patches->reserve(LaterSave::kMaxPatchedBytes);
    save_->setPatchRecorder(patches.get());
    const bool done = edit();
    // Detached before anything else, since the list may be freed on the return below while the
    // save would still point to it.
    save_->setPatchRecorder(nullptr);
    // A failed edit may have patched some bytes before giving up, so the old bytes go back. With
    // always set, a successful edit that changed no byte still yields a change.
    if (!done || (patches->empty() && !always)) {
        save_->applyPatches(*patches, false);
        return std::nullopt;
    }
    LaterSave* save = save_.get();
    return ContentChange{[save, patches] { save->applyPatches(*patches, false); },
                         [save, patches] { save->applyPatches(*patches, true); }};
}

std::optional<ContentChange> LaterContent::storeGameValues(const std::vector<ImageStore>& stores)
{
    if (save_->readOnly())
        return std::nullopt;
    auto patches = std::make_shared<BytePatches>(save_->store(stores));
    if (patches->empty())
        return std::nullopt;
    LaterSave* save = save_.get();
    return ContentChange{[save, patches] { save->applyPatches(*patches, false); },
                         [save, patches] { save->applyPatches(*patches, true); }};
}

std::string LaterContent::readOnlyReason() const
{
    return save_->readOnly() ? describeReadOnlyReason(*save_->readOnlyReason()) : std::string();
}

void LaterContent::write(Output& out) const
{
    // The image with its patches; a read-only save is never written (saveDocument).
    out.write(save_->image());
}

std::int32_t LaterContent::turnOfYear(std::int32_t year) const
{
    // The first turn that reaches the year, within the turns a game can have.
    std::int32_t turn = 0;
    // A year no later than that of turn 0 gives 0, and one that no turn reaches gives
    // kMaximumEndTurn.
    while (turn < LaterSave::kMaximumEndTurn && save_->yearOfTurn(turn) < year)
        ++turn;
    return turn;
}

CalendarSource LaterContent::calendarSource() const noexcept
{
    return save_->hasOwnCalendar() ? CalendarSource::Save : CalendarSource::Default;
}

TurnRange LaterContent::retirementTurnRange() const noexcept
{
    return {LaterSave::kMinimumEndTurn, LaterSave::kMaximumEndTurn};
}

std::string LaterContent::retirementTurnLockedReason() const
{
    // A read-only save explains itself through readOnlyReason, so no second reason is given here.
    if (save_->readOnly() || save_->endTurnEditable())
        return {};
    return "The end turn is kept twice in this save, and Marrow cannot find its second copy in the save's rules, "
           "so it will not change either.";
}

std::optional<ContentChange> LaterContent::setRetirementTurn(std::int32_t turn, bool always)
{
    // Both copies of the end turn, as one change.
    return recorded([this, turn] { return save_->setEndTurn(turn); }, always);
}

std::uint32_t LaterContent::victoryFlags() const
{
    return save_->flags() & LaterSave::kVictoryConditionBits;
}

std::optional<ContentChange> LaterContent::setVictoryCondition(std::uint32_t bit, bool on)
{
    // Only this condition's bit is recorded as changed: the others may change in between.
    return recorded([this, bit, on] {
        // In binary, with flags 0101, switching on bit 0010 gives 0111, and switching off bit 0100
        // gives 0001.
        save_->setVictoryConditions((victoryFlags() & ~bit) | (on ? bit : 0u));
        return true;
    });
}

std::optional<ContentChange> LaterContent::setSeed(std::uint32_t seed)
{
    return recorded([this, seed] {
        save_->setSeed(seed);
        return true;
    });
}

std::optional<ContentChange> LaterContent::setTreasury(std::int32_t slot, std::int32_t gold)
{
    if (!hasCivilisation(slot))
        return std::nullopt;
    return recorded([this, slot, gold] { return save_->setTreasury(slot, gold); });
}

std::vector<CivSlot> LaterContent::civilisations() const
{
    std::vector<CivSlot> civs;
    const std::vector<std::string>* names = save_->raceNames();
    bool firstInPlay = true;
    for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(kSlotCount); ++slot) {
        const std::int32_t race = save_->raceIndex(slot);
        if (race < 0)
            continue;
        CivSlot civ;
        civ.Slot = slot;
        civ.PlayerNumber = save_->playerNumber(slot);
        civ.RaceIndex = race;
        if (names != nullptr && static_cast<std::size_t>(race) < names->size())
            civ.Name = (*names)[static_cast<std::size_t>(race)];
        else
            civ.Name = unnamedCivilisation(slot);
        civ.Gold = save_->treasury(slot);
        civ.Live = save_->inPlay(slot);
        // The first slot in play (the barbarians') is not listed, as in the early generation.
        civ.Listed = civ.Live && !firstInPlay;
        // Updated only after Listed is worked out: with slots 0, 1 and 3 in play, slot 0 stays
        // unlisted and 1 and 3 are listed.
        firstInPlay = firstInPlay && !civ.Live;
        civs.push_back(std::move(civ));
    }
    return civs;
}

} // namespace marrow::later
