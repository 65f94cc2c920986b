/*
 * Compares the counts, holders and masks that a save keeps more than once, and plans edits that
 * change the related copies together. The check methods recount from the detailed records (masks,
 * cities, units, squares) and append a Disagreement where a stored summary differs; checkGame
 * gathers them and report words them. The edit methods refuse first, then look for a no-change,
 * and otherwise return stores without touching the save. Stores hold finished values worked out
 * from the save as it stands, so a plan made before another one is applied would carry outdated
 * counts. Without game tables, checks that need them are skipped and edits that need them are
 * refused.
 */
#include "GameCopies.h"

#include <algorithm>
#include <bit>
#include <map>
#include <set>

namespace marrow::later {

namespace {

// The building whose holder is the capital. The code that clears the old capital's bit uses byte 0
// and the text "building 0" directly, so it relies on this index staying 0.
constexpr std::int32_t kCapitalBuilding = 0;
// Eras run from 0 to 3; eraOf stops here even when the technologies of the last era are all known.
constexpr std::int32_t kLastEra = 3;

// The width is in bytes: 4 for whole fields, 2 for the per-building and per-type counts, 1 for
// flags and bit bytes. An empty place adds no store.
void addStore(EditPlan& plan, std::optional<std::size_t> at, std::uint32_t value, std::uint8_t width = 4)
{
    // Every place handed here lies inside a record the walk framed.
    if (at)
        plan.stores.push_back({*at, width, value});
}

void disagree(std::vector<Disagreement>& out, std::string fact, std::string kind, std::int64_t subject, std::size_t offset,
              std::vector<std::pair<std::string, std::int64_t>> copies)
{
    out.push_back({std::move(fact), std::move(kind), subject, offset, std::move(copies)});
}

// Slots whose records hold an in-use block: the ones whose copies the checks compare.
std::vector<std::int32_t> slotsInUse(const LaterSave& save)
{
    std::vector<std::int32_t> slots;
    // Starts at slot 0, so the barbarians are checked when they have an in-use block, although
    // civilisationRefusal bars editing them. The checks go on to use the player and its in-use
    // block for these slots without testing again.
    for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(kSlotCount); ++slot)
        if (save.layout().leadInUseBlocks[static_cast<std::size_t>(slot)])
            slots.push_back(slot);
    return slots;
}

} // namespace

const RulesBlock* factRules(const LaterSave& save) noexcept
{
    // Rules without game tables count as none, so the classes below have one test, rules_ ==
    // nullptr, for whether facts about technologies, buildings and units are at hand.
    const RulesBlock* rules = save.gameRules();
    return rules != nullptr && rules->hasGameTables() ? rules : nullptr;
}

std::string civilisationRefusal(const LaterSave& save, std::int32_t slot)
{
    // An empty result means the slot may be edited. The range is tested first because the slot
    // then indexes leadInUseBlocks and is later used as a shift count.
    if (slot < 1 || slot >= static_cast<std::int32_t>(kSlotCount))
        return "There is no civilisation in slot " + std::to_string(slot) + " to change (the barbarians are shown, never edited).";
    if (!save.inPlay(slot) || !save.layout().leadInUseBlocks[static_cast<std::size_t>(slot)])
        return "The civilisation in slot " + std::to_string(slot) + " is not in play.";
    return {};
}

// --- Technologies ------------------------------------------------------------------------

TechnologyCopies::TechnologyCopies(const LaterSave& save) : save_(save), rules_(factRules(save)), arrays_(save.gameArrays())
{
}

std::vector<bool> TechnologyCopies::knownBy(std::int32_t slot) const
{
    // One entry for each technology the game arrays cover. Without arrays the list is empty and
    // the loop does not run, so arrays_ is not dereferenced.
    std::vector<bool> known(arrays_ ? arrays_->techs() : 0);
    for (std::uint32_t t = 0; t < known.size(); ++t)
        known[t] = arrays_->knows(slot, t);
    return known;
}

// Finds the first era with a needed technology still unknown. With era 0 complete and one needed
// technology of era 1 missing the result is 1, even if all of era 2 is known. An era that needs
// nothing counts as complete. The caller must have made sure that rules_ is set.
std::int32_t TechnologyCopies::eraOf(const std::vector<bool>& known) const
{
    // The eras completed in a row from the first, counting only what the next era needs.
    std::int32_t era = 0;
    while (era < kLastEra) {
        for (std::size_t t = 0; t < rules_->techs.size() && t < known.size(); ++t) {
            const TechRule& rule = rules_->techs[t];
            if (rule.era == era && (rule.flags & TechRule::kNotNeededForEra) == 0 && !known[t])
                return era;
        }
        ++era;
    }
    return era;
}

// Tells whether a technology could be chosen for research now: it exists in both lists, is not yet
// known, has its prerequisites known and belongs to an era already reached. A known technology
// gives false, which is what makes researchTarget move on after a grant.
bool TechnologyCopies::researchable(std::int32_t tech, const std::vector<bool>& known, std::int32_t era) const
{
    if (tech < 0 || static_cast<std::size_t>(tech) >= known.size() || static_cast<std::size_t>(tech) >= rules_->techs.size()
        || known[static_cast<std::size_t>(tech)])
        return false;
    const TechRule& rule = rules_->techs[static_cast<std::size_t>(tech)];
    for (const std::int32_t prerequisite : rule.prerequisites) {
        // A negative prerequisite is an unused place and asks for nothing. One beyond the known
        // list cannot be shown as known, so it blocks the technology.
        if (prerequisite >= 0 && (static_cast<std::size_t>(prerequisite) >= known.size() || !known[static_cast<std::size_t>(prerequisite)]))
            return false;
    }
    return rule.era <= era;
}

