#pragma once
// What a save of either generation holds, behind one interface: its turns and calendar,
// the victory conditions, the seed, the civilisations and their treasury, the player
// choice where the generation supports it, what can be edited and why not, and writing
// it. The early generation is read into section records (EarlySave), the later one kept
// as its image and patched (later::LaterContent). The document asks its content; it never
// asks which generation it holds.

#include "rules/NameEncoding.h"

#include "savefile/BytePatch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marrow {

class Output;

// Saves come in two generations: the early one is read into section records and written
// back from them; the later one (format version 24) is kept as its image and patched.
enum class Generation { Early, Later };

struct TurnRange {
    std::int32_t minimum;
    std::int32_t maximum;
};

// Where the years shown come from: the calendar of the save's own rules, or the game's
// default calendar when the save holds none that can be read.
enum class CalendarSource { Save, Default };

// A civilisation of the save: a slot that holds a race.
struct CivSlot {
    std::int32_t Slot = -1;
    std::int32_t PlayerNumber = 0;
    std::int32_t RaceIndex = 0;
    std::string Name;   // the race's name as stored, whole; "Civilisation N" when none is known
    std::int32_t Gold = 0;
    bool Live = false;    // in play
    bool Listed = false;  // the form lists it: in play, and not the first such slot
};

// What a civilisation is called where its rules give no name.
[[nodiscard]] inline std::string unnamedCivilisation(std::int32_t slot)
{
    return "Civilisation " + std::to_string(slot);
}

// An edit the content made, as it can be taken back and made again exactly: a later
// save's patched bytes, an early save's record fields. Made again only from the state
// right after it was taken back.
struct ContentChange {
    std::function<void()> undo;
    std::function<void()> redo;
};

class SaveContent {
public:
    virtual ~SaveContent() = default;

    [[nodiscard]] virtual Generation generation() const noexcept = 0;
    // A save Marrow does not fully know: shown, never written. The reason in words for
    // the user; empty when it can be written.
    [[nodiscard]] virtual bool readOnly() const noexcept = 0;
    [[nodiscard]] virtual std::string readOnlyReason() const = 0;
    // The whole file, as it is written.
    virtual void write(Output& out) const = 0;

    // --- Turns and calendar ------------------------------------------------------------
    [[nodiscard]] virtual std::int32_t currentTurn() const = 0;
    [[nodiscard]] virtual std::int32_t currentYear() const = 0;
    [[nodiscard]] virtual std::int32_t yearOfTurn(std::int32_t turn) const = 0;
    // The first turn whose year reaches year.
    [[nodiscard]] virtual std::int32_t turnOfYear(std::int32_t year) const = 0;
    [[nodiscard]] virtual CalendarSource calendarSource() const noexcept = 0;
    [[nodiscard]] virtual TurnRange retirementTurnRange() const noexcept = 0;
    [[nodiscard]] virtual std::int32_t retirementTurn() const = 0;
    [[nodiscard]] virtual std::int32_t retirementYear() const = 0;
    // Why the retirement turn cannot be changed although the save can be written; empty
    // when it can be.
    [[nodiscard]] virtual std::string retirementTurnLockedReason() const = 0;
    // nullopt: outside the range or locked, or (unless always) no byte would change.
    [[nodiscard]] virtual std::optional<ContentChange> setRetirementTurn(std::int32_t turn, bool always) = 0;

    // --- Game-wide values --------------------------------------------------------------
    // Victory conditions in bits 0-4 (domination, space race, diplomatic, conquest, cultural).
    [[nodiscard]] virtual std::uint32_t victoryFlags() const = 0;
    // One condition by its bit; nullopt when it holds that state already.
    [[nodiscard]] virtual std::optional<ContentChange> setVictoryCondition(std::uint32_t bit, bool on) = 0;
    [[nodiscard]] virtual std::uint32_t seed() const = 0;
    [[nodiscard]] virtual std::optional<ContentChange> setSeed(std::uint32_t seed) = 0;
    // Stores values planned to keep every copy of a fact of the game agreeing; nullopt
    // where the generation has no such facts or nothing changed.
    [[nodiscard]] virtual std::optional<ContentChange> storeGameValues(const std::vector<ImageStore>&) { return std::nullopt; }
    [[nodiscard]] virtual bool supportsMulti() const noexcept = 0;
    [[nodiscard]] virtual bool multi() const = 0;
    [[nodiscard]] virtual std::optional<ContentChange> setMulti(bool on) = 0;

    // --- Civilisations -----------------------------------------------------------------
    // Every slot that holds a race, in slot order.
    [[nodiscard]] virtual std::vector<CivSlot> civilisations() const = 0;
    [[nodiscard]] virtual bool hasCivilisation(std::int32_t slot) const noexcept = 0;
    [[nodiscard]] virtual std::int32_t treasury(std::int32_t slot) const = 0;
    // nullopt: no civilisation there, or it holds that gold already.
    [[nodiscard]] virtual std::optional<ContentChange> setTreasury(std::int32_t slot, std::int32_t gold) = 0;
    // The human player's slot as the file has it; -1 when none.
    [[nodiscard]] virtual std::int32_t humanSlot() const noexcept = 0;
    [[nodiscard]] virtual bool supportsPlayerChoice() const noexcept = 0;
    // The records in two slots and every owner field, mask and per-player entry that
    // names them exchanged; nullopt (nothing changed) where that cannot be done.
    [[nodiscard]] virtual std::optional<ContentChange> exchangePlayerSlots(std::int32_t a, std::int32_t b) = 0;

    // --- Names -------------------------------------------------------------------------
    // The race names of the rules in force, as stored; nullptr when there are none.
    [[nodiscard]] virtual const std::vector<std::string>* raceNames() const noexcept = 0;
    [[nodiscard]] virtual NameEncoding guessedRaceNameEncoding() const noexcept = 0;
};

} // namespace marrow
