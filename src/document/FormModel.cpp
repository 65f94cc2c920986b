/*
 * Sits between a form and a document: it turns the document's state into values, lists and texts
 * to show, and turns typed text and clicks into checked edits of the document. Queries on the
 * lists go through a cache that sync() rebuilds when the document's revision differs from the one
 * last seen, so a caller never has to refresh after an edit. The civilisation list is fixed by the
 * slots present at construction, and each later lookup asks the document where such a slot is now.
 * Edits test availability and range first, then call the document, and report back with a
 * FormAnswer holding acceptance, a value and a message. Undo, redo and their titles rest on the
 * document's own history.
 */
#include "FormModel.h"

#include "CMarrowDoc.h"
#include "savefile/GameLimits.h"

#include <algorithm>
#include <array>
#include <limits>

namespace marrow {

namespace {

// Counted in characters of the decoded UTF-8 text, not in bytes, so an accented name may take more
// than 39 bytes.
constexpr std::size_t kMaxNameCharacters = 39;

const char* const kNoSuchCivilisation = "There is no such civilisation in the list.";

// The desktop form's boxes of the victory conditions, in the form's order.
constexpr std::array<FormControl, kVictoryConditions.size()> kVictoryControls{
    FormControl::Domination, FormControl::Diplomatic, FormControl::Cultural, FormControl::SpaceRace,
    FormControl::Conquest};

// The decoder used when the constructor is given none. It ignores the encoding argument and treats
// each byte as one Latin-1 character, so it accepts any byte sequence, and the result can be up to
// twice as long as the input.
std::string latin1ToUtf8(std::string_view bytes, NameEncoding)
{
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Plain char may be signed; without this cast a byte such as 0xE9 would be negative, pass
        // the test below as ASCII and be copied unconverted.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            // The top two bits go into the lead byte and the low six into the continuation byte:
            // 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

// Tells controls that change the document from those that only display or select. A control added
// later counts as an edit control unless it is listed here, and so is disabled in a read-only
// document.
bool isEditControl(FormControl control)
{
    switch (control) {
    case FormControl::CurrentYear:
    case FormControl::CurrentTurn:
    case FormControl::RetirementYear:
    case FormControl::Civilisations:
        return false;
    default:
        return true;
    }
}

} // namespace

std::string formRangeMessage(std::int64_t minimum, std::int64_t maximum)
{
    return "Please enter an integer between " + std::to_string(minimum) + " and " + std::to_string(maximum) + ".";
}

// Reads an optional sign followed by decimal digits, with spaces and tabs allowed around them.
// Empty text, a lone sign or any other character gives nullopt, while a number too large for 32
// bits is clamped instead of refused, so callers can answer it with their range message. For
// example " -12 " gives -12 and "3000000000" gives 2147483647.
std::optional<std::int32_t> parseFormInteger(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;

    // Kept from before the sign is removed, because the zero test at the end needs to know whether
    // the text began with a digit.
    const char first = text.front();
    bool negative = false;
    if (first == '+' || first == '-') {
        negative = first == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;

    // The limits are held in 64 bits so that kMax + 1, the magnitude of the smallest 32-bit value,
    // can be formed without overflow.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    std::int64_t magnitude = 0;
    // The loop runs to the end even after the value stops growing, so a stray letter behind a very
    // long number is still noticed. The magnitude cannot exceed 2147483648 * 10 + 9, which fits
    // easily in 64 bits.
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Past the 32-bit range the value only saturates; stop growing it.
        if (magnitude <= kMax + 1)
            magnitude = magnitude * 10 + (c - '0');
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // A zero must be written starting with the digit 0: "0" and "000" are accepted, "+0" and "-0"
    // are not.
    if (value == 0 && first != '0')
        return std::nullopt;
    return static_cast<std::int32_t>(std::clamp(value, kMin, kMax));
}

// Cuts at the start of the first character beyond the count, so a multi-byte character is never
// split. With a count of 2, "aéb" (bytes 61 C3 A9 62) stops at index 3 and keeps the three bytes
// of "aé". Shorter text comes back whole.
std::string firstCharacters(std::string_view utf8, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // A continuation byte belongs to the character before it.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80)
            continue;
        if (characters == count)
            return std::string(utf8.substr(0, i));
        ++characters;
    }
    return std::string(utf8);
}

// Takes the list of civilisations once, at opening. The document is held by reference and must
// outlive the model. The decoder has to be in place before the body runs, because shownName()
// calls it.
FormModel::FormModel(CMarrowDoc& doc, NameDecoder decoder)
    : doc_(doc)
    , decoder_(decoder ? std::move(decoder) : NameDecoder(latin1ToUtf8))
{
    std::vector<CVCI> rows;
    (void)doc_.FillCivRows(rows);
    // Row 0 is not listed.
    for (std::size_t k = 1; k < rows.size(); ++k) {
        // openedSlots_ and names_ are parallel: the same index means the same civilisation in
        // both, so entries must be added or removed together.
        openedSlots_.push_back(rows[k].Slot);
        names_.push_back(shownName(rows[k].Name));
    }
    // Any number other than the current revision would do; it makes the first query build the
    // lists.
    syncedRevision_ = doc_.Revision() - 1;
}

FormModel::~FormModel() = default;

// Rebuilds both cached lists from the document when its revision has moved, and otherwise returns
// at once. It is const because the const queries call it, so the members it writes are cache and
// not state of the form.
void FormModel::sync() const
{
    if (syncedRevision_ == doc_.Revision())
        return;
    syncedRevision_ = doc_.Revision();
    const std::vector<CivSlot> all = doc_.Civilisations();
    civs_.clear();
    for (std::size_t k = 0; k < openedSlots_.size(); ++k) {
        // The slot recorded at opening may since have changed through a choice of player, so the
        // document translates it to the present one. This keeps the list in its opening order even
        // when civilisations trade slots.
        const std::int32_t slot = doc_.CurrentSlotOf(openedSlots_[k]);
        const auto found = std::find_if(all.begin(), all.end(), [slot](const CivSlot& c) { return c.Slot == slot; });
        // A civilisation whose slot has no record now is left out, and the ones after it move up.
        // A list position is therefore not necessarily an index into openedSlots_.
        if (found == all.end())
            continue;
        // The name comes from names_ by k, which spares decoding it on each rebuild; the gold,
        // race and player number are read afresh from the document.
        civs_.push_back({slot, found->RaceIndex, names_[k], found->Gold, slot == doc_.PlayerSlot(),
                         found->PlayerNumber, true, true});
    }
    const std::uint32_t bits = doc_.GetVictoryFlags();
    victory_.clear();
    // The controls are matched to the conditions purely by index, so kVictoryControls must keep
    // the order of kVictoryConditions, or a box would switch another condition's bit.
    for (std::size_t i = 0; i < kVictoryConditions.size(); ++i) {
        const VictoryCondition& condition = kVictoryConditions[i];
        victory_.push_back({kVictoryControls[i], condition.key, condition.label, condition.bit,
                            (bits & condition.bit) != 0});
    }
}

std::string FormModel::decodedName(std::string_view stored) const
{
    return decoder_(stored, doc_.RaceNameEncoding());
}

// Decodes before cutting, because the limit counts UTF-8 characters and the stored bytes may be in
// another encoding.
std::string FormModel::shownName(std::string_view stored) const
{
    return firstCharacters(decodedName(stored), kMaxNameCharacters);
}

// The reference points into the cache. Its elements are replaced when a query follows a change of
// revision, so copy whatever must outlast an edit.
const std::vector<FormCiv>& FormModel::civilisations() const
{
    sync();
    return civs_;
}

const std::vector<FormVictory>& FormModel::victoryConditions() const
{
    sync();
    return victory_;
}

std::uint32_t FormModel::victoryBits() const
{
    return doc_.GetVictoryFlags();
}

// Gives null for a position outside the list, which callers turn into a refusal. The pointer has
// the same short life as the cached list it points into.
const FormCiv* FormModel::civ(int position) const
{
    const std::vector<FormCiv>& civs = civilisations();
    if (position < 0 || static_cast<std::size_t>(position) >= civs.size())
        return nullptr;
    return &civs[static_cast<std::size_t>(position)];
}

// The box of the civilisation already played is disabled, since the player can move to another
// civilisation but cannot give one up without a successor.
bool FormModel::playerBoxEnabled(int position) const
{
    const FormCiv* shown = civ(position);
    return shown != nullptr && !shown->isPlayer && availability(FormControl::Player).enabled;
}

// Walks the document's records in their own order, not the form's list. A record found in the list
// is copied from there; the others, including a listed one that was absent at opening, are built
// here with the player mark off.
std::vector<FormCiv> FormModel::everyCivilisation() const
{
    std::vector<FormCiv> all;
    for (const CivSlot& slot : doc_.Civilisations()) {
        const int listed = slot.Listed ? civilisationInSlot(slot.Slot) : -1;
        if (listed >= 0) {
            all.push_back(civilisations()[static_cast<std::size_t>(listed)]);
            continue;
        }
        all.push_back({slot.Slot, slot.RaceIndex, shownName(slot.Name), slot.Gold, false, slot.PlayerNumber, slot.Live,
                       false});
    }
    return all;
}

// Decodes the names again for the civilisations taken at opening, without adding or removing
// entries. One that has no row at present keeps its earlier name.
void FormModel::refreshNames()
{
    std::vector<CVCI> rows;
    (void)doc_.FillCivRows(rows);
    for (std::size_t k = 0; k < openedSlots_.size(); ++k) {
        const std::int32_t slot = doc_.CurrentSlotOf(openedSlots_[k]);
        const auto found = std::find_if(rows.begin(), rows.end(), [slot](const CVCI& row) { return row.Slot == slot; });
        if (found != rows.end())
            names_[k] = shownName(found->Name);
    }
    // The document itself has not changed, so its revision would not trigger a rebuild; setting
    // the seen revision off by one makes the next query pick up the new names.
    syncedRevision_ = doc_.Revision() - 1;
}

// --- What the form shows ------------------------------------------------------------------

std::int32_t FormModel::currentTurn() const
{
    return doc_.GetCurrentTurn();
}

std::int32_t FormModel::currentYear() const
{
    return doc_.GetCurrentYear();
}

std::int32_t FormModel::retirementTurn() const
{
    // A retirement year whose turn lies outside the range shows the nearest end; the
    // document's year stays as it is until the player changes it.
    return std::clamp(doc_.GetRetirementTurn(), retirementTurnMinimum(), retirementTurnMaximum());
}

std::int32_t FormModel::retirementYear() const
{
    return doc_.GetRetirementYear();
}

std::int32_t FormModel::retirementTurnMinimum() const
{
    return doc_.RetirementTurnRange().minimum;
}

std::int32_t FormModel::retirementTurnMaximum() const
{
    return doc_.RetirementTurnRange().maximum;
}

// Steps a value within a range and jumps to the opposite end when it passes one. The overshoot is
// not carried over: in a range of 1 to 100, stepping 98 by 5 gives 1, not 3, and stepping 2 by -5
// gives 100.
std::int32_t wrappedStep(std::int32_t from, std::int32_t delta, std::int32_t minimum, std::int32_t maximum) noexcept
{
    // std::clamp needs its lower bound not to exceed the upper one, so a reversed range is reduced
    // to the single value minimum.
    maximum = std::max(minimum, maximum);
    // The sum is formed in 64 bits, so a large delta cannot overflow before it is compared with
    // the ends.
    const std::int64_t next = std::int64_t{std::clamp(from, minimum, maximum)} + delta;
    if (next > maximum)
        return minimum;
    if (next < minimum)
        return maximum;
    return static_cast<std::int32_t>(next);
}

std::int32_t FormModel::steppedRetirementTurn(std::int32_t from, std::int32_t delta) const
{
    return wrappedStep(from, delta, retirementTurnMinimum(), retirementTurnMaximum());
}

// Empty when there is nothing to warn about. Equality counts as too early: with the current turn
// at 200, a retirement turn of 200 warns and 201 does not. A read-only document gets no warning,
// as the player could not act on it.
std::string FormModel::retirementWarning() const
{
    if (readOnly() || retirementTurn() > currentTurn())
        return {};
    return "The game ends at once: the retirement turn is not after the current turn.";
}

// Translates a present slot number into a position in the list, or -1 if the list does not hold
// it. The two are different numbers and must not be interchanged: civ() takes the position.
int FormModel::civilisationInSlot(std::int32_t slot) const
{
    const std::vector<FormCiv>& civs = civilisations();
    for (std::size_t k = 0; k < civs.size(); ++k) {
        if (civs[k].slot == slot)
            return static_cast<int>(k);
    }
    return -1;
}

// On success the answer's value is the list position, ready for choosePlayer(), and not the slot
// passed in. On refusal it is -1 and the message names the slots that would have worked, for
// example "1, 3, 4".
FormAnswer FormModel::listedCivilisationInSlot(std::int32_t slot) const
{
    const int position = civilisationInSlot(slot);
    if (position >= 0)
        return {true, position, {}};
    std::string listed;
    for (const FormCiv& civ : civilisations())
        listed += (listed.empty() ? "" : ", ") + std::to_string(civ.slot);
    return refused("Slot " + std::to_string(slot) + " is not a civilisation in play that Marrow lists (those are slots "
                       + (listed.empty() ? std::string("none") : listed) + ").",
                   -1);
}

bool FormModel::multi() const
{
    return doc_.IsMulti();
}

std::uint32_t FormModel::seed() const
{
    return doc_.GetRandomSeed();
}

bool FormModel::readOnly() const
{
    return doc_.IsReadOnly();
}

std::string FormModel::readOnlyReason() const
{
    return doc_.ReadOnlyReason();
}

// Decides whether a control can be used and, if not, why. The order sets which reason is shown:
// the read-only reason comes before the limits of the kind of save. The setters consult this too,
// so a disabled control is also refused when called directly.
FormAvailability FormModel::availability(FormControl control) const
{
    // Display controls stay available in a read-only document, so the list can still be browsed.
    if (!isEditControl(control))
        return {};
    if (readOnly())
        return {false, readOnlyReason()};
    if (control == FormControl::Player && !doc_.SupportsPlayerChoice())
        return {false, "Marrow cannot change the human player's civilisation in this kind of save (the game's later versions) yet."};
    if (control == FormControl::Multi && !doc_.SupportsMulti())
        return {false, "This kind of save (the game's later versions) has no Multi flag."};
    // The end turn is kept twice in a later save; without its second copy it stays as it is.
    if (control == FormControl::RetirementTurn || control == FormControl::RetirementSpin) {
        if (std::string locked = doc_.RetirementTurnLockedReason(); !locked.empty())
            return {false, std::move(locked)};
    }
    return {};
}

// Returns a short text and a longer one for each control. The ranges and the calendar remark are
// worked out on each call, because they depend on the document.
FormHelp FormModel::help(FormControl control) const
{
    const std::string turns =
        "from " + std::to_string(retirementTurnMinimum()) + " to " + std::to_string(retirementTurnMaximum());
    // Built from the same constants that checkGoldText() and setGold() enforce, so the help and
    // the refusals agree.
    const std::string goldRange = "from " + std::to_string(kGoldMinimum) + " to " + std::to_string(kGoldMaximum);
    // Where the save holds no calendar Marrow can read, the years are the default one's.
    const std::string calendar = doc_.YearCalendar() == CMarrowDoc::CalendarSource::Default
        ? " This year is counted by the game's default calendar: the save holds none that Marrow can read."
        : "";
    switch (control) {
    case FormControl::CurrentYear:
        return {"The year the game has reached." + calendar,
                "The year of the turn being played. It moves on as you play; Marrow only shows it." + calendar};
    case FormControl::CurrentTurn:
        return {"The turn the game has reached.",
                "The number of the turn being played. It moves on as you play; Marrow only shows it."};
    case FormControl::RetirementTurn:
    case FormControl::RetirementSpin:
        return {"The turn at which the game ends (" + turns + ").",
                "When this turn is reached the game is over: it ends with the scores as they stand, even if nobody "
                "has won. Type a turn " + turns + " and press Enter, or step it with the arrows or the Up and Down "
                "keys (stepping past the last turn starts again at the first). A turn that is not after the current "
                "turn ends the game as soon as it is loaded."};
    case FormControl::RetirementYear:
        return {"The year in which the game ends." + calendar,
                "The calendar year of the retirement turn, worked out from it." + calendar};
    case FormControl::Civilisations:
        return {"The civilisations in play. Choose one to see or change its gold and whether you play it.",
                "Every civilisation still in the game, except the barbarians. The Player and Gold boxes show the "
                "one chosen here."};
    case FormControl::Player:
        return {"Ticked for the civilisation you play. Tick it for another to play that one instead.",
                "Shows whether you, the human player, play the civilisation chosen in the list. Tick it for another "
                "civilisation to take that one over: when you save, it becomes yours and your old one is left to the "
                "computer. Your own civilisation cannot be unticked; choose another one instead."};
    case FormControl::Gold:
        return {"The gold in the chosen civilisation's treasury (" + goldRange + ").",
                "The gold in the treasury of the civilisation chosen in the list. Type an amount " + goldRange + "; "
                "it is taken when you press Enter, leave the box, choose another civilisation or save. An amount "
                "outside that range is refused and the treasury keeps what it had."};
    case FormControl::Domination:
        return {"Win by ruling most of the world's land and people.",
                "When ticked, a civilisation wins once it controls a set share of the world's land and of its "
                "population."};
    case FormControl::Diplomatic:
        return {"Win by being elected in the United Nations vote.",
                "When ticked, once the United Nations has been built the civilisations vote, and one can win the game "
                "by election."};
    case FormControl::Cultural:
        return {"Win by outshining every rival in culture.",
                "When ticked, a civilisation wins once its culture reaches the game's target and far exceeds "
                "every rival's."};
    case FormControl::SpaceRace:
        return {"Win by being first to land a spaceship at Alpha Centauri.",
                "When ticked, the first civilisation to build a spaceship and reach Alpha Centauri wins."};
    case FormControl::Conquest:
        return {"Win by conquering or destroying every rival.",
                "When ticked, the last civilisation left standing wins. Untick every condition and the game ends "
                "only at the retirement turn."};
    case FormControl::ChangeSeed:
        return {"Give the game a new random seed: whatever chance decides from this save on (battles, what huts "
                "give, random events) turns out differently.",
                "The seed is where the game's chance starts from. With the same seed, loading this save again gives "
                "the same battle results and events; a new seed makes them fall differently. Marrow never shows the "
                "seed; each click picks a new one."};
    case FormControl::Multi:
        return {"The game's Multi setting, as it is stored in the save.",
                "Switches the Multi setting that the game keeps in the save (the setting of a game for several "
                "players). Marrow changes only this flag."};
    }
    return {};
}

// --- Changes --------------------------------------------------------------------------------

FormAnswer FormModel::refused(std::string message, std::int32_t value) const
{
    return {false, value, std::move(message)};
}

// Only judges the text and changes nothing. Text that is no integer and an integer out of range
// get different messages, and both refusals carry the turn shown now.
FormAnswer FormModel::checkRetirementTurnText(std::string_view text) const
{
    const std::optional<std::int32_t> turn = parseFormInteger(text);
    if (!turn)
        return refused(kNotAnIntegerMessage, retirementTurn());
    if (*turn < retirementTurnMinimum() || *turn > retirementTurnMaximum())
        return refused(formRangeMessage(retirementTurnMinimum(), retirementTurnMaximum()), retirementTurn());
    return {true, *turn, {}};
}

FormAnswer FormModel::enterRetirementTurn(std::string_view text)
{
    // The shown turn may be a clamped one. If the document holds a turn past the maximum,
    // confirming the box unchanged must not overwrite it with that maximum, which is why an equal
    // turn returns before anything is stored.
    const FormAnswer checked = checkRetirementTurnText(text);
    if (!checked.accepted)
        return checked;
    // The turn the form shows again is no change.
    if (checked.value == retirementTurn())
        return checked;
    return setRetirementTurn(checked.value);
}

FormAnswer FormModel::setRetirementTurn(std::int32_t turn)
{
    return storeRetirementTurn(turn, false);
}

// The common end of typed and stepped entries. The flag is passed on to the document untouched:
// setRetirementTurn() sends false and stepRetirementTurn() sends true.
FormAnswer FormModel::storeRetirementTurn(std::int32_t turn, bool always)
{
    const FormAvailability available = availability(FormControl::RetirementTurn);
    if (!available.enabled)
        return refused(available.reason, retirementTurn());
    if (turn < retirementTurnMinimum() || turn > retirementTurnMaximum())
        return refused(formRangeMessage(retirementTurnMinimum(), retirementTurnMaximum()), retirementTurn());
    (void)doc_.EditRetirementTurn(turn, always);
    return {true, turn, {}};
}

// The step starts from the value given, which may differ from the stored turn. Wrapping keeps the
// result inside the range.
FormAnswer FormModel::stepRetirementTurn(std::int32_t from, std::int32_t delta)
{
    return storeRetirementTurn(steppedRetirementTurn(from, delta), true);
}

// Unlike the retirement turn, text that is no integer gets the range message as well. The
// comparison with the held gold comes first, so leaving the box untouched is accepted even if the
// file's amount lies outside the range.
FormAnswer FormModel::checkGoldText(int civ, std::string_view text) const
{
    const FormCiv* shown = this->civ(civ);
    if (shown == nullptr)
        return refused(kNoSuchCivilisation, 0);
    const std::int32_t held = shown->gold;
    const std::optional<std::int32_t> gold = parseFormInteger(text);
    // An empty box is no gold either: the range says what would be.
    if (!gold)
        return refused(formRangeMessage(kGoldMinimum, kGoldMaximum), held);
    // A gold outside the range that came with the file stays as it is until the player
    // enters another; only an entry must lie in the range.
    if (*gold != held && (*gold < kGoldMinimum || *gold > kGoldMaximum))
        return refused(formRangeMessage(kGoldMinimum, kGoldMaximum), held);
    return {true, *gold, {}};
}

// setGold() repeats the position and range checks because it can also be called without passing
// through the text check.
FormAnswer FormModel::enterGold(int civ, std::string_view text)
{
    const FormAnswer checked = checkGoldText(civ, text);
    if (!checked.accepted)
        return checked;
    return setGold(civ, checked.value);
}

FormAnswer FormModel::setGold(int civ, std::int32_t gold)
{
    const FormCiv* shown = this->civ(civ);
    if (shown == nullptr)
        return refused(kNoSuchCivilisation, 0);
    if (!availability(FormControl::Gold).enabled)
        return refused(availability(FormControl::Gold).reason, shown->gold);
    // This comes before the range check for the same reason as in checkGoldText(): an unchanged
    // amount from the file is accepted whatever its size, and no edit is made.
    if (gold == shown->gold)
        return {true, gold, {}};
    if (gold < kGoldMinimum || gold > kGoldMaximum)
        return refused(formRangeMessage(kGoldMinimum, kGoldMaximum), shown->gold);
    (void)doc_.EditGold(shown->slot, gold);
    return {true, gold, {}};
}

// Takes a list position, while the document wants the slot, so the cached entry supplies it. The
// accepted answer returns the same position, which stays right because the list does not reorder
// when slots change.
FormAnswer FormModel::choosePlayer(int civ)
{
    const FormCiv* shown = this->civ(civ);
    if (shown == nullptr)
        return refused(kNoSuchCivilisation, 0);
    if (!availability(FormControl::Player).enabled)
        return refused(availability(FormControl::Player).reason, 0);
    // The player's own civilisation, or the one already in the human's slot: no change.
    (void)doc_.EditHumanPlayer(shown->slot);
    return {true, civ, {}};
}

FormAnswer FormModel::choosePlayerInSlot(std::int32_t slot)
{
    // Tested before the slot is looked up, so that in a read-only document the caller learns that
    // reason and not that a slot is unknown.
    if (!availability(FormControl::Player).enabled)
        return refused(availability(FormControl::Player).reason, 0);
    const FormAnswer listed = listedCivilisationInSlot(slot);
    if (!listed.accepted)
        return listed;
    return choosePlayer(listed.value);
}

FormAnswer FormModel::setVictory(int condition, bool on)
{
    const std::vector<FormVictory>& conditions = victoryConditions();
    if (condition < 0 || static_cast<std::size_t>(condition) >= conditions.size())
        return refused("There is no such victory condition.", 0);
    // A copy, so the bit and the state used below do not depend on the cached list, which a later
    // query may rebuild.
    const FormVictory entry = conditions[static_cast<std::size_t>(condition)];
    if (!availability(entry.control).enabled)
        return refused(availability(entry.control).reason, entry.on ? 1 : 0);
    (void)doc_.EditVictoryCondition(entry.bit, on);
    return {true, on ? 1 : 0, {}};
}

// Finds a condition by its exact key, with case counting, and hands its index to the other
// overload, which makes the availability check. An unknown key is answered with the list of known
// ones.
FormAnswer FormModel::setVictory(std::string_view key, bool on)
{
    const std::vector<FormVictory>& conditions = victoryConditions();
    const auto found = std::find_if(conditions.begin(), conditions.end(), [key](const FormVictory& v) { return v.key == key; });
    if (found == conditions.end()) {
        std::string known;
        for (const FormVictory& entry : conditions)
            known += (known.empty() ? "" : ", ") + entry.key;
        return refused("There is no victory condition '" + std::string(key) + "' (" + known + ").", 0);
    }
    return setVictory(static_cast<int>(found - conditions.begin()), on);
}

FormAnswer FormModel::setMulti(bool on)
{
    if (!availability(FormControl::Multi).enabled)
        return refused(availability(FormControl::Multi).reason, multi() ? 1 : 0);
    (void)doc_.EditMulti(on);
    return {true, on ? 1 : 0, {}};
}

FormAnswer FormModel::changeSeed(std::uint32_t seed)
{
    if (!availability(FormControl::ChangeSeed).enabled)
        return refused(availability(FormControl::ChangeSeed).reason, 0);
    (void)doc_.EditSeed(seed);
    // The answer's value is signed, so a seed above 2147483647 appears negative: 3000000000
    // becomes -1294967296. Casting back to unsigned gives the seed again.
    return {true, static_cast<std::int32_t>(seed), {}};
}

// --- History --------------------------------------------------------------------------------

bool FormModel::canUndo() const noexcept
{
    return doc_.CanUndo();
}

bool FormModel::canRedo() const noexcept
{
    return doc_.CanRedo();
}

// Names a change for the undo and redo titles, as the words that follow "Undo" or "Redo".
std::string FormModel::describe(const DocumentChange& change) const
{
    switch (change.kind) {
    case ChangeKind::Retirement:
        return "retirement turn";
    case ChangeKind::Gold: {
        // A slot that is not in the list has no shown name, so its number is used, as in
        // "civilisation 4".
        const int position = civilisationInSlot(change.slot);
        return "gold of " + (position >= 0 ? civilisations()[static_cast<std::size_t>(position)].name
                                           : "civilisation " + std::to_string(change.slot));
    }
    case ChangeKind::Player:
        return "player's civilisation";
    case ChangeKind::Victory:
        for (const VictoryCondition& condition : kVictoryConditions) {
            // Matches a single whole bit; a change whose value equals no one condition falls
            // through to the general wording after the loop.
            if (condition.bit == change.victoryBit)
                return std::string(condition.label);
        }
        return "victory conditions";
    case ChangeKind::Multi:
        return "Multi";
    case ChangeKind::Seed:
        return "seed";
    case ChangeKind::Game:
        return "change to the game";
    }
    return {};
}

std::string FormModel::undoTitle() const
{
    const std::optional<DocumentChange> next = doc_.NextUndo();
    return next ? "Undo " + describe(*next) : "Nothing to undo";
}

std::string FormModel::redoTitle() const
{
    const std::optional<DocumentChange> next = doc_.NextRedo();
    return next ? "Redo " + describe(*next) : "Nothing to redo";
}

// The read-only test comes first, so the document's history is not touched in that case. False
// means that nothing was undone.
bool FormModel::undo()
{
    return !readOnly() && doc_.Undo();
}

bool FormModel::redo()
{
    return !readOnly() && doc_.Redo();
}

} // namespace marrow
