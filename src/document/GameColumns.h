#pragma once
// The columns of the game's four tables, in the order `marrow-cli list` writes its keys,
// with the heading a reader sees and, where the column needs one, a note on what it
// shows. Every face lays its tables out from here, so they agree on order and wording.

#include <array>
#include <string_view>

namespace marrow {

struct GameColumn {
    std::string_view key;
    std::string_view heading;
    std::string_view note;  // empty where the heading says it all
};

// What marks a wonder among a city's buildings.
inline constexpr std::string_view kWonderMark = "\u2605";
// What marks a technology a civilisation knows.
inline constexpr std::string_view kKnownMark = "\u2713";

inline constexpr std::array<GameColumn, 14> kCivilisationColumns{{
    {"slot", "Slot", "The civilisation's slot in the save"},
    {"name", "Name", ""},
    {"government", "Government", ""},
    {"era", "Era", "0 to 3"},
    {"techsKnown", "Techs known", "Technologies known"},
    {"researching", "Researching", "The technology being researched"},
    {"cities", "Cities", ""},
    {"units", "Units", ""},
    {"gold", "Gold", ""},
    {"capital", "Capital", "The capital's city id"},
    {"squaresSeen", "Squares seen", ""},
    {"territory", "Territory", "Squares the civilisation owns, water included"},
    {"landShare", "Land share", "Its share of the world's land squares"},
    {"population", "Population", "The sum of its cities' sizes"},
}};

inline constexpr std::array<GameColumn, 9> kCityColumns{{
    {"id", "Id", ""},
    {"name", "Name", ""},
    {"owner", "Owner", ""},
    {"x", "X", ""},
    {"y", "Y", ""},
    {"size", "Size", ""},
    {"specialists", "Specialists", ""},
    {"buildings", "Buildings", "The buildings present; \u2605 marks a wonder"},
    {"culture", "Culture", "The city's own culture"},
}};

inline constexpr std::array<GameColumn, 11> kUnitColumns{{
    {"id", "Id", ""},
    {"type", "Type", ""},
    {"typeIndex", "Type no.", "The unit type's index in the rules"},
    {"owner", "Owner", ""},
    {"nationality", "Nationality", "The nationality the unit record holds"},
    {"x", "X", ""},
    {"y", "Y", ""},
    {"experience", "Experience", ""},
    {"experienceLevel", "Level", "The experience level, 0 to 3"},
    {"damage", "Damage", ""},
    {"carriedBy", "Carried by", "The id of the unit or army carrying it"},
}};

// The technologies' own columns; the table goes on with one column per civilisation
// (the key's "knownBy"), marked where it knows the technology.
inline constexpr std::array<GameColumn, 5> kTechColumns{{
    {"index", "Index", ""},
    {"name", "Name", ""},
    {"era", "Era", "0 to 3"},
    {"cost", "Cost", ""},
    {"prerequisites", "Prerequisites", ""},
}};
inline constexpr std::string_view kKnownByNote = "\u2713: the civilisation knows the technology";

} // namespace marrow
