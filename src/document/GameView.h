#pragma once
// What a save holds of the game itself, read-only, as the game window, `marrow-cli list`
// and the page's tables show it: every civilisation, city, unit and technology. Numbers
// are as stored; names come from the rules in force (decoded with the document's code
// page), else neutral words ("Technology 12"), and an index the rules do not hold says so
// ("Unit type 200 (not in the rules)"). Nothing is read outside a record.
//
// A later save holds all four; an early save's records hold its civilisations and its
// cities' owners and sizes, and the rest is left empty with the reason.

#include "document/FormModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marrow {

class CMarrowDoc;

struct GameCivilisation {
    std::int32_t slot = 0;
    std::string name;
    std::optional<std::string> government;
    std::optional<std::int32_t> era;
    std::optional<std::int32_t> techsKnown;
    std::vector<std::int32_t> techs;  // indices known, ascending
    std::optional<std::string> researching;
    std::int32_t cities = 0;
    std::optional<std::int32_t> units;
    std::int32_t gold = 0;
    std::optional<std::int32_t> capital;
    std::optional<std::int32_t> squaresSeen;
    std::optional<std::int32_t> territory;  // squares it owns, water included
    // The land squares it owns as a share of the world's land squares, to four decimals.
    std::optional<double> landShare;
    std::int32_t population = 0;
};

struct GameCity {
    std::optional<std::int32_t> id;
    std::optional<std::string> name;
    std::int32_t owner = 0;
    std::optional<std::int32_t> x;
    std::optional<std::int32_t> y;
    std::int32_t size = 0;
    std::optional<std::int32_t> specialists;
    std::vector<std::int32_t> buildings;  // indices present, ascending
    std::optional<std::int32_t> culture;
};

// Numbers only: the names of its type and level are the game's (GameContents::unitTypeName,
// levelName), so that a list of thousands of units holds each name once.
struct GameUnit {
    std::int32_t id = 0;
    std::int32_t typeIndex = 0;
    std::int32_t owner = 0;
    std::int32_t nationality = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t experienceLevel = 0;
    std::int32_t damage = 0;
    std::optional<std::int32_t> carriedBy;
};

struct GameTech {
    std::int32_t index = 0;
    std::string name;
    std::optional<std::int32_t> era;
    std::optional<std::int32_t> cost;
    std::vector<std::int32_t> prerequisites;
    std::vector<std::int32_t> knownBy;  // slots 1-31
};

struct GameBuilding {
    std::string name;
    bool greatWonder = false;
    bool smallWonder = false;
};

struct GameContents {
    std::vector<GameCivilisation> civilisations;  // the form's, then slot 0
    std::vector<GameCity> cities;
    std::vector<GameUnit> units;
    std::vector<GameTech> techs;
    std::vector<GameBuilding> buildings;  // by index: names and kinds
    std::vector<std::string> unitTypes;   // by index, named as the units are
    std::vector<std::string> experienceLevels;
    std::vector<std::string> eras;
    // Why units or technologies are not held (empty when they are).
    std::string unitsMissing;
    std::string techsMissing;
    // Where the walk stopped, when it did: what is listed lies before it.
    std::string stopped;

    [[nodiscard]] std::string buildingName(std::int32_t index) const;
    [[nodiscard]] bool isWonder(std::int32_t index) const;
    [[nodiscard]] std::string techName(std::int32_t index) const;
    [[nodiscard]] std::string unitTypeName(std::int32_t index) const;
    [[nodiscard]] std::string levelName(std::int32_t index) const;
};

// The four lists a save's game is shown as.
enum class GameList { Civilisations, Cities, Units, Technologies };

// The contents of the document's save, named as form names civilisations. With only, just
// what that list's rows need is read (a civilisation's row needs all of it): a face that
// prints one list of thousands of units need not read the rest.
[[nodiscard]] GameContents readGame(const CMarrowDoc& doc, const FormModel& form, std::optional<GameList> only = {});

// Why the game of the document cannot be changed: an early save, whose records do not keep
// the copies an edit must set, or a read-only one; empty when the edits may be planned
// (each plan may still refuse).
[[nodiscard]] std::string gameEditRefusal(const CMarrowDoc& doc);
// Why the copies of the document's game cannot be compared; empty when they can.
[[nodiscard]] std::string gameCheckRefusal(const CMarrowDoc& doc);

// Neutral names where the rules give none, and the words for an index they do not hold.
[[nodiscard]] std::string neutralName(std::string_view kind, std::int32_t index);
[[nodiscard]] std::string notInRules(std::string_view kind, std::int32_t index);

} // namespace marrow