std::int32_t TechnologyCopies::researchTarget(std::int32_t current, const std::vector<bool>& known, std::int32_t era) const
{
    // No target (turn 0, the barbarians) stays none; one still open stays.
    if (current < 0 || researchable(current, known, era))
        return current;
    // Takes the open technology with the lowest index, so the same save always gives the same new
    // target; -1 when nothing is left to research.
    for (std::int32_t t = 0; t < static_cast<std::int32_t>(known.size()); ++t)
        if (researchable(t, known, era))
            return t;
    return -1;
}

void TechnologyCopies::check(std::vector<Disagreement>& out) const
{
    if (!arrays_)
        return;
    for (const std::int32_t slot : slotsInUse(save_)) {
        const auto player = save_.player(slot);
        const std::vector<bool> known = knownBy(slot);
        const auto count = static_cast<std::int32_t>(std::count(known.begin(), known.end(), true));
        // The stored count is held against the number of technologies whose masks include this
        // slot. This needs no rules, so it runs before the test for rules_.
        if (player->techsKnown() != count)
            disagree(out, "technologies known", "slot", slot, *player->body().place(PlayerRecord::kTechsKnown),
                     {{"LEAD +388", player->techsKnown()}, {"technology masks", count}});
        if (rules_ == nullptr)
            continue;
        const std::int32_t era = eraOf(known);
        if (player->era() != era)
            disagree(out, "era", "slot", slot, *player->body().place(PlayerRecord::kEra),
                     {{"LEAD +216", player->era()}, {"eras completed", era}});
        const std::int32_t target = player->researching();
        // Judged by the era stored in the record, not by the one derived above, so a target that
        // suits the stored era is not reported as well when that era is wrong. A negative target
        // means no research and is passed over.
        if (target >= 0 && !researchable(target, known, player->era()))
            disagree(out, "research target", "slot", slot, *player->body().place(PlayerRecord::kResearching),
                     {{"LEAD +224", target}, {"researchable", 0}});
    }
}

// Walks back from tech through its prerequisites with a stack and collects the unknown ones, in
// index order. If 9 needs 5, 5 needs 2 and only 2 is known, the result is {5}. The technology
// asked about starts the walk without being added, so the caller marks it itself.
std::vector<std::int32_t> TechnologyCopies::missingPrerequisites(std::int32_t slot, std::int32_t tech) const
{
    std::vector<std::int32_t> missing;
    if (rules_ == nullptr)
        return missing;
    const std::vector<bool> known = knownBy(slot);
    std::vector<bool> seen(known.size());
    std::vector<std::int32_t> pending{tech};
    while (!pending.empty()) {
        const std::int32_t t = pending.back();
        pending.pop_back();
        if (t < 0 || static_cast<std::size_t>(t) >= rules_->techs.size() || static_cast<std::size_t>(t) >= known.size())
            continue;
        for (const std::int32_t prerequisite : rules_->techs[static_cast<std::size_t>(t)].prerequisites) {
            if (prerequisite < 0 || static_cast<std::size_t>(prerequisite) >= known.size())
                continue;
            const auto p = static_cast<std::size_t>(prerequisite);
            // The seen list keeps a prerequisite shared by two technologies from being listed
            // twice, and ends the walk even if the needs form a circle. A known technology is not
            // followed further, so what lies behind it is not looked at.
            if (!known[p] && !seen[p]) {
                seen[p] = true;
                missing.push_back(prerequisite);
                pending.push_back(prerequisite);
            }
        }
    }
    std::sort(missing.begin(), missing.end());
    return missing;
}

// Collects the known technologies that could no longer stand if tech were taken away, directly or
// through others. The technology itself is marked as fallen to start the chain but is not in the
// result. It need not be known for this to work.
std::vector<std::int32_t> TechnologyCopies::knownDependents(std::int32_t slot, std::int32_t tech) const
{
    std::vector<std::int32_t> dependents;
    if (rules_ == nullptr)
        return dependents;
    const std::vector<bool> known = knownBy(slot);
    std::vector<bool> out(known.size());
    if (tech >= 0 && static_cast<std::size_t>(tech) < out.size())
        out[static_cast<std::size_t>(tech)] = true;
    // Repeat until nothing more falls: a chain of needs can run in any index order.
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t t = 0; t < known.size() && t < rules_->techs.size(); ++t) {
            if (!known[t] || out[t])
                continue;
            for (const std::int32_t prerequisite : rules_->techs[t].prerequisites) {
                if (prerequisite >= 0 && static_cast<std::size_t>(prerequisite) < out.size() && out[static_cast<std::size_t>(prerequisite)]) {
                    out[t] = true;
                    dependents.push_back(static_cast<std::int32_t>(t));
                    grew = true;
                    break;
                }
            }
        }
    }
    std::sort(dependents.begin(), dependents.end());
    return dependents;
}

