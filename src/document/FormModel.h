#pragma once
// What the editor form shows for one open document, and the rules of every change made
// through it. Every face (the desktop form, marrow-cli, the page) goes through this one
// model, so that they cannot drift: a face binds its controls to it, hands each change to
// one setter and shows the refusal the setter words. An accepted change is at once a
// command of the document; every view refreshes from the document's change event, and
// the model reads the document afresh after each. There is one model per document,
// shared by all windows on it.

#include "CivRows.h"
#include "DocumentChange.h"
#include "rules/NameEncoding.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrow {

class CMarrowDoc;

// Turns a name as stored (bytes of a code page) into UTF-8 text. Each face hands in its
// platform's decoder; without one, bytes are read as Latin-1.
using NameDecoder = std::function<std::string(std::string_view bytes, NameEncoding encoding)>;

// The form's controls, by their ids on the desktop form; the page carries the same ids.
enum class FormControl : int {
    CurrentYear = 1003,
    CurrentTurn = 1004,
    RetirementTurn = 1006,
    RetirementSpin = 1007,
    RetirementYear = 1008,
    Civilisations = 1009,
    Player = 1010,
    Gold = 1012,
    Domination = 1013,
    Diplomatic = 1014,
    Cultural = 1015,
    SpaceRace = 1016,
    Conquest = 1017,
    ChangeSeed = 1019,
    Multi = 1022,
};

// The answer of a setter: accepted, or refused with the one wording of its refusal.
// value is what the model holds for the field afterwards (on a refusal, what it held
// before), so that a face can show it again.
struct FormAnswer {
    bool accepted = true;
    std::int32_t value = 0;
    std::string refusal;
};

// A civilisation as the form shows it.
struct FormCiv {
    std::int32_t slot = -1;   // where its record stands now
    std::int32_t race = 0;
    std::string name;         // as listed: decoded, at most 39 characters
    std::int32_t gold = 0;
    bool isPlayer = false;    // the human player's
    std::int32_t player = 0;  // its player number
    bool live = true;         // in play
    bool listed = true;       // in the form's list
};

// One victory condition as the form shows it, in the form's order.
struct FormVictory {
    FormControl control = FormControl::Domination;
    std::string key;        // as marrow-cli names it: "domination", "spaceRace", ...
    std::string label;      // as the form labels it: "Domination", "Space Race", ...
    std::uint32_t bit = 0;  // its bit in the game's victory word
    bool on = false;
};

// Whether a control can be used for this save, and if not, why, in the player's words.
struct FormAvailability {
    bool enabled = true;
    std::string reason;
};

struct FormHelp {
    std::string toolTip;
    std::string whatsThis;
};

class FormModel {
public:
    explicit FormModel(CMarrowDoc& doc, NameDecoder decoder = {});
    // A name as stored, decoded whole with the document's code page.
    [[nodiscard]] std::string decodedName(std::string_view stored) const;
    ~FormModel();
    FormModel(const FormModel&) = delete;
    FormModel& operator=(const FormModel&) = delete;

    // --- What the form shows ----------------------------------------------------------
    [[nodiscard]] std::int32_t currentTurn() const;
    [[nodiscard]] std::int32_t currentYear() const;
    [[nodiscard]] std::int32_t retirementTurn() const;
    [[nodiscard]] std::int32_t retirementYear() const;
    [[nodiscard]] std::int32_t retirementTurnMinimum() const;
    [[nodiscard]] std::int32_t retirementTurnMaximum() const;
    // The turn a step of the retirement arrows leads to from a turn: one up or down,
    // wrapping around at both ends of the range.
    [[nodiscard]] std::int32_t steppedRetirementTurn(std::int32_t from, std::int32_t delta) const;
    // A plain warning while the retirement turn makes the game end at once; empty otherwise.
    [[nodiscard]] std::string retirementWarning() const;

    // The civilisations the form lists, in list order. The order is the one of the file
    // as opened: choosing the player moves records between slots, not rows in the list.
    [[nodiscard]] const std::vector<FormCiv>& civilisations() const;
    // Every slot that holds a race, in slot order, named as the form names it; those the
    // form lists as civilisations() shows them.
    [[nodiscard]] std::vector<FormCiv> everyCivilisation() const;
    // The list position of the civilisation in a slot; -1 when the form does not list it.
    [[nodiscard]] int civilisationInSlot(std::int32_t slot) const;

    [[nodiscard]] const std::vector<FormVictory>& victoryConditions() const;
    [[nodiscard]] std::uint32_t victoryBits() const;
    [[nodiscard]] bool multi() const;
    [[nodiscard]] std::uint32_t seed() const;

    // Whether a control can be used for this save; a read-only save offers none.
    [[nodiscard]] FormAvailability availability(FormControl control) const;
    // Whether the Player box of the civilisation at position can be ticked: the player's
    // own cannot be unticked, only replaced by another, and the generation must offer it.
    [[nodiscard]] bool playerBoxEnabled(int position) const;
    // The characters the gold box takes from the keyboard (editing keys aside): digits, as
    // the form's number style; a value such as -220 that came with the file stays editable.
    static constexpr std::string_view kGoldKeyCharacters = "0123456789";
    [[nodiscard]] static bool goldTakesCharacter(char32_t c) noexcept
    {
        return c < 0x80 && kGoldKeyCharacters.find(static_cast<char>(c)) != std::string_view::npos;
    }
    [[nodiscard]] bool readOnly() const;
    [[nodiscard]] std::string readOnlyReason() const;
    [[nodiscard]] FormHelp help(FormControl control) const;

