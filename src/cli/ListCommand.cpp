// marrow-cli list: the game's civilisations, cities, units or technologies as a table,
// in JSON (an array of objects whose keys keep the table's column order) or CSV.

#include "CliSupport.h"
#include "Commands.h"
#include "JsonText.h"
#include "text/NameDecoding.h"

#include "document/FormModel.h"
#include "document/GameView.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace marrow::cli {

namespace {

using Row = nlohmann::ordered_json;

template <class T>
Row orNull(const std::optional<T>& value)
{
    return value ? Row(*value) : Row(nullptr);
}

Row civRow(const GameCivilisation& civ)
{
    return Row{{"slot", civ.slot},
               {"name", civ.name},
               {"government", orNull(civ.government)},
               {"era", orNull(civ.era)},
               {"techsKnown", orNull(civ.techsKnown)},
               {"researching", orNull(civ.researching)},
               {"cities", civ.cities},
               {"units", orNull(civ.units)},
               {"gold", civ.gold},
               {"capital", orNull(civ.capital)},
               {"squaresSeen", orNull(civ.squaresSeen)},
               {"territory", orNull(civ.territory)},
               {"landShare", orNull(civ.landShare)},
               {"population", civ.population}};
}

Row cityRow(const GameContents& game, const GameCity& city)
{
    Row buildings = Row::array();
    for (const std::int32_t b : city.buildings)
        buildings.push_back(game.buildingName(b));
    return Row{{"id", orNull(city.id)},           {"name", orNull(city.name)}, {"owner", city.owner},
               {"x", orNull(city.x)},             {"y", orNull(city.y)},       {"size", city.size},
               {"specialists", orNull(city.specialists)}, {"buildings", buildings}, {"culture", orNull(city.culture)}};
}

Row unitRow(const GameUnit& unit)
{
    return Row{{"id", unit.id},
               {"type", unit.type},
               {"typeIndex", unit.typeIndex},
               {"owner", unit.owner},
               {"nationality", unit.nationality},
               {"x", unit.x},
               {"y", unit.y},
               {"experience", unit.experience},
               {"experienceLevel", unit.experienceLevel},
               {"damage", unit.damage},
               {"carriedBy", orNull(unit.carriedBy)}};
}

Row techRow(const GameTech& tech)
{
    return Row{{"index", tech.index},       {"name", tech.name},
               {"era", orNull(tech.era)},   {"cost", orNull(tech.cost)},
               {"prerequisites", tech.prerequisites}, {"knownBy", tech.knownBy}};
}

// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break.
std::string csvField(const Row& value)
{
    std::string text;
    if (value.is_null())
        return text;
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i != 0)
                text += ';';
            text += value[i].is_string() ? value[i].get<std::string>() : value[i].dump();
        }
    } else {
        text = value.dump();
    }
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string csvTable(const Row& rows, const std::vector<std::string>& keys)
{
    std::string text;
    const auto separate = [&text](bool first) {
        if (!first)
            text += ',';
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        separate(i == 0);
        text += keys[i];
    }
    text += "\r\n";
    for (const Row& row : rows) {
        bool first = true;
        for (const auto& [key, value] : row.items()) {
            separate(first);
            first = false;
            text += csvField(value);
        }
        text += "\r\n";
    }
    return text;
}

struct Table {
    Row rows = Row::array();
    std::vector<std::string> keys;
};

// The keys of a table, from a row made of defaults.
template <class Make>
std::vector<std::string> keysOf(const Make& make)
{
    std::vector<std::string> keys;
    const Row row = make();
    for (const auto& [key, value] : row.items())
        keys.push_back(key);
    return keys;
}

} // namespace

int runList(const std::vector<std::string>& arguments)
{
    CommandLine parser("List the civilisations, cities, units or technologies of a save, one row each.");
    parser.addHelpOption();
    parser.addPositionalArgument("WHAT", "civs, cities, units or techs");
    parser.addPositionalArgument("SAVE", "the save file (.sav)");
    parser.addOption({{"civ"}, "Only the civilisation in slot SLOT: its row, its cities, its units or the technologies it knows.", "SLOT"});
    parser.addOption({{"format"}, "json (the default: an array of objects) or csv (a header row, lists joined by ';').", "FORMAT"});
    addEncodingOption(parser);
    addRulesOption(parser);
    if (const auto done = parseArguments(parser, arguments, "list"))
        return *done;
    const std::vector<std::string>& positional = parser.positionalArguments();
    if (positional.size() != 2) {
        printError("marrow-cli list: expected WHAT (civs, cities, units or techs) and one SAVE");
        return kExitUsage;
    }
    const std::string& what = positional[0];
    if (what != "civs" && what != "cities" && what != "units" && what != "techs") {
        printError("marrow-cli list: unknown list \"" + what + "\" (one of civs, cities, units, techs)");
        return kExitUsage;
    }
    const std::string format = parser.isSet("format") ? parser.value("format") : "json";
    if (format != "json" && format != "csv") {
        printError("marrow-cli list: --format " + format + ": one of json, csv");
        return kExitUsage;
    }
    std::optional<std::int32_t> civ;
    if (parser.isSet("civ")) {
        const std::string& text = parser.value("civ");
        const bool digits = !text.empty() && text.size() <= 2 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || std::stoi(text) > 31) {
            printError("marrow-cli list: --civ " + text + ": a slot from 0 to 31");
            return kExitUsage;
        }
        civ = std::stoi(text);
    }
    const auto encoding = chosenEncoding(parser, "list");
    if (!encoding)
        return kExitUsage;

    CMarrowDoc doc;
    PrintingSink sink;
    if (!loadDocument(doc, positional[1], sink, &parser))
        return kExitFileError;
    if (*encoding)
        doc.SetRaceNameEncoding(**encoding);
    const FormModel form(doc, decodeName);
    const GameContents game = readGame(doc, form);
    if (what == "units" && !game.unitsMissing.empty()) {
        printError("marrow-cli list units: " + game.unitsMissing);
        return kExitFileError;
    }
    if (what == "techs" && !game.techsMissing.empty()) {
        printError("marrow-cli list techs: " + game.techsMissing);
        return kExitFileError;
    }
    if (!game.stopped.empty())
        printError("marrow-cli list: the save is listed only as far as Marrow could read it. " + game.stopped);

    Table table;
    if (what == "civs") {
        table.keys = keysOf([] { return civRow({}); });
        for (const GameCivilisation& row : game.civilisations)
            if (!civ || row.slot == *civ)
                table.rows.push_back(civRow(row));
    } else if (what == "cities") {
        table.keys = keysOf([&game] { return cityRow(game, {}); });
        for (const GameCity& row : game.cities)
            if (!civ || row.owner == *civ)
                table.rows.push_back(cityRow(game, row));
    } else if (what == "units") {
        table.keys = keysOf([] { return unitRow({}); });
        for (const GameUnit& row : game.units)
            if (!civ || row.owner == *civ)
                table.rows.push_back(unitRow(row));
    } else {
        table.keys = keysOf([] { return techRow({}); });
        const auto known = [&game, &civ](const GameTech& tech) {
            if (!civ)
                return true;
            for (const GameCivilisation& row : game.civilisations)
                if (row.slot == *civ)
                    return std::binary_search(row.techs.begin(), row.techs.end(), tech.index);
            return false;
        };
        for (const GameTech& row : game.techs)
            if (known(row))
                table.rows.push_back(techRow(row));
    }
    printOut(format == "csv" ? csvTable(table.rows, table.keys) : indentedJson(table.rows));
    return kExitOk;
}

} // namespace marrow::cli