std::vector<std::int32_t> TechnologyCopies::ofEra(std::int32_t era) const
{
    std::vector<std::int32_t> techs;
    if (rules_ == nullptr)
        return techs;
    // Lists the whole era, including technologies flagged as not needed for it, which eraOf passes
    // over.
    for (std::size_t t = 0; t < rules_->techs.size(); ++t)
        if (rules_->techs[t].era == era)
            techs.push_back(static_cast<std::int32_t>(t));
    return techs;
}

// Must come back empty before plan, grant or revoke go on: from then on rules_ and arrays_ are
// set, the slot is an editable one, and each technology indexes both the rules and the masks. The
// casts in those methods rest on this.
std::string TechnologyCopies::editRefusal(std::int32_t slot, const std::vector<std::int32_t>& techs) const
{
    if (rules_ == nullptr || !arrays_)
        return "This save holds no technology table, so Marrow does not know what technologies need; it changes none.";
    if (std::string why = civilisationRefusal(save_, slot); !why.empty())
        return why;
    for (const std::int32_t tech : techs) {
        if (tech < 0 || static_cast<std::size_t>(tech) >= rules_->techs.size() || static_cast<std::uint32_t>(tech) >= arrays_->techs())
            return "There is no technology " + std::to_string(tech) + " in the rules.";
    }
    return {};
}

// Turns two knowledge lists of one slot into stores. Both must come from knownBy, so that they
// have the same length, and editRefusal must have passed. The count, era and research target are
// all derived from the after list, which keeps them in step with the masks.
EditPlan TechnologyCopies::plan(std::int32_t slot, const std::vector<bool>& before, const std::vector<bool>& after) const
{
    EditPlan plan;
    // Each technology has one mask with a bit per slot. For slot 3 the bit is 8: a mask of 5
    // becomes 13 when the technology is granted, and 13 goes back to 5 when it is revoked, with
    // the other slots' bits untouched.
    const std::uint32_t bit = 1u << slot;
    for (std::uint32_t t = 0; t < after.size(); ++t) {
        if (before[t] == after[t])
            continue;
        const std::uint32_t mask = arrays_->techMask(t);
        addStore(plan, arrays_->bytes().place(arrays_->techMaskAt(t)), after[t] ? mask | bit : mask & ~bit);
        plan.changes.push_back({"technology " + std::to_string(t) + " known", "slot", slot, before[t], after[t]});
    }
    const auto player = save_.player(slot);
    const auto count = static_cast<std::int32_t>(std::count(after.begin(), after.end(), true));
    // Stored as a full recount, not as a difference, so a count that disagreed with the masks
    // before agrees with them afterwards. It gets no entry of its own in changes.
    addStore(plan, player->body().place(PlayerRecord::kTechsKnown), static_cast<std::uint32_t>(count));
    const std::int32_t era = eraOf(after);
    if (era != player->era()) {
        addStore(plan, player->body().place(PlayerRecord::kEra), static_cast<std::uint32_t>(era));
        plan.changes.push_back({"era", "slot", slot, player->era(), era});
    }
    // Uses the new era, not the stored one, because the edit may open or close technologies
    // through the era alone.
    const std::int32_t target = researchTarget(player->researching(), after, era);
    if (target != player->researching()) {
        addStore(plan, player->body().place(PlayerRecord::kResearching), static_cast<std::uint32_t>(target));
        plan.changes.push_back({"researching", "slot", slot, player->researching(), target});
    }
    return plan;
}

EditPlan TechnologyCopies::grant(std::int32_t slot, const std::vector<std::int32_t>& techs) const
{
    if (std::string why = editRefusal(slot, techs); !why.empty())
        return EditPlan::refuse(std::move(why));
    const std::vector<bool> before = knownBy(slot);
    std::vector<bool> after = before;
    for (const std::int32_t tech : techs) {
        after[static_cast<std::size_t>(tech)] = true;
        // The prerequisites are looked up in the save as it stands, not in the growing after list.
        // Two granted technologies may name the same one, which does no harm because entries are
        // only ever set to true here.
        for (const std::int32_t prerequisite : missingPrerequisites(slot, tech))
            after[static_cast<std::size_t>(prerequisite)] = true;
    }
    // The whole lists are compared, so granting a technology that is already known still gives a
    // plan when one of its prerequisites was missing.
    if (after == before)
        return EditPlan::unchanged("The civilisation in slot " + std::to_string(slot) + " knows it already.");
    return plan(slot, before, after);
}

EditPlan TechnologyCopies::revoke(std::int32_t slot, const std::vector<std::int32_t>& techs) const
{
    if (std::string why = editRefusal(slot, techs); !why.empty())
        return EditPlan::refuse(std::move(why));
    const std::vector<bool> before = knownBy(slot);
    std::vector<bool> after = before;
    for (const std::int32_t tech : techs) {
        after[static_cast<std::size_t>(tech)] = false;
        // Dependents go as well, since a known technology without its prerequisite would
        // contradict the rules. This holds even when the named technology is itself unknown, so
        // such leftovers are cleared.
        for (const std::int32_t dependent : knownDependents(slot, tech))
            after[static_cast<std::size_t>(dependent)] = false;
    }
    if (after == before)
        return EditPlan::unchanged("The civilisation in slot " + std::to_string(slot) + " does not know it.");
    return plan(slot, before, after);
}

// --- Buildings ---------------------------------------------------------------------------

BuildingCopies::BuildingCopies(const LaterSave& save) : save_(save), rules_(factRules(save)) {}

