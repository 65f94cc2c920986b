#pragma once
// One entry of the form's civilisation list.

#include <array>
#include <cstdint>
#include <string>

namespace marrow {

// What a civilisation is called where its rules give no name.
[[nodiscard]] inline std::string unnamedCivilisation(std::int32_t slot)
{
    return "Civilisation " + std::to_string(slot);
}

// A civilisation of the save: a slot that holds a race.
struct CivSlot {
    std::int32_t Slot = -1;
    std::int32_t PlayerNumber = 0;
    std::int32_t RaceIndex = 0;
    std::string Name;   // the race's name as stored, whole; "Civilisation N" when none is known
    std::int32_t Gold = 0;
    bool Live = false;    // in play
    bool Listed = false;  // the form lists it: in play, and not the first such slot
};

struct CVCI {
    std::int32_t Slot = -1;          // slot of the record in the document's LEAD slots
    std::int32_t PlayerNumber = 0;   // the record's player number (may differ from Slot)
    std::int32_t RaceIndex = 0;
    std::int32_t ListIndex = -1;     // position in the form's list; row 0 is not listed
    std::string Name;                // race name as stored; the faces show 39 characters
    bool IsPlayer = false;
    std::int32_t Gold = 0;
};

} // namespace marrow
