// Document operations over the game-state records: the calendar, the exchange of two
// player slots and the form's civilisation rows.

#include "CivRows.h"
#include "CMarrowDoc.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace marrow {

namespace {


// Player numbers in owner fields move with the exchange; other owners stay.
std::int32_t exchangedOwner(std::int32_t owner, std::int32_t pa, std::int32_t pb)
{
    if (owner == pa)
        return pb;
    if (owner == pb)
        return pa;
    return owner;
}

} // namespace

std::int32_t CMarrowDoc::TurnToYear(std::int32_t turn) const
{
    if (LaterFile)
        return LaterFile->yearOfTurn(turn);
    return marrow::TurnToYear(StartYear, turn);
}

std::int32_t CMarrowDoc::YearToTurn(std::int32_t year) const
{
    if (LaterFile) {
        // The first turn that reaches the year, within the turns a game can have.
        const TurnRange range = RetirementTurnRange();
        std::int32_t turn = 0;
        while (turn < range.maximum && LaterFile->yearOfTurn(turn) < year)
            ++turn;
        return turn;
    }
    return marrow::YearToTurn(StartYear, year);
}

bool CMarrowDoc::ExchangePlayerSlots(int a, int b)
{
    // Not verified against the game for the later generation: refused, nothing changed.
    if (LaterFile)
        return false;
    CLEAD* const foundA = LeadInSlot(a);
    CLEAD* const foundB = LeadInSlot(b);
    if (foundA == nullptr || foundB == nullptr)
        return false;
    if (a == b)
        return true;

    CLEAD& recordA = *foundA;
    CLEAD& recordB = *foundB;
    const std::int32_t pa = recordA.GetPlayerNumber();
    const std::int32_t pb = recordB.GetPlayerNumber();

    // The two records: player numbers by value, per-slot lists by slot index, per-player
    // entries by player number.
    recordA.SetPlayerNumber(pb);
    recordB.SetPlayerNumber(pa);
    recordA.SwapPlayerLists(a, b);
    recordB.SwapPlayerLists(b, a);
    recordA.SwapPlayerEntries(pa, pb);
    recordB.SwapPlayerEntries(pb, pa);

    // Owner fields hold player numbers; tile masks have a bit per slot.
    const auto exchangeOwner = [pa, pb](auto& record) {
        const std::int32_t owner = record.GetOwner();
        if (owner == pa || owner == pb)
            record.SetOwner(exchangedOwner(owner, pa, pb));
    };
    for (auto& unit : UnitList)
        exchangeOwner(unit);
    for (auto& city : CityList) {
        const std::int32_t owner = city.GetOwner();
        if (owner == pa)
            city.SetOwner(pa, pb);
        else if (owner == pb)
            city.SetOwner(pb, pa);
    }
    for (auto& colony : ClnyList)
        exchangeOwner(colony);
    for (auto& tile : TileList) {
        if (tile.Length() == CTILE::kOwnerLength)
            exchangeOwner(tile);
        else
            tile.ExchangeSlotBits(a, b);
    }
    Game.ExchangeTechOwnerBits(a, b, TechCount);

    std::swap(LeadSlots[static_cast<std::size_t>(a)], LeadSlots[static_cast<std::size_t>(b)]);
    for (std::int32_t& slot : slotOfOpened_)
        slot = exchangedOwner(slot, a, b);
    return true;
}

std::vector<CivSlot> CMarrowDoc::Civilisations() const
{
    if (LaterFile)
        return laterCivilisations();
    std::vector<CivSlot> civs;
    const std::size_t slots = std::min(LeadSlots.size(), static_cast<std::size_t>(kLeadSlotCount));
    bool firstLive = true;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const CLEAD* record = LeadSlots[slot].get();
        if (record == nullptr)
            continue;
        CivSlot civ;
        civ.Slot = static_cast<std::int32_t>(slot);
        civ.PlayerNumber = record->GetPlayerNumber();
        civ.RaceIndex = record->GetRaceIndex();
        civ.Name = Bic.Rules.GetRaceName(civ.RaceIndex);
        civ.Gold = record->GetTreasury();
        civ.Live = record->IsLive();
        // The first live slot is not listed in the form.
        civ.Listed = civ.Live && !firstLive;
        firstLive = firstLive && !civ.Live;
        civs.push_back(std::move(civ));
    }
    return civs;
}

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
    return slot != kHumanPlayerSlot && slot != PlayerSlot() && LeadInSlot(slot) != nullptr
        && LeadInSlot(kHumanPlayerSlot) != nullptr;
}

bool CMarrowDoc::ChooseHumanPlayer(std::int32_t slot)
{
    return ChoosingChangesSlots(slot) && ExchangePlayerSlots(kHumanPlayerSlot, slot);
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
        row.PlayerNumber = LeadInSlot(row.Slot)->GetPlayerNumber();
    }
}

} // namespace marrow