void BuildingCopies::check(std::vector<Disagreement>& out) const
{
    const auto arrays = save_.gameArrays();
    // The number of buildings comes from the save's own rules block and not from the game tables,
    // so the city counts and capitals are checked even when rules_ is nullptr.
    const std::uint32_t buildings = save_.rules() ? static_cast<std::uint32_t>(save_.rules()->bldgCount) : 0;
    // Per slot: its cities, and per building the cities holding it.
    std::map<std::int32_t, std::int32_t> cities;
    std::map<std::pair<std::int32_t, std::uint32_t>, std::vector<std::int32_t>> holders;
    std::map<std::uint32_t, std::vector<std::int32_t>> worldHolders;
    for (std::size_t i = 0; i < save_.cityCount(); ++i) {
        const CityRecord city = save_.city(i);
        ++cities[city.owner()];
        for (std::uint32_t b = 0; b < buildings; ++b) {
            if (city.hasBuilding(b)) {
                holders[{city.owner(), b}].push_back(city.id());
                worldHolders[b].push_back(city.id());
            }
        }
    }
    for (const std::int32_t slot : slotsInUse(save_)) {
        const auto player = save_.player(slot);
        // Indexing the map creates a zero for a slot without cities, so such a slot is compared
        // with 0 and not skipped. The lookups in holders below work the same way.
        if (player->citiesOwned() != cities[slot])
            disagree(out, "cities", "slot", slot, *player->body().place(PlayerRecord::kCitiesOwned),
                     {{"LEAD +376", player->citiesOwned()}, {"cities", cities[slot]}});
        for (std::uint32_t b = 0; b < buildings; ++b) {
            const auto& held = holders[{slot, b}];
            if (player->citiesWithBuilding(b) != held.size())
                disagree(out, "cities with building " + std::to_string(b), "slot", slot,
                         player->inUseBlock().fileOffset() + PlayerRecord::citiesWithBuildingAt(b),
                         {{"in-use count", player->citiesWithBuilding(b)}, {"cities", static_cast<std::int64_t>(held.size())}});
            if (rules_ != nullptr && b < rules_->buildings.size() && rules_->buildings[b].smallWonder()) {
                // One holding city gives its id; none, or several, gives -1.
                const std::int32_t expected = held.size() == 1 ? held.front() : -1;
                // The size is tested as well because two holders also give -1: a stored holder of
                // -1 would then match and the duplicate would go unreported.
                if (player->smallWonderHolder(b) != expected || held.size() > 1)
                    disagree(out, "small wonder " + std::to_string(b), "slot", slot,
                             player->inUseBlock().fileOffset() + player->smallWonderHolderAt(b),
                             {{"holder", player->smallWonderHolder(b)}, {"cities holding it", static_cast<std::int64_t>(held.size())}});
            }
        }
        // The same rule as for small wonders: exactly one city of the civilisation should hold the
        // capital's building, and the record should name that city.
        const auto& capitals = holders[{slot, kCapitalBuilding}];
        const std::int32_t capital = capitals.size() == 1 ? capitals.front() : -1;
        if (player->capital() != capital || capitals.size() > 1)
            disagree(out, "capital", "slot", slot, *player->body().place(PlayerRecord::kCapital),
                     {{"LEAD +16", player->capital()}, {"city with the capital's building", capital}});
    }
    if (rules_ == nullptr || !arrays)
        return;
    // Great wonders are counted over the cities of all owners, so this loop stands outside the one
    // over slots. It stops at the shorter of the two building lists.
    for (std::uint32_t b = 0; b < buildings && b < rules_->buildings.size(); ++b) {
        if (!rules_->buildings[b].greatWonder())
            continue;
        const auto& held = worldHolders[b];
        const std::int32_t expected = held.size() == 1 ? held.front() : -1;
        if (arrays->wonderHolder(b) != expected || held.size() > 1)
            disagree(out, "great wonder " + std::to_string(b), "building", b,
                     arrays->bytes().fileOffset() + arrays->wonderHolderAt(b),
                     {{"holder", arrays->wonderHolder(b)}, {"cities holding it", static_cast<std::int64_t>(held.size())}});
    }
}

