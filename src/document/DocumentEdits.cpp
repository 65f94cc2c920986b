// The document's changes as commands: each is executed once, kept in the history with
// what it takes to undo it exactly, and told to every observer.

#include "CMarrowDoc.h"
#include "savefile/GameLimits.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace marrow {

namespace {

DocumentCommand commandOf(ChangeKind kind, std::int64_t before, std::int64_t after, std::int32_t slot = -1)
{
    DocumentCommand command;
    command.change.kind = kind;
    command.change.slot = slot;
    command.before = before;
    command.after = after;
    return command;
}

// Values typed one after another into one civilisation's gold make one entry, as a text
// editor merges typing.
bool mergesInto(const DocumentCommand& top, const DocumentCommand& next) noexcept
{
    return next.change.kind == ChangeKind::Gold && top.change.kind == ChangeKind::Gold
        && top.change.slot == next.change.slot;
}

} // namespace

bool CMarrowDoc::execute(DocumentCommand command, const std::function<bool()>& edit, bool always)
{
    const bool wasModified = IsModified();
    if (LaterFile) {
        command.patches.reserve(later::LaterSave::kMaxPatchedBytes);
        LaterFile->setPatchRecorder(&command.patches);
        const bool done = edit();
        LaterFile->setPatchRecorder(nullptr);
        if (!done || (command.patches.empty() && !always)) {
            LaterFile->applyPatches(command.patches, false);
            return false;
        }
    } else if (!edit()) {
        return false;
    }

    DocumentChange change = command.change;
    if (DocumentCommand* top = history_.mergeableTop(); top != nullptr && mergesInto(*top, command)) {
        mergePatches(top->patches, command.patches);
        top->after = command.after;
        if (command.redo)
            top->redo = std::move(command.redo);
        history_.touchTop();
    } else {
        history_.push(std::move(command));
    }
    ++revision_;
    announce(change);
    afterModifiedMayHaveChanged(wasModified);
    return true;
}

void CMarrowDoc::apply(DocumentCommand& command, ChangeDirection direction)
{
    const bool forward = direction != ChangeDirection::Undone;
    if (LaterFile)
        LaterFile->applyPatches(command.patches, forward);
    else if (forward ? command.redo : command.undo)
        (forward ? command.redo : command.undo)();
}

bool CMarrowDoc::cancelEarlier(const std::function<bool(const DocumentCommand&)>& matches,
                               const std::function<bool(const DocumentCommand&)>& commutes)
{
    const std::optional<std::size_t> found = history_.findSinceClean(matches, commutes);
    if (!found)
        return false;
    const bool wasModified = IsModified();
    history_.dropRedo();
    DocumentCommand& earlier = history_.at(*found);
    apply(earlier, ChangeDirection::Undone);
    const DocumentChange change = earlier.change;
    history_.erase(*found);
    ++revision_;
    announce(change);
    afterModifiedMayHaveChanged(wasModified);
    return true;
}

void CMarrowDoc::announce(DocumentChange change)
{
    // An observer may remove itself (its window closes) while being told.
    const auto observers = changeObservers_;
    for (const auto& [id, observer] : observers) {
        const bool stillThere = std::any_of(changeObservers_.begin(), changeObservers_.end(),
                                            [id = id](const auto& entry) { return entry.first == id; });
        if (stillThere)
            observer(change);
    }
}

void CMarrowDoc::afterModifiedMayHaveChanged(bool wasModified)
{
    if (IsModified() != wasModified && modifiedCallback_)
        modifiedCallback_(IsModified());
}

void CMarrowDoc::resetHistory()
{
    const bool wasModified = IsModified();
    history_.clear();
    ++revision_;
    playerSlot_ = HumanSlot();
    for (std::int32_t slot = 0; slot < kLeadSlotCount; ++slot)
        slotOfOpened_[static_cast<std::size_t>(slot)] = slot;
    afterModifiedMayHaveChanged(wasModified);
}

int CMarrowDoc::AddChangeObserver(ChangeObserver observer)
{
    const int id = nextObserverId_++;
    changeObservers_.emplace_back(id, std::move(observer));
    return id;
}

void CMarrowDoc::RemoveChangeObserver(int id)
{
    std::erase_if(changeObservers_, [id](const auto& entry) { return entry.first == id; });
}

std::optional<DocumentChange> CMarrowDoc::NextUndo() const
{
    const DocumentCommand* next = history_.nextUndo();
    return next ? std::optional<DocumentChange>(next->change) : std::nullopt;
}

