// marrow-cli list: the game's civilisations, cities, units or technologies as a table,
// in JSON (an array of objects whose keys keep the table's column order) or CSV.

#include "CliSupport.h"
#include "Commands.h"
#include "JsonText.h"
#include "text/NameDecoding.h"

#include "document/FormModel.h"
#include "document/GameTables.h"
#include "document/GameView.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace marrow::cli {

namespace {

using Json = nlohmann::ordered_json;

Json jsonCell(const TableCell& cell)
{
    switch (cell.kind) {
    case TableCell::Kind::Null:
        return nullptr;
    case TableCell::Kind::Integer:
        return cell.integer;
    case TableCell::Kind::Decimal:
        return cell.decimal;
    case TableCell::Kind::Text:
        return cell.text;
    case TableCell::Kind::List: {
        Json items = Json::array();
        for (const TableCell& item : cell.items)
            items.push_back(jsonCell(item));
        return items;
    }
    }
    return nullptr;
}

// An array of objects whose keys keep the table's column order.
Json jsonTable(const GameTable& table)
{
    Json rows = Json::array();
    for (const std::vector<TableCell>& cells : table.rows) {
        Json row = Json::object();
        for (std::size_t i = 0; i < table.keys.size(); ++i)
            row[table.keys[i]] = jsonCell(cells[i]);
        rows.push_back(std::move(row));
    }
    return rows;
}

// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text)
{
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

std::string csvTable(const GameTable& table)
{
    std::string text;
    const auto line = [&text](const auto& fields, const auto& field) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i != 0)
                text += ',';
            text += csvField(field(fields[i]));
        }
        text += "\r\n";
    };
    line(table.keys, [](const std::string& key) { return key; });
    for (const std::vector<TableCell>& cells : table.rows)
        line(cells, [](const TableCell& cell) { return cellText(cell, ";"); });
    return text;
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
    const std::optional<GameList> list = gameListNamed(what);
    if (!list) {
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
    if (const std::string& missing = missingReason(game, *list); !missing.empty()) {
        printError("marrow-cli list " + what + ": " + missing);
        return kExitFileError;
    }
    if (const std::string note = stoppedNote(game); !note.empty())
        printError("marrow-cli list: " + note);

    const GameTable table = gameTable(game, *list, civ);
    printOut(format == "csv" ? csvTable(table) : indentedJson(jsonTable(table)));
    return kExitOk;
}

} // namespace marrow::cli