// Adds or removes one building and updates what depends on it: the city's bit, the owner's count,
// the capital, the wonder holders and the building's history entry. All refusals and the no-change
// come before the first store, so the code that builds the plan can take the owner, the bit and
// the tables as present.
EditPlan BuildingCopies::set(std::int32_t cityId, std::int32_t building, bool present) const
{
    if (rules_ == nullptr)
        return EditPlan::refuse("This save holds no building table, so Marrow does not know which buildings are wonders; it changes none.");
    const auto arrays = save_.gameArrays();
    const auto b = static_cast<std::uint32_t>(building);
    if (building < 0 || b >= rules_->buildings.size() || b >= static_cast<std::uint32_t>(save_.rules()->bldgCount) || !arrays)
        return EditPlan::refuse("There is no building " + std::to_string(building) + " in the rules.");
    std::optional<CityRecord> city;
    for (std::size_t i = 0; i < save_.cityCount(); ++i) {
        const CityRecord candidate = save_.city(i);
        if (candidate.id() == cityId)
            city = candidate;
    }
    if (!city)
        return EditPlan::refuse("There is no city with id " + std::to_string(cityId) + ".");
    const std::int32_t owner = city->owner();
    if (std::string why = civilisationRefusal(save_, owner); !why.empty())
        return EditPlan::refuse("The city's owner cannot be changed: " + why);
    if (city->hasBuilding(b) == present)
        return EditPlan::unchanged(present ? "The city has it already." : "The city does not have it.");
    // The building may exist in the rules while the city's bits do not reach that far; the byte is
    // read and written below, so it must lie inside the record.
    if (b >= 8 * CityRecord::kBuildingBitsSize || !city->buildingBits().holds(b / 8, 1))
        return EditPlan::refuse("The city's record holds no bit for building " + std::to_string(building) + ".");
    const BuildingRule& rule = rules_->buildings[b];
    const auto player = save_.player(owner);
    // A recorded holder blocks the edit unless it is this very city. In that case the holder is
    // right already and the edit brings the city's missing bit into line with it.
    if (present && rule.greatWonder() && arrays->wonderHolder(b) >= 0 && arrays->wonderHolder(b) != cityId)
        return EditPlan::refuse("City " + std::to_string(arrays->wonderHolder(b)) + " holds this great wonder; a great wonder stands in one city of the world.");
    if (present && rule.smallWonder() && player->smallWonderHolder(b) >= 0 && player->smallWonderHolder(b) != cityId)
        return EditPlan::refuse("City " + std::to_string(player->smallWonderHolder(b)) + " of the same civilisation holds this small wonder; it stands in one city of a civilisation.");

    EditPlan plan;
    const auto bits = city->buildingBits();
    // Building 19 lies in byte 2 (19 / 8) at bit 3 (19 % 8), so the mask is 8. The one byte is
    // written back with its other seven bits as they were.
    const std::uint8_t byte = bits.u8(b / 8);
    const auto mask = static_cast<std::uint8_t>(1u << (b % 8));
    addStore(plan, bits.place(b / 8, 1), present ? byte | mask : byte & ~mask, 1);
    plan.changes.push_back({"building " + std::to_string(building), "city", cityId, !present, present});
    // Starts from the stored count. Moving the capital goes from 1 to 2 here and back to 1 when
    // the old capital loses the building in the loop below.
    std::int32_t count = player->citiesWithBuilding(b) + (present ? 1 : -1);
    if (building == kCapitalBuilding) {
        addStore(plan, player->body().place(PlayerRecord::kCapital), static_cast<std::uint32_t>(present ? cityId : -1));
        plan.changes.push_back({"capital", "slot", owner, player->capital(), present ? cityId : -1});
        // The old capital gives up the capital's building: one city of a civilisation has it.
        for (std::size_t i = 0; present && i < save_.cityCount(); ++i) {
            const CityRecord other = save_.city(i);
            if (other.owner() == owner && other.id() != cityId && other.hasBuilding(b)) {
                addStore(plan, other.buildingBits().place(0, 1), other.buildingBits().u8(0) & ~mask, 1);
                plan.changes.push_back({"building 0", "city", other.id(), 1, 0});
                --count;
            }
        }
    }
    // Stored after the capital's loop, which may have lowered the count. The floor of 0 matters
    // because the field has two bytes: -1 would be stored as 65535.
    addStore(plan, player->inUseBlock().place(PlayerRecord::citiesWithBuildingAt(b), 2), static_cast<std::uint32_t>(std::max(count, 0)), 2);
    // Removing a great wonder clears its holder to -1 but leaves the ever-built mark, which is set
    // when the wonder is added and not taken back. Small wonders below follow the same pattern in
    // the owner's in-use block.
    if (rule.greatWonder()) {
        addStore(plan, arrays->bytes().place(arrays->wonderHolderAt(b)), static_cast<std::uint32_t>(present ? cityId : -1));
        if (present)
            addStore(plan, arrays->bytes().place(arrays->wonderEverBuiltAt(b), 1), 1, 1);
    }
    if (rule.smallWonder()) {
        addStore(plan, player->inUseBlock().place(player->smallWonderHolderAt(b)), static_cast<std::uint32_t>(present ? cityId : -1));
        if (present)
            addStore(plan, player->inUseBlock().place(player->smallWonderFlagAt(b), 1), 1, 1);
    }
    // The history entry of a building never built here: built now, by the owner.
    const RecordBytes entries = city->buildingEntries();
    const std::size_t entry = CityRecord::kBuildingEntrySize * b;
    // The bounds are tested before the read. An owner of -1 marks an entry not yet filled; one
    // that names a builder is left alone, so a building removed and added again keeps its first
    // year and builder.
    if (present && entries.holds(entry, CityRecord::kBuildingEntrySize) && entries.i32(entry + 4) == -1) {
        addStore(plan, entries.place(entry), static_cast<std::uint32_t>(save_.yearOfTurn(save_.currentTurn())));
        addStore(plan, entries.place(entry + 4), static_cast<std::uint32_t>(owner));
        addStore(plan, entries.place(entry + 8), 0);
    }
    return plan;
}

// --- Units -------------------------------------------------------------------------------

UnitCopies::UnitCopies(const LaterSave& save) : save_(save), rules_(factRules(save)) {}

