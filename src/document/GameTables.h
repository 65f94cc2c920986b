#pragma once
// The game's contents as the four tables `marrow-cli list` prints and the page shows:
// fixed keys in a fixed order, one row per civilisation, city, unit or technology, and a
// cell that is null where there is none. One home for the rows, so that the faces agree.

#include "document/GameView.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrow {

struct TableCell {
    enum class Kind { Null, Integer, Decimal, Text, List };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double decimal = 0.0;  // kept to four decimals (a share)
    std::string text;
    std::vector<TableCell> items;  // a list's: integers or texts
    bool wonder = false;           // a building that is a wonder, which the faces mark
};

struct GameTable {
    std::vector<std::string> keys;
    std::vector<std::vector<TableCell>> rows;  // a cell per key
};

// "civs", "cities", "units", "techs": the names the CLI and the page use.
[[nodiscard]] std::optional<GameList> gameListNamed(std::string_view name);

// Why the save does not hold the list (an early save's units and technologies); empty when it does.
[[nodiscard]] const std::string& missingReason(const GameContents& game, GameList list);

// What the lists say of a save whose walk stopped short; empty when it did not.
[[nodiscard]] std::string stoppedNote(const GameContents& game);

// The list's keys, in their order.
[[nodiscard]] std::vector<std::string> gameTableKeys(GameList list);

// The list's rows; with civ, only that civilisation's row, cities or units, or the
// technologies it knows. The keys are there even when the list is missing or empty.
[[nodiscard]] GameTable gameTable(const GameContents& game, GameList list, std::optional<std::int32_t> civ = {});
// The same rows one at a time, for a face that writes them out as they come: a long list
// held whole costs more than reading the save.
using GameRowVisitor = std::function<void(std::vector<TableCell>)>;
void forEachGameRow(const GameContents& game, GameList list, std::optional<std::int32_t> civ, const GameRowVisitor& visit);

// A cell as text: nothing for null, a list's items joined by separator, a decimal as JSON
// writes it (shortest, with a point: "0.0", "0.125").
[[nodiscard]] std::string cellText(const TableCell& cell, std::string_view separator);

// Whether every cell of a column that is not null is a number, so that it sorts as one.
[[nodiscard]] bool isNumericColumn(const GameTable& table, std::size_t column);

} // namespace marrow
