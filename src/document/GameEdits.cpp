/*
 * Turns a request to change the game into a plan or into a question to put first; the plans are
 * returned, and the document itself is left as it is. Each edit asks unavailableReason before it
 * dereferences doc_.Later(), so a refusal ends the call early. Technology edits are planned first,
 * and the question about extra technologies takes the plan's place only when that plan is neither
 * refused nor without effect. Plans are made from doc_, while the names and wording in questions
 * come from game_, so the two must describe the same game.
 */
#include "GameEdits.h"

#include "document/CMarrowDoc.h"
#include "document/GameView.h"
#include "later/copies/GameCopies.h"

#include <algorithm>

namespace marrow {

namespace {

// Three names give "A, B and C", two give "A and B". The test for the first name comes before the
// one for the last, so a single name gets no " and ". An empty list gives empty text.
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

std::string technologies(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " technology" : " technologies");
}

} // namespace

// The match is exact, capitals included, so "Damage" names no field.
std::optional<UnitField> unitFieldNamed(std::string_view name)
{
    if (name == "experience")
        return UnitField::Experience;
    if (name == "damage")
        return UnitField::Damage;
    if (name == "type")
        return UnitField::Type;
    if (name == "owner")
        return UnitField::Owner;
    return std::nullopt;
}

std::string GameEditor::unavailableReason() const
{
    return gameEditRefusal(doc_);
}

// The reason that holds for the whole save goes first, because the check of the slot dereferences
// doc_.Later().
std::string GameEditor::civilisationRefusal(std::int32_t slot) const
{
    if (std::string why = unavailableReason(); !why.empty())
        return why;
    return later::civilisationRefusal(*doc_.Later(), slot);
}

// Looks for the slot number instead of using it as an index, so the rows need not stand at their
// slot's position. A slot without a row still gets a phrase that fits into a sentence.
std::string GameEditor::civilisationName(std::int32_t slot) const
{
    const auto found = std::find_if(game_.civilisations.begin(), game_.civilisations.end(),
                                    [slot](const GameCivilisation& civ) { return civ.slot == slot; });
    return found != game_.civilisations.end() ? found->name : "the civilisation in slot " + std::to_string(slot);
}

// Builds the answer that asks instead of acting. askedCount is how many of the technologies asked
// for will change and more holds the extra ones: 1 asked and 2 extra give a count of 3 and the
// action "Grant all 3". Only the extra ones are listed by name.
GameEdit GameEditor::ask(TechQuestion::Kind kind, std::int32_t slot, const std::string& asked, std::size_t askedCount,
                         const std::vector<std::int32_t>& more) const
{
    TechQuestion question;
    question.kind = kind;
    question.count = static_cast<std::int32_t>(askedCount + more.size());
    for (const std::int32_t tech : more)
        question.names.push_back(game_.techName(tech));
    const std::string civ = civilisationName(slot);
    if (kind == TechQuestion::Kind::Grant) {
        question.text = asked + " needs " + technologies(more.size()) + " that " + civ + " does not know: "
            + joined(question.names) + ". Grant all " + std::to_string(question.count) + "?";
        question.action = "Grant all " + std::to_string(question.count);
    } else {
        question.text = civ + " knows " + technologies(more.size()) + " that need " + asked + ": " + joined(question.names)
            + ". Remove all " + std::to_string(question.count) + "?";
        question.action = "Remove all " + std::to_string(question.count);
    }
    // The plan stays as default-made here, so a caller has to look at question before it uses
    // plan.
    GameEdit edit;
    edit.question = std::move(question);
    return edit;
}

// With Ask, missing prerequisites lead to a question. With Take, the same call returns the plan,
// which is how a face goes on after the question was answered with yes.
GameEdit GameEditor::grantTech(std::int32_t slot, std::int32_t tech, ExtraTechs extra) const
{
    if (std::string why = unavailableReason(); !why.empty())
        return {later::EditPlan::refuse(std::move(why)), std::nullopt};
    const later::TechnologyCopies techs(*doc_.Later());
    later::EditPlan plan = techs.grant(slot, {tech});
    // A refusal or an edit that changes nothing is handed back at once, so nobody is asked to
    // confirm something that cannot happen.
    if (extra == ExtraTechs::Ask && !plan.refused() && plan.noChange.empty()) {
        if (const std::vector<std::int32_t> missing = techs.missingPrerequisites(slot, tech); !missing.empty())
            return ask(TechQuestion::Kind::Grant, slot, game_.techName(tech), 1, missing);
    }
    return {std::move(plan), std::nullopt};
}

// Mirrors grantTech in the other direction: the extras are technologies the civilisation knows
// that depend on this one, not the ones it lacks.
GameEdit GameEditor::revokeTech(std::int32_t slot, std::int32_t tech, ExtraTechs extra) const
{
    if (std::string why = unavailableReason(); !why.empty())
        return {later::EditPlan::refuse(std::move(why)), std::nullopt};
    const later::TechnologyCopies techs(*doc_.Later());
    later::EditPlan plan = techs.revoke(slot, {tech});
    if (extra == ExtraTechs::Ask && !plan.refused() && plan.noChange.empty()) {
        if (const std::vector<std::int32_t> dependents = techs.knownDependents(slot, tech); !dependents.empty())
            return ask(TechQuestion::Kind::Remove, slot, game_.techName(tech), 1, dependents);
    }
    return {std::move(plan), std::nullopt};
}