void UnitCopies::check(std::vector<Disagreement>& out) const
{
    std::map<std::int32_t, std::int32_t> owned;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> ofType;
    for (std::size_t i = 0; i < save_.unitCount(); ++i) {
        const UnitRecord unit = save_.unit(i);
        // Units are tallied in one pass, by owner and by owner and type, so the loop over slots
        // below needs no further look at the units.
        ++owned[unit.owner()];
        ++ofType[{unit.owner(), unit.type()}];
        // Armies are left out of the damage check. For the rest, a level with 4 hit points allows
        // damage 0 to 3, and 4 is reported. A unit whose level is not in the table has nothing to
        // be measured against and is passed over.
        if (rules_ != nullptr && !unit.isArmy()) {
            const auto level = static_cast<std::size_t>(unit.experience());
            if (unit.experience() >= 0 && level < rules_->experienceLevels.size()
                && (unit.damage() < 0 || unit.damage() >= rules_->experienceLevels[level].hitPoints))
                disagree(out, "damage", "unit", unit.id(), *unit.body().place(UnitRecord::kDamage),
                         {{"damage", unit.damage()}, {"hit points of its level", rules_->experienceLevels[level].hitPoints}});
        }
    }
    const std::int32_t unitTypes = save_.rules() ? save_.rules()->prtoCount : 0;
    for (const std::int32_t slot : slotsInUse(save_)) {
        const auto player = save_.player(slot);
        if (player->unitsOwned() != owned[slot])
            disagree(out, "units", "slot", slot, *player->body().place(PlayerRecord::kUnitsOwned),
                     {{"LEAD +368", player->unitsOwned()}, {"units", owned[slot]}});
        // The number of types comes from the save's own rules block, so these counts are compared
        // even without game tables. A type the slot has no units of is compared with 0.
        for (std::int32_t type = 0; type < unitTypes; ++type) {
            const std::int32_t counted = ofType[{slot, type}];
            if (player->unitsOfType(static_cast<std::uint32_t>(type)) != counted)
                disagree(out, "units of type " + std::to_string(type), "slot", slot,
                         player->inUseBlock().fileOffset() + player->unitsOfTypeAt(static_cast<std::uint32_t>(type)),
                         {{"in-use count", player->unitsOfType(static_cast<std::uint32_t>(type))}, {"units", counted}});
        }
    }
}

// Gives the unit's position in the file's list, or nullopt. A binary search answers the usual case
// with few record reads.
std::optional<std::size_t> UnitCopies::find(std::int32_t id) const
{
    // Ids ascend in file order.
    std::size_t low = 0;
    std::size_t high = save_.unitCount();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::int32_t found = save_.unit(middle).id();
        if (found == id)
            return middle;
        if (found < id)
            low = middle + 1;
        else
            high = middle;
    }
    // When the search finds nothing, each unit is tried in turn, so an id that stands out of order
    // is still found. The price is a full pass for an id that does not exist.
    for (std::size_t i = 0; i < save_.unitCount(); ++i)
        if (save_.unit(i).id() == id)
            return i;
    return std::nullopt;
}

// The common gate of the four unit edits, empty when the unit may be changed. They must call it
// before using *index, and afterwards the unit's owner is known to be an editable civilisation, so
// barbarian units are refused here.
std::string UnitCopies::armyOrMissing(std::int32_t id, std::optional<std::size_t> index) const
{
    if (!index)
        return "There is no unit with id " + std::to_string(id) + ".";
    const UnitRecord unit = save_.unit(*index);
    if (unit.isArmy())
        return "Unit " + std::to_string(id) + " is an army; Marrow does not know how an army's members follow it.";
    if (std::string why = civilisationRefusal(save_, unit.owner()); !why.empty())
        return "Unit " + std::to_string(id) + " cannot be changed: " + why;
    return {};
}

EditPlan UnitCopies::setExperience(std::int32_t id, std::int32_t level) const
{
    const auto index = find(id);
    if (std::string why = armyOrMissing(id, index); !why.empty())
        return EditPlan::refuse(std::move(why));
    if (rules_ == nullptr || rules_->experienceLevels.empty())
        return EditPlan::refuse("This save holds no experience levels, so Marrow does not know their hit points; it changes none.");
    if (level < 0 || static_cast<std::size_t>(level) >= rules_->experienceLevels.size())
        return EditPlan::refuse("There is no experience level " + std::to_string(level) + " in the rules.");
    const UnitRecord unit = save_.unit(*index);
    if (unit.experience() == level)
        return EditPlan::unchanged("The unit has that level already.");
    // Equality is refused too, since the unit must keep at least one hit point: with 3 lost, a
    // level of 3 is refused and a level of 4 accepted.
    if (rules_->experienceLevels[static_cast<std::size_t>(level)].hitPoints <= unit.damage())
        return EditPlan::refuse("The unit has lost " + std::to_string(unit.damage()) + " hit points, as many as that level has or more.");
    EditPlan plan;
    addStore(plan, unit.body().place(UnitRecord::kExperience), static_cast<std::uint32_t>(level));
    plan.changes.push_back({"experience", "unit", id, unit.experience(), level});
    return plan;
}

