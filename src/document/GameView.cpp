/*
 * Turns a save into a GameContents of plain values, and words the refusals for editing or
 * comparing that save. readGame picks the path: a later save goes through LaterGameReader, an
 * early one through readEarlyGame, which fills only civilisations, cities and the reasons for what
 * is absent. The later path runs in a fixed order: name tables, technologies, cities and units
 * come before the civilisations, whose totals are counted from the cities and units already in the
 * result. Lookups by index are bounds-checked, so an index the rules lack yields marked words
 * instead of a failure.
 */
#include "GameView.h"

#include "document/CMarrowDoc.h"
#include "later/LaterSave.h"
#include "later/copies/GameCopies.h"
#include "records/EarlySave.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>

namespace marrow {

// The index is appended as it stands, negative ones included: "Era" and 2 give "Era 2".
std::string neutralName(std::string_view kind, std::int32_t index)
{
    return std::string(kind) + " " + std::to_string(index);
}

std::string notInRules(std::string_view kind, std::int32_t index)
{
    return neutralName(kind, index) + " (not in the rules)";
}

// Indices come from the save as stored and may lie outside the table, so both ends are checked
// before the element is read.
std::string GameContents::buildingName(std::int32_t index) const
{
    if (index >= 0 && static_cast<std::size_t>(index) < buildings.size())
        return buildings[static_cast<std::size_t>(index)].name;
    return notInRules("Building", index);
}

// An index outside the table counts as no wonder, so a caller can ask about a stored index without
// checking it first.
bool GameContents::isWonder(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= buildings.size())
        return false;
    const GameBuilding& building = buildings[static_cast<std::size_t>(index)];
    return building.greatWonder || building.smallWonder;
}

// Depends on techs, which readGame fills only when technologies or civilisations are asked for.
// After a read for units alone the table is empty, and index 5 comes back as "Technology 5 (not in
// the rules)".
std::string GameContents::techName(std::int32_t index) const
{
    if (index >= 0 && static_cast<std::size_t>(index) < techs.size())
        return techs[static_cast<std::size_t>(index)].name;
    return notInRules("Technology", index);
}

// The table holds finished names, decoded or neutral, so nothing is decoded here. It stays empty
// for an early save, where each index gets the marked words.
std::string GameContents::unitTypeName(std::int32_t index) const
{
    if (index >= 0 && static_cast<std::size_t>(index) < unitTypes.size())
        return unitTypes[static_cast<std::size_t>(index)];
    return notInRules("Unit type", index);
}

std::string GameContents::levelName(std::int32_t index) const
{
    if (index >= 0 && static_cast<std::size_t>(index) < experienceLevels.size())
        return experienceLevels[static_cast<std::size_t>(index)];
    return notInRules("Level", index);
}

std::string gameEditRefusal(const CMarrowDoc& doc)
{
    // Tested before the read-only state, so an early save gets this sentence even when it is
    // read-only as well.
    if (doc.Later() == nullptr)
        return "An early save's records do not keep the copies this edit must set; Marrow changes the game of later saves only.";
    // The read-only reason as the form gives it, word for word, so that a face that shows
    // both can say it once.
    if (doc.IsReadOnly())
        return doc.ReadOnlyReason();
    return {};
}

// Being read-only is no bar here, since comparing changes nothing; only an early save or a walk
// that stopped short refuses.
std::string gameCheckRefusal(const CMarrowDoc& doc)
{
    const later::LaterSave* save = doc.Later();
    if (save == nullptr)
        return "An early save's records keep no copies of its technologies, buildings or units that Marrow knows: "
               "it checks saves of the later generation.";
    if (save->layout().stop)
        return "Marrow could not read the whole save, so its copies cannot be compared. " + doc.ReadOnlyReason();
    return {};
}

namespace {

constexpr const char* kEarlyUnits = "An early save's records do not say what its units are: Marrow lists units of the later generation only.";
constexpr const char* kEarlyTechs = "An early save's records do not say which technologies are known: Marrow lists technologies of the later generation only.";

// Names one table of the rules: the stored name decoded, a neutral word where the rules
// have no such table, and the index marked where they have the table but not the index.
class TableNames {
public:
    // The form, the kind's characters and the names vector are not copied and must outlive this
    // object. The count matters only when names is null or empty.
    TableNames(const FormModel& form, std::string_view kind, const std::vector<std::string>* names, std::int32_t count)
        : form_(form), kind_(kind), names_(names), count_(count) {}

