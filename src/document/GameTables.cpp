/*
 * Lays the game's civilisations, cities, units and technologies out as rows of typed cells, and
 * writes cells as text. forEachGameRow picks the rows, builds each with the row function of its
 * list and passes it to a visitor; gameTable is the visitor that collects them under their keys.
 * Cells and keys are matched by position alone, so a row function and its list in gameTableKeys
 * must change together. The kind of each cell then decides how cellText writes it and whether
 * isNumericColumn counts its column as numbers.
 */
#include "GameTables.h"

#include "document/GameView.h"

#include <algorithm>
#include <cmath>

namespace marrow {

namespace {

TableCell integer(std::int64_t value)
{
    TableCell cell;
    cell.kind = TableCell::Kind::Integer;
    cell.integer = value;
    return cell;
}

TableCell text(std::string value)
{
    TableCell cell;
    cell.kind = TableCell::Kind::Text;
    cell.text = std::move(value);
    return cell;
}

TableCell decimal(double value)
{
    TableCell cell;
    cell.kind = TableCell::Kind::Decimal;
    cell.decimal = value;
    return cell;
}

// A missing value becomes a default-made cell instead of a 0, so that "not known" and "none" stay
// apart in a table. The two overloads below do the same for text and decimals.
TableCell orNull(const std::optional<std::int32_t>& value)
{
    return value ? integer(*value) : TableCell{};
}

TableCell orNull(const std::optional<std::string>& value)
{
    return value ? text(*value) : TableCell{};
}

TableCell orNull(const std::optional<double>& value)
{
    return value ? decimal(*value) : TableCell{};
}

// No values give a list cell without items, not a missing cell.
TableCell integers(const std::vector<std::int32_t>& values)
{
    TableCell cell;
    cell.kind = TableCell::Kind::List;
    for (const std::int32_t value : values)
        cell.items.push_back(integer(value));
    return cell;
}

std::vector<TableCell> civRow(const GameCivilisation& civ)
{
    return {integer(civ.slot),        text(civ.name),          orNull(civ.government),  orNull(civ.era),
            orNull(civ.techsKnown),   orNull(civ.researching), integer(civ.cities),     orNull(civ.units),
            integer(civ.gold),        orNull(civ.capital),     orNull(civ.squaresSeen), orNull(civ.territory),
            orNull(civ.landShare),    integer(civ.population)};
}

// Building numbers are replaced by names here, so a reader of the row no longer has the number to
// look up. That is why the wonder flag is set on each item.
std::vector<TableCell> cityRow(const GameContents& game, const GameCity& city)
{
    TableCell buildings;
    buildings.kind = TableCell::Kind::List;
    for (const std::int32_t b : city.buildings) {
        TableCell building = text(game.buildingName(b));
        building.wonder = game.isWonder(b);
        buildings.items.push_back(std::move(building));
    }
    return {orNull(city.id), orNull(city.name), integer(city.owner),         orNull(city.x),       orNull(city.y),
            integer(city.size), orNull(city.specialists), std::move(buildings), orNull(city.culture)};
}

// The experience level fills two cells, first as its name and then as its number. The type does
// likewise, with name before index.
std::vector<TableCell> unitRow(const GameContents& game, const GameUnit& unit)
{
    return {integer(unit.id),    text(game.unitTypeName(unit.typeIndex)), integer(unit.typeIndex), integer(unit.owner),
            integer(unit.nationality), integer(unit.x), integer(unit.y), text(game.levelName(unit.experienceLevel)),
            integer(unit.experienceLevel), integer(unit.damage), orNull(unit.carriedBy)};
}

// The last cell holds the slots that know the technology as one list, under the single key
// "knownBy".
std::vector<TableCell> techRow(const GameTech& tech)
{
    return {integer(tech.index), text(tech.name), orNull(tech.era), orNull(tech.cost),
            integers(tech.prerequisites), integers(tech.knownBy)};
}

} // namespace

std::optional<GameList> gameListNamed(std::string_view name)
{
    if (name == "civs")
        return GameList::Civilisations;
    if (name == "cities")
        return GameList::Cities;
    if (name == "units")
        return GameList::Units;
    if (name == "techs")
        return GameList::Technologies;
    return std::nullopt;
}

// Returns a reference, so the empty answer has to be a static string that outlives the call. The
// other two answers live in game and are valid only as long as it is.
const std::string& missingReason(const GameContents& game, GameList list)
{
    static const std::string held;
    if (list == GameList::Units)
        return game.unitsMissing;
    if (list == GameList::Technologies)
        return game.techsMissing;
    return held;
}

std::string stoppedNote(const GameContents& game)
{
    if (game.stopped.empty())
        return {};
    return "The save is listed only as far as Marrow could read it. " + game.stopped;
}

// The order here is the order of the cells in civRow, cityRow, unitRow and techRow. A key added or
// moved in one place only would put headings over the wrong values.
std::vector<std::string> gameTableKeys(GameList list)
{
    switch (list) {
    case GameList::Civilisations:
        return {"slot", "name", "government", "era", "techsKnown", "researching", "cities",
                "units", "gold", "capital", "squaresSeen", "territory", "landShare", "population"};
    case GameList::Cities:
        return {"id", "name", "owner", "x", "y", "size", "specialists", "buildings", "culture"};
    case GameList::Units:
        return {"id", "type", "typeIndex", "owner", "nationality", "x", "y", "experience", "experienceLevel", "damage", "carriedBy"};
    case GameList::Technologies:
        return {"index", "name", "era", "cost", "prerequisites", "knownBy"};
    }
    return {};
}

// Without civ every row of the list is visited, in stored order. With it, civilisations are
// matched by slot, cities and units by owner, and technologies by what that civilisation knows.
// Rows are built one at a time, so a visitor can write them out without holding the whole table.
void forEachGameRow(const GameContents& game, GameList list, std::optional<std::int32_t> civ, const GameRowVisitor& visit)
{
    switch (list) {
    case GameList::Civilisations:
        for (const GameCivilisation& row : game.civilisations)
            if (!civ || row.slot == *civ)
                visit(civRow(row));
        break;
    case GameList::Cities:
        for (const GameCity& row : game.cities)
            if (!civ || row.owner == *civ)
                visit(cityRow(game, row));
        break;
    case GameList::Units:
        for (const GameUnit& row : game.units)
            if (!civ || row.owner == *civ)
                visit(unitRow(game, row));
        break;
    case GameList::Technologies: {
        // The barbarians' knowledge is only in their civilisation's row, so a civilisation's
        // technologies come from its row, not from knownBy.
        const std::vector<std::int32_t>* known = nullptr;
        // Stands in when civ names a slot without a row, so that no technology is listed. A null
        // known means something else: no filter, hence all technologies. It is declared out here
        // because known may still point to it in the loop below.
        std::vector<std::int32_t> none;
        if (civ) {
            known = &none;
            for (const GameCivilisation& row : game.civilisations)
                if (row.slot == *civ)
                    known = &row.techs;
        }
        // The binary search relies on the civilisation's techs being in ascending order; in an
        // unsorted list, known technologies could be passed over.
        for (const GameTech& row : game.techs)
            if (!known || std::binary_search(known->begin(), known->end(), row.index))
                visit(techRow(row));
        break;
    }
    }
}

GameTable gameTable(const GameContents& game, GameList list, std::optional<std::int32_t> civ)
{
    GameTable table;
    table.keys = gameTableKeys(list);
    forEachGameRow(game, list, civ, [&table](std::vector<TableCell> row) { table.rows.push_back(std::move(row)); });
    return table;
}

// A missing cell gives empty text. The wonder flag is not written, so a face that marks wonders
// has to read it from the cell.
std::string cellText(const TableCell& cell, std::string_view separator)
{
    switch (cell.kind) {
    case TableCell::Kind::Null:
        return {};
    case TableCell::Kind::Integer:
        return std::to_string(cell.integer);
    case TableCell::Kind::Decimal: {
        // Written from its ten-thousandths, trailing zeros dropped but one: the shortest
        // text that reads back, as JSON writes a share.
        const auto tenThousandths = static_cast<std::int64_t>(std::llround(cell.decimal * 10000.0));
        // The sign is taken off first, so that the remainder and the quotient below are not
        // negative.
        const std::int64_t magnitude = tenThousandths < 0 ? -tenThousandths : tenThousandths;
        // The remainder loses its leading zeros as a number and gets them back on the next line.
        // For 0.0005 it is 5, padded to "0005"; for 0.25 it is "2500", cut to "25"; for 2.0 it is
        // "0000", cut to a single "0", which gives "2.0".
        std::string fraction = std::to_string(magnitude % 10000);
        fraction.insert(0, 4 - fraction.size(), '0');
        while (fraction.size() > 1 && fraction.back() == '0')
            fraction.pop_back();
        // The sign is written by itself because the whole part can be 0: -0.5 is -5000
        // ten-thousandths, and 5000 / 10000 alone would lose the minus. A value that rounds to 0
        // gets no sign.
        std::string written = tenThousandths < 0 ? "-" : "";
        written += std::to_string(magnitude / 10000);
        written += '.';
        written += fraction;
        return written;
    }
    case TableCell::Kind::Text:
        return cell.text;
    case TableCell::Kind::List: {
        std::string joined;
        for (std::size_t i = 0; i < cell.items.size(); ++i) {
            if (i != 0)
                joined += separator;
            // Items are written by the same rules, and a list inside a list would use the same
            // separator.
            joined += cellText(cell.items[i], separator);
        }
        return joined;
    }
    }
    return {};
}

// Missing cells do not speak against a column, so one with nothing but missing cells, or a table
// without rows, counts as numeric. The column must exist in every row, as the index is not
// checked.
bool isNumericColumn(const GameTable& table, std::size_t column)
{
    return std::all_of(table.rows.begin(), table.rows.end(), [column](const std::vector<TableCell>& row) {
        const TableCell::Kind kind = row[column].kind;
        return kind == TableCell::Kind::Null || kind == TableCell::Kind::Integer || kind == TableCell::Kind::Decimal;
    });
}

} // namespace marrow