EditPlan UnitCopies::setDamage(std::int32_t id, std::int32_t damage) const
{
    const auto index = find(id);
    if (std::string why = armyOrMissing(id, index); !why.empty())
        return EditPlan::refuse(std::move(why));
    if (rules_ == nullptr || rules_->experienceLevels.empty())
        return EditPlan::refuse("This save holds no experience levels, so Marrow does not know their hit points; it changes none.");
    const UnitRecord unit = save_.unit(*index);
    const auto level = static_cast<std::size_t>(unit.experience());
    if (unit.experience() < 0 || level >= rules_->experienceLevels.size())
        return EditPlan::refuse("The unit's experience level is not in the rules.");
    const std::int32_t hitPoints = rules_->experienceLevels[level].hitPoints;
    // Damage counts hit points lost, so 0 is an unhurt unit. The limit depends on the unit's
    // present level; to go beyond it, the level has to be raised first in an edit of its own.
    if (damage < 0 || damage >= hitPoints)
        return EditPlan::refuse("Damage must be from 0 to " + std::to_string(hitPoints - 1) + ", below the hit points of the unit's level.");
    if (unit.damage() == damage)
        return EditPlan::unchanged("The unit has that damage already.");
    EditPlan plan;
    addStore(plan, unit.body().place(UnitRecord::kDamage), static_cast<std::uint32_t>(damage));
    plan.changes.push_back({"damage", "unit", id, unit.damage(), damage});
    return plan;
}

EditPlan UnitCopies::setType(std::int32_t id, std::int32_t type) const
{
    const auto index = find(id);
    if (std::string why = armyOrMissing(id, index); !why.empty())
        return EditPlan::refuse(std::move(why));
    if (rules_ == nullptr)
        return EditPlan::refuse("This save holds no unit types, so Marrow does not know them; it changes none.");
    // Both limits are needed: prtoCount bounds the types this save counts, and the unit table
    // bounds the types the rules describe.
    if (type < 0 || type >= save_.rules()->prtoCount || static_cast<std::size_t>(type) >= rules_->unitTypes.size())
        return EditPlan::refuse("There is no unit type " + std::to_string(type) + " in the rules.");
    const UnitRecord unit = save_.unit(*index);
    if (unit.carrier() >= 0)
        return EditPlan::refuse("Unit " + std::to_string(id) + " is carried by unit " + std::to_string(unit.carrier()) + "; a new type might not fit it.");
    // The link runs from the carried unit to its carrier, so finding out whether this unit carries
    // others takes a pass over all units.
    for (std::size_t i = 0; i < save_.unitCount(); ++i)
        if (save_.unit(i).carrier() == id)
            return EditPlan::refuse("Unit " + std::to_string(id) + " carries other units; a new type might not carry them.");
    if (unit.type() == type)
        return EditPlan::unchanged("The unit is of that type already.");
    const auto player = save_.player(unit.owner());
    EditPlan plan;
    addStore(plan, unit.body().place(UnitRecord::kType), static_cast<std::uint32_t>(type));
    const auto oldType = static_cast<std::uint32_t>(unit.type());
    const auto newType = static_cast<std::uint32_t>(type);
    // The unit stays with its owner, so the total of units owned is untouched and only the two
    // counts by type move. The no-change above guarantees that the types differ; with equal types
    // both stores would go to the same place and the second would win.
    addStore(plan, player->inUseBlock().place(player->unitsOfTypeAt(oldType), 2), player->unitsOfType(oldType) - 1u, 2);
    addStore(plan, player->inUseBlock().place(player->unitsOfTypeAt(newType), 2), player->unitsOfType(newType) + 1u, 2);
    plan.changes.push_back({"type", "unit", id, unit.type(), type});
    return plan;
}

// Hands a unit, with the units it carries, to another civilisation. Both owners must be editable:
// armyOrMissing covers the present one and the next check the new one. The totals and the counts
// by type are moved by the same group, so they still agree with the units afterwards.
EditPlan UnitCopies::setOwner(std::int32_t id, std::int32_t owner) const
{
    const auto index = find(id);
    if (std::string why = armyOrMissing(id, index); !why.empty())
        return EditPlan::refuse(std::move(why));
    if (std::string why = civilisationRefusal(save_, owner); !why.empty())
        return EditPlan::refuse(std::move(why));
    const UnitRecord unit = save_.unit(*index);
    const std::int32_t from = unit.owner();
    if (from == owner)
        return EditPlan::unchanged("The unit belongs to that civilisation already.");
    if (unit.carrier() >= 0)
        return EditPlan::refuse("Unit " + std::to_string(id) + " is carried by unit " + std::to_string(unit.carrier()) + "; it goes with its carrier.");
    // A unit on a city's square is refused whoever owns the city, including the new owner.
    for (std::size_t i = 0; i < save_.cityCount(); ++i) {
        const CityRecord city = save_.city(i);
        if (city.x() == unit.x() && city.y() == unit.y())
            return EditPlan::refuse("Unit " + std::to_string(id) + " stands in a city; its owner would host or hold a foreign unit.");
    }
    std::vector<std::size_t> group{*index};
    // Units that name this one as their carrier join the group, since otherwise they would stay
    // aboard a foreign unit. The same pass refuses the edit when someone other than the old and
    // the new owner has a unit on the square.
    for (std::size_t i = 0; i < save_.unitCount(); ++i) {
        const UnitRecord other = save_.unit(i);
        if (other.carrier() == id)
            group.push_back(i);
        else if (i != *index && other.x() == unit.x() && other.y() == unit.y() && other.owner() != from && other.owner() != owner)
            return EditPlan::refuse("A unit of a third civilisation shares the square of unit " + std::to_string(id) + ".");
    }
    const auto source = save_.player(from);
    const auto target = save_.player(owner);
    // Counts the group by type, so each count is stored once. For a carrier of type 8 with two
    // units of type 3 it holds 3 → 2 and 8 → 1; a stored count of 5 for type 3 becomes 3. One
    // store per unit would start from 5 each time and end at 4.
    std::map<std::uint32_t, std::int32_t> moved;
    EditPlan plan;
    for (const std::size_t i : group) {
        const UnitRecord member = save_.unit(i);
        // Stores may already be in the plan by now, but refuse returns a fresh one, so none of
        // them reach the caller.
        if (member.isArmy())
            return EditPlan::refuse("Unit " + std::to_string(member.id()) + ", carried by it, is an army.");
        addStore(plan, member.body().place(UnitRecord::kOwner), static_cast<std::uint32_t>(owner));
        plan.changes.push_back({"owner", "unit", member.id(), from, owner});
        ++moved[static_cast<std::uint32_t>(member.type())];
    }
    const auto count = static_cast<std::int32_t>(group.size());
    addStore(plan, source->body().place(PlayerRecord::kUnitsOwned), static_cast<std::uint32_t>(source->unitsOwned() - count));
    addStore(plan, target->body().place(PlayerRecord::kUnitsOwned), static_cast<std::uint32_t>(target->unitsOwned() + count));
    for (const auto& [type, n] : moved) {
        addStore(plan, source->inUseBlock().place(source->unitsOfTypeAt(type), 2), static_cast<std::uint32_t>(source->unitsOfType(type) - n), 2);
        addStore(plan, target->inUseBlock().place(target->unitsOfTypeAt(type), 2), static_cast<std::uint32_t>(target->unitsOfType(type) + n), 2);
    }
    return plan;
}

