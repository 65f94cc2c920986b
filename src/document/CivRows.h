#pragma once
// One entry of the form's civilisation list.

#include "records/SaveContent.h"

#include <array>
#include <cstdint>
#include <string>

namespace marrow {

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
