#pragma once
// The game's edits as a face offers them: whether the save lets its game be changed at
// all, the question to ask before a technology edit takes more than was asked for, and
// the check's report in words. The plans themselves come from the copies' rules
// (later/copies); this only puts them in the terms the faces show, so that every face
// asks and refuses alike.

#include "later/copies/EditPlan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrow {

class CMarrowDoc;
struct GameContents;

// Whether an edit of the technologies that needs more than was asked for (prerequisites
// to grant, or known technologies that need one to revoke) goes ahead or is asked first.
enum class ExtraTechs { Ask, Take };

enum class UnitField { Experience, Damage, Type, Owner };

// "experience", "damage", "type" or "owner"; none for any other word.
[[nodiscard]] std::optional<UnitField> unitFieldNamed(std::string_view name);

struct TechQuestion {
    enum class Kind { Grant, Remove };
    Kind kind = Kind::Grant;
    std::int32_t count = 0;          // every technology the edit changes, those asked for included
    std::vector<std::string> names;  // the ones besides those asked for
    std::string text;
    std::string action;              // the button that goes on: "Grant all 3"
};

// A planned edit, or the question to ask before planning it.
struct GameEdit {
    later::EditPlan plan;
    std::optional<TechQuestion> question;
};

// Edits of one document's game, named as game names its records. Both must outlive it.
class GameEditor {
public:
    GameEditor(const CMarrowDoc& doc, const GameContents& game) : doc_(doc), game_(game) {}

    // Why the game of this save cannot be changed (an early or read-only save); empty
    // when it can, though each plan may still refuse.
    [[nodiscard]] std::string unavailableReason() const;
    // Why slot's technologies, map and era are not for editing; empty when they are.
    [[nodiscard]] std::string civilisationRefusal(std::int32_t slot) const;

    [[nodiscard]] GameEdit grantTech(std::int32_t slot, std::int32_t tech, ExtraTechs extra) const;
    [[nodiscard]] GameEdit revokeTech(std::int32_t slot, std::int32_t tech, ExtraTechs extra) const;
    // Every technology of era, and what they need from earlier ones (asked about).
    [[nodiscard]] GameEdit grantEra(std::int32_t slot, std::int32_t era, ExtraTechs extra) const;
    [[nodiscard]] later::EditPlan setBuilding(std::int32_t city, std::int32_t building, bool present) const;
    [[nodiscard]] later::EditPlan setUnit(std::int32_t unit, UnitField field, std::int32_t value) const;
    [[nodiscard]] later::EditPlan revealMap(std::int32_t slot) const;

    // Why the copies cannot be compared (an early save, or one not read to its end); empty
    // when they can.
    [[nodiscard]] std::string checkRefusal() const;
    // The disagreements, a line each as marrow-cli check prints them; empty when all agree.
    [[nodiscard]] std::vector<std::string> checkReport() const;

    // The report's first line: all agree, or how many do not.
    [[nodiscard]] static std::string checkSummary(std::size_t disagreements);
    // A change as marrow-cli edit prints it.
    [[nodiscard]] static std::string changeLine(const later::PlannedChange& change);

private:
    [[nodiscard]] GameEdit ask(TechQuestion::Kind kind, std::int32_t slot, const std::string& asked, std::size_t askedCount,
                               const std::vector<std::int32_t>& more) const;
    [[nodiscard]] std::string civilisationName(std::int32_t slot) const;

    const CMarrowDoc& doc_;
    const GameContents& game_;
};

} // namespace marrow