// --- The map seen ------------------------------------------------------------------------

void MapCopies::check(std::vector<Disagreement>& out) const
{
    if (!save_.layout().map)
        return;
    // Indexed by the position of a bit in the seen mask, so it needs an entry for each bit a mask
    // can have set.
    std::array<std::int32_t, kSlotCount> seen{};
    for (std::size_t k = 0; k < save_.layout().map->tiles.size(); ++k) {
        // Visits only the set bits: mask & (mask - 1) clears the lowest one. A mask of 10 counts
        // for slot 1, becomes 8, counts for slot 3 and ends at 0.
        for (std::uint32_t mask = save_.square(k).seenMask(); mask != 0; mask &= mask - 1)
            ++seen[static_cast<std::size_t>(std::countr_zero(mask))];
    }
    for (const std::int32_t slot : slotsInUse(save_)) {
        const auto player = save_.player(slot);
        if (player->squaresSeen() != seen[static_cast<std::size_t>(slot)])
            disagree(out, "squares seen", "slot", slot, *player->body().place(PlayerRecord::kSquaresSeen),
                     {{"LEAD +140", player->squaresSeen()}, {"visibility masks", seen[static_cast<std::size_t>(slot)]}});
    }
}

EditPlan MapCopies::reveal(std::int32_t slot) const
{
    if (std::string why = civilisationRefusal(save_, slot); !why.empty())
        return EditPlan::refuse(std::move(why));
    if (!save_.layout().map)
        return EditPlan::refuse("Marrow did not reach this save's map.");
    EditPlan plan;
    const std::uint32_t bit = 1u << slot;
    const std::size_t squares = save_.layout().map->tiles.size();
    for (std::size_t k = 0; k < squares; ++k) {
        const MapSquare square = save_.square(k);
        // Only squares the slot has not seen get a store, and the other slots' bits in the mask
        // are kept.
        if ((square.seenMask() & bit) == 0)
            addStore(plan, square.visibility().place(MapSquare::kSeenMask), square.seenMask() | bit);
    }
    // Tested before the count is added, because that store would make the list non-empty even when
    // no square changed.
    if (plan.stores.empty())
        return EditPlan::unchanged("The civilisation has seen every square already.");
    const auto player = save_.player(slot);
    // Every square now carries the bit, so the count is simply the number of squares. The edit is
    // reported as this one change and not square by square.
    addStore(plan, player->body().place(PlayerRecord::kSquaresSeen), static_cast<std::uint32_t>(squares));
    plan.changes.push_back({"squares seen", "slot", slot, player->squaresSeen(), static_cast<std::int64_t>(squares)});
    return plan;
}

std::string describe(const Disagreement& disagreement)
{
    // Builds one line, such as "units of slot 3 (offset 1200): LEAD +368 12, units 11".
    std::string line = disagreement.fact + " of " + disagreement.subjectKind + " " + std::to_string(disagreement.subject)
        + " (offset " + std::to_string(disagreement.offset) + "):";
    bool first = true;
    for (const auto& [name, value] : disagreement.copies) {
        line += first ? " " : ", ";
        first = false;
        line += name + " " + std::to_string(value);
    }
    return line;
}

std::string report(const std::vector<Disagreement>& found)
{
    // An empty list gets a sentence of its own, so the caller always has text to show; every line
    // ends with a line break.
    if (found.empty())
        return "Every copy agrees.\n";
    std::string text;
    for (const Disagreement& disagreement : found)
        text += describe(disagreement) + "\n";
    return text;
}

std::vector<Disagreement> checkGame(const LaterSave& save)
{
    // The checks run independently and append to one list, so the report keeps this order:
    // technologies, buildings, units, map.
    std::vector<Disagreement> out;
    TechnologyCopies(save).check(out);
    BuildingCopies(save).check(out);
    UnitCopies(save).check(out);
    MapCopies(save).check(out);
    return out;
}

} // namespace marrow::later