GameEdit GameEditor::grantEra(std::int32_t slot, std::int32_t era, ExtraTechs extra) const
{
    if (std::string why = unavailableReason(); !why.empty())
        return {later::EditPlan::refuse(std::move(why)), std::nullopt};
    const later::TechnologyCopies techs(*doc_.Later());
    const std::vector<std::int32_t> ofEra = techs.ofEra(era);
    later::EditPlan plan = techs.grant(slot, ofEra);
    // A save without rules has no era's technologies either: its own reason comes first.
    if (ofEra.empty() && !plan.refused())
        return {later::EditPlan::refuse("The rules hold no technology of era " + std::to_string(era) + "."), std::nullopt};
    if (extra == ExtraTechs::Ask && !plan.refused() && plan.noChange.empty()) {
        // What the era's technologies need from earlier eras is asked about; the era's own
        // were asked for by name.
        std::vector<std::int32_t> more;
        // Technologies of one era often share prerequisites, so each is taken once. If two of the
        // era's technologies both lack technology 12 from an earlier era, 12 is added by the first
        // and skipped by the second.
        for (const std::int32_t tech : ofEra) {
            for (const std::int32_t missing : techs.missingPrerequisites(slot, tech)) {
                if (std::find(ofEra.begin(), ofEra.end(), missing) == ofEra.end()
                    && std::find(more.begin(), more.end(), missing) == more.end())
                    more.push_back(missing);
            }
        }
        if (!more.empty()) {
            // They were gathered in the order the era's technologies needed them; sorting lists
            // their names by index.
            std::sort(more.begin(), more.end());
            // Counts only the era's technologies the civilisation lacks, so the question gives the
            // number that will really change. With 20 in the era, 5 of them known, and 3 needed
            // from earlier eras, it says 15 + 3 = 18.
            const std::size_t unknown = static_cast<std::size_t>(std::count_if(ofEra.begin(), ofEra.end(), [&](std::int32_t tech) {
                // An index beyond the table has no row to look in and counts as unknown. A
                // negative one becomes a huge unsigned number and ends here too.
                if (static_cast<std::size_t>(tech) >= game_.techs.size())
                    return true;
                // The technology number is used as a position, so game_.techs has to be in index
                // order without gaps.
                const GameTech& row = game_.techs[static_cast<std::size_t>(tech)];
                return std::find(row.knownBy.begin(), row.knownBy.end(), slot) == row.knownBy.end();
            }));
            const std::string name = static_cast<std::size_t>(era) < game_.eras.size() ? game_.eras[static_cast<std::size_t>(era)]
                                                                                      : "era " + std::to_string(era);
            return ask(TechQuestion::Kind::Grant, slot, "The " + name + " era", unknown, more);
        }
    }
    return {std::move(plan), std::nullopt};
}

later::EditPlan GameEditor::setBuilding(std::int32_t city, std::int32_t building, bool present) const
{
    if (std::string why = unavailableReason(); !why.empty())
        return later::EditPlan::refuse(std::move(why));
    return later::BuildingCopies(*doc_.Later()).set(city, building, present);
}

later::EditPlan GameEditor::setUnit(std::int32_t unit, UnitField field, std::int32_t value) const
{
    if (std::string why = unavailableReason(); !why.empty())
        return later::EditPlan::refuse(std::move(why));
    const later::UnitCopies units(*doc_.Later());
    // What value means depends on the field: an amount, a unit type or an owner. Its range is left
    // to the setter it is passed to.
    switch (field) {
    case UnitField::Experience:
        return units.setExperience(unit, value);
    case UnitField::Damage:
        return units.setDamage(unit, value);
    case UnitField::Type:
        return units.setType(unit, value);
    case UnitField::Owner:
        return units.setOwner(unit, value);
    }
    // Every named field has returned by now, so only a value cast from outside the enumeration
    // gets here.
    return later::EditPlan::refuse("A unit's field is experience, damage, type or owner.");
}

later::EditPlan GameEditor::revealMap(std::int32_t slot) const
{
    if (std::string why = unavailableReason(); !why.empty())
        return later::EditPlan::refuse(std::move(why));
    return later::MapCopies(*doc_.Later()).reveal(slot);
}

std::string GameEditor::checkRefusal() const
{
    return gameCheckRefusal(doc_);
}

// An empty result has two meanings: the copies agree, or they could not be compared. Callers that
// must tell them apart ask checkRefusal first.
std::vector<std::string> GameEditor::checkReport() const
{
    std::vector<std::string> lines;
    if (!checkRefusal().empty())
        return lines;
    for (const later::Disagreement& disagreement : later::checkGame(*doc_.Later()))
        lines.push_back(later::describe(disagreement));
    return lines;
}

// For any count but 0 the text ends in a colon, as the lines of checkReport are meant to follow
// it: 3 gives "3 copies disagree with the others:".
std::string GameEditor::checkSummary(std::size_t disagreements)
{
    if (disagreements == 0)
        return "Every copy agrees.";
    return std::to_string(disagreements) + (disagreements == 1 ? " copy disagrees" : " copies disagree") + " with the others:";
}

// A change of "damage" on the "unit" 12 from 2 to 0 reads "damage of unit 12: 2 -> 0".
std::string GameEditor::changeLine(const later::PlannedChange& change)
{
    return change.what + " of " + change.subjectKind + " " + std::to_string(change.subject) + ": " + std::to_string(change.from)
        + " -> " + std::to_string(change.to);
}

} // namespace marrow
