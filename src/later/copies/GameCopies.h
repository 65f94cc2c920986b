#pragma once
// Where the copies of each fact of the game live, and the one place that decides whether
// they agree: each class below both checks a save (every disagreement, named) and plans
// an edit (every store that keeps the copies agreeing). The facts and which copies must
// agree are those confirmed on every real save; what was not confirmed is neither
// checked nor written.
//
//   technologies  GAME tech masks; LEAD +388 count, +216 era, +224 research target
//   buildings     BITM bits; in-use per-building city counts; LEAD +16 capital, +376
//                 cities; the great-wonder holders (GAME arrays) and small-wonder holders
//                 (in-use block); BINF history on adding
//   units         UNIT owner, type, experience, damage, carrier; LEAD +368; in-use
//                 per-type counts
//   the map seen  TILE-128 +0 masks; LEAD +140

#include "EditPlan.h"
#include "later/LaterSave.h"

#include <optional>
#include <vector>

namespace marrow::later {

// The rules whose facts the edits need: those in force (the save's own, or a rules file
// whose counts fit it) when they hold the tables.
[[nodiscard]] const RulesBlock* factRules(const LaterSave& save) noexcept;

class TechnologyCopies {
public:
    explicit TechnologyCopies(const LaterSave& save);

    void check(std::vector<Disagreement>& out) const;
    // Makes techs known to slot, and every prerequisite they need (listed in the plan's
    // changes); refused without a technology table or for a slot not in play.
    [[nodiscard]] EditPlan grant(std::int32_t slot, const std::vector<std::int32_t>& techs) const;
    // Makes techs unknown to slot, and every known technology that needs them.
    [[nodiscard]] EditPlan revoke(std::int32_t slot, const std::vector<std::int32_t>& techs) const;
    // What granting or revoking one technology takes besides it (for the faces' question).
    [[nodiscard]] std::vector<std::int32_t> missingPrerequisites(std::int32_t slot, std::int32_t tech) const;
    [[nodiscard]] std::vector<std::int32_t> knownDependents(std::int32_t slot, std::int32_t tech) const;
    // The technologies of an era.
    [[nodiscard]] std::vector<std::int32_t> ofEra(std::int32_t era) const;

private:
    [[nodiscard]] std::vector<bool> knownBy(std::int32_t slot) const;
    [[nodiscard]] std::int32_t eraOf(const std::vector<bool>& known) const;
    [[nodiscard]] bool researchable(std::int32_t tech, const std::vector<bool>& known, std::int32_t era) const;
    [[nodiscard]] std::int32_t researchTarget(std::int32_t current, const std::vector<bool>& known, std::int32_t era) const;
    [[nodiscard]] std::string editRefusal(std::int32_t slot, const std::vector<std::int32_t>& techs) const;
    [[nodiscard]] EditPlan plan(std::int32_t slot, const std::vector<bool>& before, const std::vector<bool>& after) const;

    const LaterSave& save_;
    const RulesBlock* rules_;
    std::optional<GameArrays> arrays_;
};

class BuildingCopies {
public:
    explicit BuildingCopies(const LaterSave& save);

    void check(std::vector<Disagreement>& out) const;
    // Adds (present) or removes building in the city with id city.
    [[nodiscard]] EditPlan set(std::int32_t city, std::int32_t building, bool present) const;

private:
    const LaterSave& save_;
    const RulesBlock* rules_;
};

class UnitCopies {
public:
    explicit UnitCopies(const LaterSave& save);

    void check(std::vector<Disagreement>& out) const;
    [[nodiscard]] EditPlan setExperience(std::int32_t unit, std::int32_t level) const;
    [[nodiscard]] EditPlan setDamage(std::int32_t unit, std::int32_t damage) const;
    [[nodiscard]] EditPlan setType(std::int32_t unit, std::int32_t type) const;
    [[nodiscard]] EditPlan setOwner(std::int32_t unit, std::int32_t owner) const;

private:
    // The index of the unit with id in the walk's order; none when no unit has it.
    [[nodiscard]] std::optional<std::size_t> find(std::int32_t id) const;
    [[nodiscard]] std::string armyOrMissing(std::int32_t id, std::optional<std::size_t> index) const;

    const LaterSave& save_;
    const RulesBlock* rules_;
};

class MapCopies {
public:
    explicit MapCopies(const LaterSave& save) : save_(save) {}

    void check(std::vector<Disagreement>& out) const;
    // Every square seen by slot.
    [[nodiscard]] EditPlan reveal(std::int32_t slot) const;

private:
    const LaterSave& save_;
};

// Every disagreement among the copies of the save, in the order above.
[[nodiscard]] std::vector<Disagreement> checkGame(const LaterSave& save);

// One disagreement as a line of the check's report: the fact, whose, where, and what each
// copy holds.
[[nodiscard]] std::string describe(const Disagreement& disagreement);
// The whole report, a line each: "Every copy agrees." when there is nothing to list.
[[nodiscard]] std::string report(const std::vector<Disagreement>& found);

// Why slot cannot be edited (not in play, slot 0, no record); empty when it can.
[[nodiscard]] std::string civilisationRefusal(const LaterSave& save, std::int32_t slot);

} // namespace marrow::later