    // --- Changes ------------------------------------------------------------------------
    // Typed boxes: the text as typed. Refusals: "Please enter an integer." and "Please
    // enter an integer between %1 and %2." (the gold has the second only).
    [[nodiscard]] FormAnswer checkRetirementTurnText(std::string_view text) const;
    // The retirement turn typed into the box: stored when it is another turn than the
    // form shows.
    FormAnswer enterRetirementTurn(std::string_view text);
    // Stores the turn's year (its end turn in the later generation); a turn whose year is
    // the one held is no change.
    FormAnswer setRetirementTurn(std::int32_t turn);
    // One step of the arrows from a turn, wrapping at both ends; a step is always a
    // change, even where it ends on the turn the retirement stood at.
    FormAnswer stepRetirementTurn(std::int32_t from, std::int32_t delta);

    // A civilisation's gold, by list position. A gold equal to what it holds is no change
    // (also one outside the range that came with the file); any other must lie in 0 to
    // 99999999.
    [[nodiscard]] FormAnswer checkGoldText(int civ, std::string_view text) const;
    FormAnswer enterGold(int civ, std::string_view text);
    FormAnswer setGold(int civ, std::int32_t gold);

    // The human player's civilisation, by list position: its record moves into the
    // human's slot. Choosing back the one that was the player's before an unsaved choice
    // takes that choice back; choosing the player's own is no change.
    FormAnswer choosePlayer(int civ);
    // The same by the slot its record stands in (as marrow-cli names civilisations).
    FormAnswer choosePlayerInSlot(std::int32_t slot);

    // A victory condition, by its position in victoryConditions(). Setting one back as it
    // was when the file was last written leaves no change behind.
    FormAnswer setVictory(int condition, bool on);
    // The same by its key ("cultural"); refused for a key that names none.
    FormAnswer setVictory(std::string_view key, bool on);

    // Every click of Multi is a change, also one that sets it back.
    FormAnswer setMulti(bool on);
    FormAnswer changeSeed(std::uint32_t seed);

    // The list position of the civilisation in a slot, or the refusal that names the slots
    // the form lists (value: the position).
    [[nodiscard]] FormAnswer listedCivilisationInSlot(std::int32_t slot) const;

    // --- History ------------------------------------------------------------------------
    [[nodiscard]] bool canUndo() const noexcept;
    [[nodiscard]] bool canRedo() const noexcept;
    // "Undo gold of Rome", "Nothing to undo"; the same for redo.
    [[nodiscard]] std::string undoTitle() const;
    [[nodiscard]] std::string redoTitle() const;
    // What a change is called in those titles: "gold of Rome", "Cultural", ...
    [[nodiscard]] std::string describe(const DocumentChange& change) const;
    bool undo();
    bool redo();

    // The document's names were decoded another way (another code page): reads them again.
    void refreshNames();

private:
    [[nodiscard]] FormAnswer refused(std::string message, std::int32_t value) const;
    FormAnswer storeRetirementTurn(std::int32_t turn, bool always);
    // Reads the document again when it changed since the last read.
    void sync() const;
    [[nodiscard]] std::string shownName(std::string_view stored) const;
    [[nodiscard]] const FormCiv* civ(int position) const;

    CMarrowDoc& doc_;
    NameDecoder decoder_;
    // The slots of the listed civilisations as the file was opened, in list order, and
    // their names as shown: a civilisation keeps both when its record moves.
    std::vector<std::int32_t> openedSlots_;
    std::vector<std::string> names_;
    mutable std::uint64_t syncedRevision_ = 0;
    mutable std::vector<FormCiv> civs_;
    mutable std::vector<FormVictory> victory_;
};

// The form's refusals of a typed number.
inline constexpr const char* kNotAnIntegerMessage = "Please enter an integer.";
[[nodiscard]] std::string formRangeMessage(std::int64_t minimum, std::int64_t maximum);

// An integer as the form reads it from a box: blanks and tabs around an optionally signed
// decimal integer; a value beyond 32 bits reads as the nearest bound. Empty text,
// anything else, and a zero whose text does not start with the digit 0 ("-0") are none.
[[nodiscard]] std::optional<std::int32_t> parseFormInteger(std::string_view text);

// Text cut to at most a number of characters (UTF-8), never in the middle of one.
[[nodiscard]] std::string firstCharacters(std::string_view utf8, std::size_t count);

// One step of an up-down control as the form's controls step: from (clamped into the
// range) by delta, wrapping round at both ends.
[[nodiscard]] std::int32_t wrappedStep(std::int32_t from, std::int32_t delta, std::int32_t minimum, std::int32_t maximum) noexcept;

} // namespace marrow
