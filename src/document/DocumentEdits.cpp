// The document's changes as commands: each is executed once, kept in the history with
// what it takes to undo it exactly, and told to every observer.

#include "CMarrowDoc.h"
#include "later/copies/GameCopies.h"
#include "savefile/GameLimits.h"

#include <algorithm>
#include <iterator>
#include <bit>
#include <utility>

namespace marrow {

namespace {

// Turns a requested edit into a command that can be undone. An Edit method checks that the edit is
// allowed, lets content_ make it, and passes the returned undo and redo functions to
// executeChange, which merges or pushes the command. Undo and Redo share step, while cancelEarlier
// takes an unsaved command out of the middle of the history. All three paths raise revision_
// first, then tell the observers, and last report a flip of the modified state, so an observer
// already sees the new values and count.
DocumentCommand commandOf(ChangeKind kind, std::int64_t before, std::int64_t after, std::int32_t slot = -1)
{
    DocumentCommand command;
    command.change.kind = kind;
    command.change.slot = slot;
    // 64 bits hold a negative gold amount as well as a seed above 2147483647 without changing
    // either.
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

// The content already holds the change when this runs; only the bookkeeping is left. An empty
// result means nothing changed, so no entry is made and nobody is told.
bool CMarrowDoc::executeChange(DocumentCommand command, std::optional<ContentChange> made)
{
    if (!made)
        return false;
    const bool wasModified = IsModified();
    command.undo = std::move(made->undo);
    command.redo = std::move(made->redo);
    // Copied now because the command may be moved into the history before the observers are told.
    const DocumentChange change = command.change;
    if (DocumentCommand* top = history_.mergeableTop(); top != nullptr && mergesInto(*top, command)) {
        // Made again in order, taken back in reverse: exact for both records.
        top->redo = [first = std::move(top->redo), second = std::move(command.redo)] {
            first();
            second();
        };
        top->undo = [first = std::move(top->undo), second = std::move(command.undo)] {
            second();
            first();
        };
        // The entry's before stays that of the first edit: 100 to 150, then 150 to 175, becomes
        // one entry from 100 to 175.
        top->after = command.after;
        history_.touchTop();
    } else {
        history_.push(std::move(command));
    }
    ++revision_;
    announce(change);
    afterModifiedMayHaveChanged(wasModified);
    return true;
}

// The entry is undone while later ones stay applied, which gives the right result only if those do
// not depend on it. That is what commutes must answer for the kind of command being taken out.
bool CMarrowDoc::cancelEarlier(const std::function<bool(const DocumentCommand&)>& matches,
                               const std::function<bool(const DocumentCommand&)>& commutes)
{
    const std::optional<std::size_t> found = history_.findSinceClean(matches, commutes);
    if (!found)
        return false;
    const bool wasModified = IsModified();
    // Commands waiting to be redone were made on top of the change now being removed, so they can
    // no longer be replayed exactly.
    history_.dropRedo();
    DocumentCommand& earlier = history_.at(*found);
    earlier.undo();
    // Copied before erase, which ends the entry the reference names. Its direction is still
    // Executed, so observers hear of this as an ordinary change, not as an undo.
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
    // The loop runs over a copy, so the list may change meanwhile. An observer removed by an
    // earlier one is skipped, and one added during the round first hears of the next change.
    for (const auto& [id, observer] : observers) {
        const bool stillThere = std::any_of(changeObservers_.begin(), changeObservers_.end(),
                                            [id = id](const auto& entry) { return entry.first == id; });
        if (stillThere)
            observer(change);
    }
}

void CMarrowDoc::afterModifiedMayHaveChanged(bool wasModified)
{
    // Called only when the state flips, so a second edit to an already modified document does not
    // repeat the signal.
    if (IsModified() != wasModified && modifiedCallback_)
        modifiedCallback_(IsModified());
}

void CMarrowDoc::resetHistory()
{
    const bool wasModified = IsModified();
    history_.clear();
    ++revision_;
    // Read from the content, which must therefore be the new one by now. Observers are not told of
    // the reset; the raised revision is what shows it.
    playerSlot_ = HumanSlot();
    for (std::int32_t slot = 0; slot < kLeadSlotCount; ++slot)
        slotOfOpened_[static_cast<std::size_t>(slot)] = slot;
    afterModifiedMayHaveChanged(wasModified);
}

int CMarrowDoc::AddChangeObserver(ChangeObserver observer)
{
    // Ids count upwards and are not handed out again after a removal, so an old id cannot remove a
    // newer observer.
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
    // The history moves its position and hands back the command passed over, whose own function
    // then changes the content.
    DocumentCommand& command = back ? history_.stepBack() : history_.stepForward();
    (back ? command.undo : command.redo)();
    // A copy takes the direction, leaving the stored entry as it was for the next step either way.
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
    // The state is the one whose bytes were written, not necessarily the current one: an edit made
    // in between leaves the document modified.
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
    // A number outside the slots, such as -1 for no player, comes back unchanged. After slot 4 is
    // chosen as the player's, opened slot 4 gives 1 and opened slot 1 gives 4.
    if (openedSlot < 0 || openedSlot >= kLeadSlotCount)
        return openedSlot;
    return slotOfOpened_[static_cast<std::size_t>(openedSlot)];
}

// --- The commands -----------------------------------------------------------------------------

bool CMarrowDoc::EditGold(std::int32_t slot, std::int32_t gold)
{
    if (IsReadOnly() || !HasCivilisation(slot))
        return false;
    // Read in a statement of its own because the arguments of the call below may be evaluated in
    // either order, and setTreasury overwrites this value.
    const std::int32_t before = content_->treasury(slot);
    return executeChange(commandOf(ChangeKind::Gold, before, gold, slot), content_->setTreasury(slot, gold));
}

bool CMarrowDoc::EditVictoryCondition(std::uint32_t bit, bool on)
{
    // Exactly one bit may be set: 0 and 3 are both refused, as is a single bit that is no victory
    // condition.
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
    // A condition is either on or off, so undoing its latest change gives the value asked for.
    // Switched on and then off again before a save, it leaves no entry behind.
    if (cancelEarlier(sameCondition, [](const DocumentCommand&) { return true; }))
        return true;
    DocumentCommand command = commandOf(ChangeKind::Victory, held, on);
    command.change.victoryBit = bit;
    return executeChange(std::move(command), content_->setVictoryCondition(bit, on));
}

bool CMarrowDoc::EditMulti(bool on)
{
    if (IsReadOnly() || !SupportsMulti())
        return false;
    return executeChange(commandOf(ChangeKind::Multi, IsMulti(), on), content_->setMulti(on));
}

bool CMarrowDoc::EditSeed(std::uint32_t seed)
{
    if (IsReadOnly())
        return false;
    return executeChange(commandOf(ChangeKind::Seed, GetRandomSeed(), seed), content_->setSeed(seed));
}

namespace {

std::vector<std::string> disagreementsOf(const later::LaterSave& save)
{
    std::vector<std::string> found;
    for (const later::Disagreement& disagreement : later::checkGame(save))
        found.push_back(later::describe(disagreement));
    // set_difference in DisagreementsCausedByEdits needs both of its lists sorted.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

bool CMarrowDoc::EditGame(const std::vector<ImageStore>& stores)
{
    if (IsReadOnly() || stores.empty())
        return false;
    // Must come before the stores are made, or the first edit's own disagreements would count as
    // the save's. Later edits keep this first list.
    if (!gameBaseline_ && Later() != nullptr)
        gameBaseline_ = disagreementsOf(*Later());
    // No single value describes this edit, so before and after stay 0; undoing relies on the
    // functions the content returns.
    return executeChange(commandOf(ChangeKind::Game, 0, 0), content_->storeGameValues(stores));
}

std::vector<std::string> CMarrowDoc::DisagreementsCausedByEdits() const
{
    if (!gameBaseline_ || Later() == nullptr)
        return {};
    std::vector<std::string> caused;
    const std::vector<std::string> now = disagreementsOf(*Later());
    // Keeps what is found now but was not there at the start. A text held once then and twice now
    // is reported once; one that has since gone is not reported.
    std::set_difference(now.begin(), now.end(), gameBaseline_->begin(), gameBaseline_->end(), std::back_inserter(caused));
    return caused;
}

bool CMarrowDoc::EditRetirementTurn(std::int32_t turn, bool always)
{
    if (IsReadOnly() || !RetirementTurnLockedReason().empty())
        return false;
    return executeChange(commandOf(ChangeKind::Retirement, GetRetirementTurn(), turn),
                         content_->setRetirementTurn(turn, always));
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
        // With the player in slot 1, choosing 4 moves the old record to slot 4, so choosing 4
        // again matches. With the player in slot 2, choosing 5 exchanges 1 and 5 and leaves slot 2
        // alone, so choosing 2 matches.
        return slot == (previous == kHumanPlayerSlot ? entry.change.slot : previous);
    };
    const auto leavesSlotsAlone = [](const DocumentCommand& entry) {
        return entry.change.kind != ChangeKind::Player && entry.change.kind != ChangeKind::Gold;
    };
    // The undo function of the entry taken out also restores playerSlot_ and slotOfOpened_, so
    // nothing more needs setting here.
    if (cancelEarlier(sameExchange, leavesSlotsAlone))
        return true;
    std::optional<ContentChange> exchanged = content_->exchangePlayerSlots(kHumanPlayerSlot, slot);
    if (!exchanged)
        return false;
    // The record moved into the human's slot is the player's from now on.
    const std::int32_t previous = playerSlot_;
    // Exchanges 1 and slot wherever they occur in slotOfOpened_. Running it twice restores the
    // table, so the same function serves the edit, its undo and its redo.
    const auto slots = [this, slot] {
        for (std::int32_t& opened : slotOfOpened_)
            opened = opened == slot ? kHumanPlayerSlot : opened == kHumanPlayerSlot ? slot : opened;
    };
    // Set before executeChange, whose observers may ask for PlayerSlot() or CurrentSlotOf().
    playerSlot_ = kHumanPlayerSlot;
    slots();
    // The content's own undo is wrapped so that the records and the document's two notes of where
    // they stand move back together.
    exchanged->undo = [this, undo = std::move(exchanged->undo), slots, previous] {
        undo();
        slots();
        playerSlot_ = previous;
    };
    exchanged->redo = [this, redo = std::move(exchanged->redo), slots] {
        redo();
        slots();
        playerSlot_ = kHumanPlayerSlot;
    };
    return executeChange(commandOf(ChangeKind::Player, previous, kHumanPlayerSlot, slot), std::move(exchanged));
}

} // namespace marrow
