// The form's civilisation rows, and the rule for choosing the human player's civilisation.

#include "CivRows.h"
#include "CMarrowDoc.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace marrow {


std::int32_t CMarrowDoc::FillCivRows(std::vector<CVCI>& rows) const
{
    rows.clear();
    std::int32_t count = 0;
    for (const CivSlot& civ : Civilisations()) {
        if (!civ.Live)
            continue;
        CVCI row;
        row.Slot = civ.Slot;
        row.PlayerNumber = civ.PlayerNumber;
        row.RaceIndex = civ.RaceIndex;
        // The name as stored: where a character ends depends on the code page.
        row.Name = civ.Name;
        row.IsPlayer = civ.Slot == PlayerSlot();
        row.Gold = civ.Gold;
        // Row 0 is not listed in the form; the others take list positions in order.
        row.ListIndex = count - 1;
        rows.push_back(std::move(row));
        ++count;
    }
    return count;
}

bool CMarrowDoc::ChoosingChangesSlots(std::int32_t slot) const noexcept
{
    return slot != kHumanPlayerSlot && slot != PlayerSlot() && HasCivilisation(slot) && HasCivilisation(kHumanPlayerSlot);
}

void CMarrowDoc::ApplyCivRows(std::vector<CVCI>& rows)
{
    if (rows.size() < 2)
        return;
    CVCI* chosen = nullptr;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        (void)EditGold(rows[k].Slot, rows[k].Gold);
        if (rows[k].IsPlayer)
            chosen = &rows[k];
    }
    if (chosen == nullptr)
        return;
    const std::int32_t chosenSlot = chosen->Slot;
    if (!EditHumanPlayer(chosenSlot))
        return;

    // Every row keeps naming the slot of its own civilisation's record, so that a later
    // call finds the choice already applied.
    for (auto& row : rows) {
        if (&row == chosen)
            row.Slot = kHumanPlayerSlot;
        else if (row.Slot == kHumanPlayerSlot)
            row.Slot = chosenSlot;
        else
            continue;
        for (const CivSlot& civ : Civilisations()) {
            if (civ.Slot == row.Slot)
                row.PlayerNumber = civ.PlayerNumber;
        }
    }
}

} // namespace marrow