    // With three names, index 1 gives the decoded name and index 7 gives "Technology 7 (not in the
    // rules)". With no names and a count of 3, index 1 gives "Technology 1" and index 7 is marked
    // again.
    [[nodiscard]] std::string operator()(std::int32_t index) const
    {
        if (names_ != nullptr && !names_->empty()) {
            if (index >= 0 && static_cast<std::size_t>(index) < names_->size())
                return form_.decodedName((*names_)[static_cast<std::size_t>(index)]);
            return notInRules(kind_, index);
        }
        if (index < 0 || index >= count_)
            return notInRules(kind_, index);
        return neutralName(kind_, index);
    }

private:
    const FormModel& form_;
    std::string_view kind_;
    const std::vector<std::string>* names_;
    std::int32_t count_;
};

// Keeps the order of the rules, so a position in the result is still the rule's index, which the
// lookup in TableNames relies on.
template <class Rule>
std::vector<std::string> namesOf(const std::vector<Rule>& rules)
{
    std::vector<std::string> names;
    names.reserve(rules.size());
    for (const Rule& rule : rules)
        names.push_back(rule.name);
    return names;
}

// Civilisations as the form lists them, then slot 0.
std::vector<GameCivilisation> civilisationRows(const FormModel& form)
{
    std::vector<GameCivilisation> rows;
    std::optional<GameCivilisation> barbarians;
    for (const FormCiv& civ : form.everyCivilisation()) {
        GameCivilisation row;
        row.slot = civ.slot;
        row.name = civ.name;
        row.gold = civ.gold;
        // An unlisted civilisation is dropped unless it is slot 0, which is held back until the
        // loop ends so that it comes last wherever the form has it.
        if (civ.listed)
            rows.push_back(std::move(row));
        else if (civ.slot == 0)
            barbarians = std::move(row);
    }
    if (barbarians)
        rows.push_back(std::move(*barbarians));
    return rows;
}

// Scaling by 10000 before rounding keeps four decimals: 1 of 3 becomes 3333.33, then 3333, then
// 0.3333. A whole of zero, as on a map without land, gives 0.0 and avoids the division.
double roundedShare(std::int64_t part, std::int64_t whole)
{
    if (whole <= 0)
        return 0.0;
    return std::round(static_cast<double>(part) / static_cast<double>(whole) * 10000.0) / 10000.0;
}

class LaterGameReader {
public:
    // rules_ may be null, so each name list falls back to an empty vector, which makes TableNames
    // use neutral words.
    LaterGameReader(const later::LaterSave& save, const FormModel& form)
        : save_(save)
        , form_(form)
        , rules_(later::factRules(save))
        , techNames_(namesOf(rules_ ? rules_->techs : std::vector<later::TechRule>{}))
        , unitTypeNames_(rules_ ? rules_->unitTypes : std::vector<std::string>{})
        , levelNames_(namesOf(rules_ ? rules_->experienceLevels : std::vector<later::ExperienceRule>{}))
        , governmentNames_(rules_ ? rules_->governments : std::vector<std::string>{})
    {
    }

    GameContents read(std::optional<GameList> only)
    {
        // No list, or the civilisations' list, asks for everything; any other asks for itself
        // alone. With Units, only unitsInto runs of the steps guarded by this test, while the name
        // tables below are filled regardless.
        const auto needs = [only](GameList list) { return !only || *only == list || *only == GameList::Civilisations; };
        GameContents game;
        // These counts come from the save's own block, the names from rules_. The two are separate
        // pointers and each is tested for null on its own.
        const later::RulesBlock* layoutRules = save_.rules();
        const std::int32_t techCount = layoutRules ? layoutRules->techCount : 0;
        const std::int32_t buildingCount = layoutRules ? layoutRules->bldgCount : 0;
        const std::int32_t unitTypeCount = layoutRules ? layoutRules->prtoCount : 0;
        const TableNames techName(form_, "Technology", &techNames_, techCount);
        const TableNames unitTypeName(form_, "Unit type", &unitTypeNames_, unitTypeCount);
        const TableNames levelName(form_, "Level", &levelNames_, 4);
        // No count is at hand for governments, so the upper limit is left open: without names, an
        // index such as 6 reads "Government 6".
        const TableNames governmentName(form_, "Government", &governmentNames_, std::numeric_limits<std::int32_t>::max());

        buildingsInto(game, buildingCount);
        for (std::int32_t type = 0; type < std::max(unitTypeCount, 0); ++type)
            game.unitTypes.push_back(unitTypeName(type));
        // At least four levels are listed. With no names they read "Level 0" to "Level 3"; with
        // six names, all six are listed.
        for (std::int32_t level = 0; level < static_cast<std::int32_t>(std::max<std::size_t>(levelNames_.size(), 4)); ++level)
            game.experienceLevels.push_back(levelName(level));
        // Without era names four neutral ones stand in, and the size test in the loop then keeps
        // the empty vector from being indexed.
        const std::size_t eras = rules_ != nullptr && !rules_->eras.empty() ? rules_->eras.size() : 4;
        for (std::size_t era = 0; era < eras; ++era)
            game.eras.push_back(rules_ != nullptr && era < rules_->eras.size() ? form_.decodedName(rules_->eras[era])
                                                                              : neutralName("Era", static_cast<std::int32_t>(era)));
        if (needs(GameList::Technologies))
            techsInto(game, techCount, techName);
        if (needs(GameList::Cities))
            citiesInto(game);
        if (needs(GameList::Units))
            unitsInto(game);
        // The civilisations' rows also say which technologies each knows (the barbarians'
        // only there), which the technologies listed for one civilisation are picked by.
        if (needs(GameList::Technologies))
            civilisationsInto(game, techName, governmentName, !only || *only == GameList::Civilisations);
        // A walk that stopped short is no failure: the rows gathered so far are returned with the
        // reason beside them.
        if (save_.layout().stop)
            game.stopped = later::describeReadOnlyReason(*save_.layout().stop);
        return game;
    }

private:
    void buildingsInto(GameContents& game, std::int32_t count) const
    {
        // When the rules name buildings, their number decides and count is ignored. Otherwise
        // count neutral entries are made, none of them a wonder, as nothing tells their kind.
        const bool named = rules_ != nullptr && !rules_->buildings.empty();
        const std::int32_t shown = named ? static_cast<std::int32_t>(rules_->buildings.size()) : std::max(count, 0);
        for (std::int32_t b = 0; b < shown; ++b) {
            if (named) {
                const later::BuildingRule& rule = rules_->buildings[static_cast<std::size_t>(b)];
                game.buildings.push_back({form_.decodedName(rule.name), rule.greatWonder(), rule.smallWonder()});
            } else {
                game.buildings.push_back({neutralName("Building", b), false, false});
            }
        }
    }

