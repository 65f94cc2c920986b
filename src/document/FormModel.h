#pragma once
// What the editor form shows for one open document, and the rules of every change made
// through it. Every face (the desktop form, marrow-cli, the page) goes through this one
// model, so that they cannot drift: a face binds its controls to it, hands each change to
// one setter and shows the refusal the setter words. There is one model per document,
// shared by all windows on it; each refreshes from the model's announcement of the field
// that changed and never tells the others itself.

#include "CivRows.h"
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

// What a change touched, as announced to every observer.
enum class FormField {
    Retirement,     // the retirement turn and year, and the warning beside them
    Civilisations,  // the list itself: names, slots, after a commit moved records
    Gold,           // a civilisation's gold
    Player,         // the chosen player's civilisation
    Victory,        // the victory conditions as shown
    Multi,
    Seed,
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
    std::int32_t gold = 0;    // as shown, with an edit that is not committed yet
    bool isPlayer = false;    // the human player's, as chosen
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
    bool on = false;        // as shown, with a change that is not committed yet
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
    using Observer = std::function<void(FormField)>;

    explicit FormModel(CMarrowDoc& doc, NameDecoder decoder = {});
    ~FormModel();
    FormModel(const FormModel&) = delete;
    FormModel& operator=(const FormModel&) = delete;

    // --- Announcements --------------------------------------------------------------
    // Every accepted change is announced once, after the model and the document hold it.
    [[nodiscard]] int addObserver(Observer observer);
    void removeObserver(int id);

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

    // The civilisations the form lists, in list order.
    [[nodiscard]] const std::vector<FormCiv>& civilisations() const noexcept { return civs_; }
    // Every slot that holds a race, in slot order, named as the form names it; those the
    // form lists as civilisations() shows them.
    [[nodiscard]] std::vector<FormCiv> everyCivilisation() const;
    // The list position of the civilisation in a slot; -1 when the form does not list it.
    [[nodiscard]] int civilisationInSlot(std::int32_t slot) const;

    [[nodiscard]] const std::vector<FormVictory>& victoryConditions() const noexcept { return victory_; }
    [[nodiscard]] std::uint32_t victoryBits() const noexcept { return formVictoryBits_; }
    [[nodiscard]] bool multi() const;
    [[nodiscard]] std::uint32_t seed() const;

    // Whether a control can be used for this save; a read-only save offers none.
    [[nodiscard]] FormAvailability availability(FormControl control) const;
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
    // Stores the turn's year (its end turn in the later generation) and marks the
    // document modified, also when it is the turn shown.
    FormAnswer setRetirementTurn(std::int32_t turn);
    // One step of the arrows from a turn, wrapping at both ends; stored as above, so a
    // step marks the document modified even where it ends on the turn it started from.
    FormAnswer stepRetirementTurn(std::int32_t from, std::int32_t delta);

    // A civilisation's gold, by list position. A gold equal to what the row holds is no
    // change (also one outside the range that came with the file); any other must lie in
    // 0 to 99999999. Taken into the row at once (marking the document modified), into
    // the save at the commit.
    [[nodiscard]] FormAnswer checkGoldText(int civ, std::string_view text) const;
    FormAnswer enterGold(int civ, std::string_view text);
    FormAnswer setGold(int civ, std::int32_t gold);

    // The human player's civilisation, by list position: taken at the commit, which marks
    // the document modified only when the choice moves a civilisation.
    FormAnswer choosePlayer(int civ);

    // A victory condition, by its position in victoryConditions(): taken at the commit,
    // which marks the document modified only when the conditions differ from the save's.
    FormAnswer setVictory(int condition, bool on);
    // The same by its key ("cultural"); refused for a key that names none.
    FormAnswer setVictory(std::string_view key, bool on);

    // Stored at once and marks the document modified, on every call.
    FormAnswer setMulti(bool on);
    FormAnswer changeSeed(std::uint32_t seed);

    // Writes what waits for the commit (victory conditions, the player choice, the gold
    // of every row) into the document, following the commit rules of the form.
    void commit();

    // The document's names were decoded another way (another code page): reads them again.
    void refreshNames();

private:
    [[nodiscard]] bool playerChoicePending() const;
    [[nodiscard]] FormAnswer refused(std::string message, std::int32_t value) const;
    void announce(FormField field);
    void rebuildCivs();
    [[nodiscard]] CVCI* rowOfCiv(int civ);
    [[nodiscard]] std::string shownName(std::string_view stored) const;

    CMarrowDoc& doc_;
    NameDecoder decoder_;
    // Rows as the document builds them; row 0 is not listed.
    std::vector<CVCI> rows_;
    std::vector<FormCiv> civs_;
    std::vector<FormVictory> victory_;
    std::uint32_t formVictoryBits_ = 0;
    std::uint32_t committedVictoryBits_ = 0;
    std::vector<std::pair<int, Observer>> observers_;
    int nextObserverId_ = 1;
};

// An integer as the form reads it from a box: blanks and tabs around an optionally signed
// decimal integer; a value beyond 32 bits reads as the nearest bound. Empty text,
// anything else, and a zero whose text does not start with the digit 0 ("-0") are none.
[[nodiscard]] std::optional<std::int32_t> parseFormInteger(std::string_view text);

// Text cut to at most a number of characters (UTF-8), never in the middle of one.
[[nodiscard]] std::string firstCharacters(std::string_view utf8, std::size_t count);

} // namespace marrow