std::optional<DocumentChange> CMarrowDoc::NextRedo() const
{
    const DocumentCommand* next = history_.nextRedo();
    return next ? std::optional<DocumentChange>(next->change) : std::nullopt;
}

bool CMarrowDoc::Undo()
{
    return step(ChangeDirection::Undone);
}

bool CMarrowDoc::Redo()
{
    return step(ChangeDirection::Redone);
}

bool CMarrowDoc::step(ChangeDirection direction)
{
    const bool back = direction == ChangeDirection::Undone;
    if (back ? !history_.canUndo() : !history_.canRedo())
        return false;
    const bool wasModified = IsModified();
    DocumentCommand& command = back ? history_.stepBack() : history_.stepForward();
    apply(command, direction);
    DocumentChange change = command.change;
    change.direction = direction;
    ++revision_;
    announce(change);
    afterModifiedMayHaveChanged(wasModified);
    return true;
}

void CMarrowDoc::MarkSaved(History::State state)
{
    const bool wasModified = IsModified();
    history_.markClean(state);
    afterModifiedMayHaveChanged(wasModified);
}

void CMarrowDoc::SetModifiedFlag(bool modified)
{
    const bool wasModified = IsModified();
    if (modified)
        history_.forgetClean();
    else
        history_.markClean(history_.state());
    afterModifiedMayHaveChanged(wasModified);
}

std::int32_t CMarrowDoc::CurrentSlotOf(std::int32_t openedSlot) const noexcept
{
    if (openedSlot < 0 || openedSlot >= kLeadSlotCount)
        return openedSlot;
    return slotOfOpened_[static_cast<std::size_t>(openedSlot)];
}

// --- The commands -----------------------------------------------------------------------------

bool CMarrowDoc::EditGold(std::int32_t slot, std::int32_t gold)
{
    if (IsReadOnly() || !HasCivilisation(slot))
        return false;
    const std::int32_t before = LaterFile ? LaterFile->treasury(slot) : LeadInSlot(slot)->GetTreasury();
    if (before == gold)
        return false;
    DocumentCommand command = commandOf(ChangeKind::Gold, before, gold, slot);
    if (!LaterFile) {
        // The treasury rule puts the old sum back exactly: only the second word moves.
        command.redo = [this, slot, gold] { LeadInSlot(slot)->SetTreasury(gold); };
        command.undo = [this, slot, before] { LeadInSlot(slot)->SetTreasury(before); };
    }
    return execute(std::move(command), [this, slot, gold] { return SetGold(slot, gold); });
}

bool CMarrowDoc::EditVictoryCondition(std::uint32_t bit, bool on)
{
    if (IsReadOnly() || !std::has_single_bit(bit) || (bit & kVictoryConditionBits) == 0)
        return false;
    const bool held = (GetVictoryFlags() & bit) != 0;
    if (held == on)
        return false;
    // Every other change leaves this condition's bit alone, so the last change of it can
    // be taken out of the middle of the history.
    const auto sameCondition = [bit](const DocumentCommand& entry) {
        return entry.change.kind == ChangeKind::Victory && entry.change.victoryBit == bit;
    };
    if (cancelEarlier(sameCondition, [](const DocumentCommand&) { return true; }))
        return true;
    const auto set = [this, bit](bool value) {
        SetVictoryFlags((GetVictoryFlags() & ~bit) | (value ? bit : 0u));
    };
    DocumentCommand command = commandOf(ChangeKind::Victory, held, on);
    command.change.victoryBit = bit;
    if (!LaterFile) {
        command.redo = [set, on] { set(on); };
        command.undo = [set, held] { set(held); };
    }
    return execute(std::move(command), [set, on] {
        set(on);
        return true;
    });
}

bool CMarrowDoc::EditMulti(bool on)
{
    if (IsReadOnly() || !SupportsMulti())
        return false;
    const bool held = IsMulti();
    if (held == on)
        return false;
    DocumentCommand command = commandOf(ChangeKind::Multi, held, on);
    command.redo = [this, on] { Game.SetMulti(on); };
    command.undo = [this, held] { Game.SetMulti(held); };
    return execute(std::move(command), [this, on] {
        SetMulti(on);
        return true;
    });
}