    void techsInto(GameContents& game, std::int32_t count, const TableNames& techName) const
    {
        const auto arrays = save_.gameArrays();
        for (std::int32_t t = 0; t < std::max(count, 0); ++t) {
            GameTech tech;
            tech.index = t;
            tech.name = techName(t);
            // A technology beyond the rules' list still gets its row, with era and cost left null
            // and no prerequisites.
            if (rules_ != nullptr && static_cast<std::size_t>(t) < rules_->techs.size()) {
                const later::TechRule& rule = rules_->techs[static_cast<std::size_t>(t)];
                tech.era = rule.era;
                tech.cost = rule.cost;
                // Negative entries are unused places and are left out, so the list may be shorter
                // than the rule's array.
                for (const std::int32_t prerequisite : rule.prerequisites)
                    if (prerequisite >= 0)
                        tech.prerequisites.push_back(prerequisite);
            }
            if (arrays) {
                // One bit per slot: a mask of binary 1010 gives slots 1 and 3. The loop starts at
                // 1, so the barbarians' bit is passed over; their knowledge appears only in their
                // own row.
                const std::uint32_t mask = arrays->techMask(static_cast<std::uint32_t>(t));
                for (std::int32_t slot = 1; slot < static_cast<std::int32_t>(later::kSlotCount); ++slot)
                    if ((mask >> slot) & 1u)
                        tech.knownBy.push_back(slot);
            }
            game.techs.push_back(std::move(tech));
        }
    }

    void citiesInto(GameContents& game) const
    {
        game.cities.reserve(save_.cityCount());
        for (std::size_t i = 0; i < save_.cityCount(); ++i) {
            const later::CityRecord record = save_.city(i);
            GameCity city;
            city.id = record.id();
            city.name = form_.decodedName(record.name());
            city.owner = record.owner();
            city.x = record.x();
            city.y = record.y();
            city.size = record.size();
            city.specialists = record.specialists();
            // Culture is asked for per civilisation, so the owner must have been read before this
            // line.
            city.culture = record.culture(city.owner);
            // Walking the indices upwards gives the ascending order that GameCity::buildings
            // promises.
            for (std::uint32_t b = 0; b < record.buildings(); ++b)
                if (record.hasBuilding(b))
                    city.buildings.push_back(static_cast<std::int32_t>(b));
            game.cities.push_back(std::move(city));
        }
    }

    void unitsInto(GameContents& game) const
    {
        game.units.reserve(save_.unitCount());
        for (std::size_t i = 0; i < save_.unitCount(); ++i) {
            const later::UnitRecord record = save_.unit(i);
            GameUnit unit;
            unit.id = record.id();
            unit.typeIndex = record.type();
            unit.owner = record.owner();
            unit.nationality = record.nationality();
            unit.x = record.x();
            unit.y = record.y();
            unit.experienceLevel = record.experience();
            unit.damage = record.damage();
            // A negative carrier means the unit is not carried; carriedBy then stays null, so it
            // cannot be taken for a unit's id.
            if (const std::int32_t carrier = record.carrier(); carrier >= 0)
                unit.carriedBy = carrier;
            game.units.push_back(unit);
        }
    }

