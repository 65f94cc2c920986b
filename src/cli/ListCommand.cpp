// marrow-cli list: the game's civilisations, cities, units or technologies as a table,
// in JSON (an array of objects whose keys keep the table's column order) or CSV.

#include "CliSupport.h"
#include "Commands.h"
#include "text/NameDecoding.h"

#include "document/FormModel.h"
#include "document/GameTables.h"
#include "document/GameView.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace marrow::cli {

namespace {

// A cell as JSON text. Text goes through the JSON library, which also stands in U+FFFD
// for bytes that are no UTF-8.
void writeJsonCell(const TableCell& cell, std::string& out, std::size_t level)
{
    switch (cell.kind) {
    case TableCell::Kind::Null:
        out += "null";
        return;
    case TableCell::Kind::Integer: {
        char digits[24];
        const auto written = std::to_chars(std::begin(digits), std::end(digits), cell.integer);
        out.append(digits, written.ptr);
        return;
    }
    case TableCell::Kind::Decimal:
        out += nlohmann::json(cell.decimal).dump();
        return;
    case TableCell::Kind::Text:
        // Most names are plain ASCII that needs no escape: written as they are.
        if (std::all_of(cell.text.begin(), cell.text.end(),
                        [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; })) {
            out += '"';
            out += cell.text;
            out += '"';
        } else {
            out += nlohmann::json(cell.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        return;
    case TableCell::Kind::List: {
        const std::string indent(4 * (level + 1), ' ');
        out += "[\n";
        for (std::size_t i = 0; i < cell.items.size(); ++i) {
            out += indent;
            writeJsonCell(cell.items[i], out, level + 1);
            out += i + 1 < cell.items.size() ? ",\n" : "\n";
        }
        out.append(4 * level, ' ');
        out += ']';
        return;
    }
    }
}

// An array of objects whose keys keep the table's column order, laid out as every JSON
// marrow-cli prints (four spaces a level). Written straight out, a row at a time: a tree
// of 8,000 rows cost several times the reading of the save.
// Printed as it is written, a block at a time: a list of thousands of rows held whole
// costs its copying as it grows.
void flushBlock(std::string& out)
{
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    if (out.size() >= kBlock) {
        printOut(out);
        out.clear();
    }
}

void printJsonTable(const GameContents& game, GameList list, std::optional<std::int32_t> civ)
{
    std::vector<std::string> keys;
    for (const std::string& key : gameTableKeys(list))
        keys.push_back("        " + nlohmann::json(key).dump() + ": ");
    std::string out = "[";
    bool first = true;
    forEachGameRow(game, list, civ, [&](const std::vector<TableCell>& cells) {
        out += first ? "\n    {\n" : ",\n    {\n";
        first = false;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            out += keys[i];
            writeJsonCell(cells[i], out, 2);
            out += i + 1 < keys.size() ? ",\n" : "\n";
        }
        out += "    }";
        flushBlock(out);
    });
    out += "\n]\n";
    printOut(out);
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

void printCsvTable(const GameContents& game, GameList list, std::optional<std::int32_t> civ)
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
    line(gameTableKeys(list), [](const std::string& key) { return key; });
    forEachGameRow(game, list, civ, [&line, &text](const std::vector<TableCell>& cells) {
        line(cells, [](const TableCell& cell) { return cellText(cell, ";"); });
        flushBlock(text);
    });
    printOut(text);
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
    const GameContents game = readGame(doc, form, *list);
    if (const std::string& missing = missingReason(game, *list); !missing.empty()) {
        printError("marrow-cli list " + what + ": " + missing);
        return kExitFileError;
    }
    if (const std::string note = stoppedNote(game); !note.empty())
        printError("marrow-cli list: " + note);

    if (format == "csv")
        printCsvTable(game, *list, civ);
    else
        printJsonTable(game, *list, civ);
    return kExitOk;
}

} // namespace marrow::cli