bool CMarrowDoc::EditSeed(std::uint32_t seed)
{
    if (IsReadOnly())
        return false;
    const std::uint32_t held = GetRandomSeed();
    if (held == seed)
        return false;
    DocumentCommand command = commandOf(ChangeKind::Seed, held, seed);
    if (!LaterFile) {
        command.redo = [this, seed] { Game.SetRandomSeed(seed); };
        command.undo = [this, held] { Game.SetRandomSeed(held); };
    }
    return execute(std::move(command), [this, seed] {
        SetRandomSeed(seed);
        return true;
    });
}

bool CMarrowDoc::EditRetirementTurn(std::int32_t turn, bool always)
{
    const TurnRange range = RetirementTurnRange();
    if (IsReadOnly() || turn < range.minimum || turn > range.maximum || !RetirementTurnLockedReason().empty())
        return false;
    if (LaterFile) {
        DocumentCommand command = commandOf(ChangeKind::Retirement, LaterFile->endTurn(), turn);
        return execute(std::move(command), [this, turn] { return SetRetirementTurn(turn); }, always);
    }
    // The early generation keeps a year: the turn's, which need not be the year held.
    const std::int32_t before = RetirementYear;
    const std::int32_t after = TurnToYear(turn);
    if (before == after && !always)
        return false;
    DocumentCommand command = commandOf(ChangeKind::Retirement, before, after);
    command.redo = [this, after] { RetirementYear = after; };
    command.undo = [this, before] { RetirementYear = before; };
    return execute(std::move(command), [this, after] {
        RetirementYear = after;
        return true;
    });
}

bool CMarrowDoc::EditHumanPlayer(std::int32_t slot)
{
    if (IsReadOnly() || !SupportsPlayerChoice() || !ChoosingChangesSlots(slot))
        return false;
    // Choosing back the civilisation an unsaved choice replaced: that choice is taken out.
    // Gold and other choices name slots, which the exchange moves: none may follow it.
    const auto sameExchange = [slot](const DocumentCommand& entry) {
        if (entry.change.kind != ChangeKind::Player)
            return false;
        // Where the player's record stood before that choice moved it (when it was in
        // the human's slot) or left it.
        const auto previous = static_cast<std::int32_t>(entry.before);
        return slot == (previous == kHumanPlayerSlot ? entry.change.slot : previous);
    };
    const auto leavesSlotsAlone = [](const DocumentCommand& entry) {
        return entry.change.kind != ChangeKind::Player && entry.change.kind != ChangeKind::Gold;
    };
    if (cancelEarlier(sameExchange, leavesSlotsAlone))
        return true;
    const std::int32_t previous = playerSlot_;
    // A city's exchange moves the building entries of its old owner only; exchanging back
    // would also move those that named the other civilisation, so they are put back as
    // they were. Every other field the exchange touches swaps back by itself.
    struct EntryPlayer {
        std::size_t city;
        std::int32_t entry;
        std::int32_t player;
    };
    std::vector<EntryPlayer> entries;
    const std::int32_t pa = LeadInSlot(kHumanPlayerSlot)->GetPlayerNumber();
    const std::int32_t pb = LeadInSlot(slot)->GetPlayerNumber();
    for (std::size_t city = 0; city < CityList.size(); ++city) {
        const CBINF& binf = CityList[city].Binf;
        for (std::int32_t entry = 0; entry < binf.GetEntryCount(); ++entry) {
            const std::int32_t player = binf.GetEntryPlayer(entry);
            if (player == pa || player == pb)
                entries.push_back({city, entry, player});
        }
    }
    DocumentCommand command = commandOf(ChangeKind::Player, previous, kHumanPlayerSlot, slot);
    command.redo = [this, slot] {
        (void)ExchangePlayerSlots(kHumanPlayerSlot, slot);
        playerSlot_ = kHumanPlayerSlot;
    };
    command.undo = [this, slot, previous, entries = std::move(entries)] {
        (void)ExchangePlayerSlots(kHumanPlayerSlot, slot);
        for (const EntryPlayer& held : entries) {
            CBINF& binf = CityList[held.city].Binf;
            if (binf.GetEntryPlayer(held.entry) != held.player)
                binf.SetEntryPlayer(held.entry, held.player);
        }
        playerSlot_ = previous;
    };
    return execute(std::move(command), [this, slot] {
        if (!ChooseHumanPlayer(slot))
            return false;
        playerSlot_ = kHumanPlayerSlot;
        return true;
    });
}

} // namespace marrow