    // `withTerritory`: the map is walked for the civilisations' own table only; the
    // technologies listed for one take no more than what it knows.
    void civilisationsInto(GameContents& game, const TableNames& techName, const TableNames& governmentName,
                           bool withTerritory) const
    {
        // Territory reaches over coastal water; its share is of the land alone, so that the
        // shares of all civilisations sum to at most 1.
        std::map<std::int32_t, std::int32_t> territory;
        std::map<std::int32_t, std::int64_t> ownedLand;
        std::int64_t land = 0;
        // The map may be absent even when territory is wanted. Territory and share then stay null,
        // which differs from a civilisation that owns nothing and gets 0.
        const bool mapWalked = withTerritory && save_.layout().map;
        if (mapWalked) {
            for (std::size_t k = 0; k < save_.layout().map->tiles.size(); ++k) {
                const later::MapSquare square = save_.square(k);
                const bool water = square.isWater();
                if (!water)
                    ++land;
                // Owner 0 is taken as unowned: such a square still counts towards the world's land
                // but towards no civilisation's territory.
                if (square.owner() != 0) {
                    ++territory[square.owner()];
                    if (!water)
                        ++ownedLand[square.owner()];
                }
            }
        }
        const auto arrays = save_.gameArrays();
        game.civilisations = civilisationRows(form_);
        for (GameCivilisation& civ : game.civilisations) {
            // A row without a player record keeps its name and gold, while its optional fields
            // stay null.
            const auto player = save_.player(civ.slot);
            if (!player)
                continue;
            civ.government = governmentName(player->government());
            civ.era = player->era();
            if (const std::int32_t researching = player->researching(); researching >= 0)
                civ.researching = techName(researching);
            if (arrays) {
                for (std::uint32_t t = 0; t < arrays->techs(); ++t)
                    if (arrays->knows(civ.slot, t))
                        civ.techs.push_back(static_cast<std::int32_t>(t));
            }
            civ.techsKnown = static_cast<std::int32_t>(civ.techs.size());
            if (const std::int32_t capital = player->capital(); capital >= 0)
                civ.capital = capital;
            civ.squaresSeen = player->squaresSeen();
            // The zero marks that a player record was found; the last loop replaces it with the
            // real count and leaves null rows null.
            civ.units = 0;
            if (mapWalked) {
                // A slot that owns no square is missing from the map, and the lookup then yields
                // 0. Owning 30 of 240 land squares gives a share of 0.125.
                civ.territory = territory[civ.slot];
                civ.landShare = roundedShare(ownedLand[civ.slot], land);
            }
        }
        // Cities and population are complete only if citiesInto ran before. A city whose owner has
        // no row is counted nowhere.
        for (const GameCity& city : game.cities) {
            for (GameCivilisation& civ : game.civilisations) {
                if (civ.slot == city.owner) {
                    ++civ.cities;
                    civ.population += city.size;
                }
            }
        }
        // Units are tallied by owner in one pass, so thousands of them are not compared with each
        // civilisation in turn.
        std::map<std::int32_t, std::int32_t> units;
        for (const GameUnit& unit : game.units)
            ++units[unit.owner];
        for (GameCivilisation& civ : game.civilisations)
            if (civ.units)
                civ.units = units[civ.slot];
    }

    const later::LaterSave& save_;
    const FormModel& form_;
    // Must stay declared before the name vectors: members are initialised in declaration order,
    // and the vectors are built from this pointer.
    const later::RulesBlock* rules_;
    std::vector<std::string> techNames_;
    std::vector<std::string> unitTypeNames_;
    std::vector<std::string> levelNames_;
    std::vector<std::string> governmentNames_;
};

// The city's id, name and position stay null, as do the civilisations' optional fields. A negative
// citizen count is raised to 0 so that it cannot lower the population.
GameContents readEarlyGame(const EarlySave& save, const FormModel& form)
{
    GameContents game;
    game.unitsMissing = kEarlyUnits;
    game.techsMissing = kEarlyTechs;
    game.civilisations = civilisationRows(form);
    for (const CCITYGROUP& group : save.CityList) {
        GameCity city;
        city.owner = group.GetOwner();
        city.size = std::max(group.Popd.GetCitizenCount(), 0);
        for (GameCivilisation& civ : game.civilisations) {
            if (civ.slot == city.owner) {
                ++civ.cities;
                civ.population += city.size;
            }
        }
        game.cities.push_back(std::move(city));
    }
    return game;
}

} // namespace

// A null Later() is what marks an early save, and only then is Early() used.
GameContents readGame(const CMarrowDoc& doc, const FormModel& form, std::optional<GameList> only)
{
    if (const later::LaterSave* save = doc.Later())
        return LaterGameReader(*save, form).read(only);
    return readEarlyGame(doc.Early(), form);
}

} // namespace marrow
