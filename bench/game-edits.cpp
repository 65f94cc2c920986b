// game-edits SAVE: opens a later save, makes 1,000 random edits of its game (each planned
// with every copy and executed as a command), then undoes them all. bench/run times the
// whole process against marrow-cli info of the same file.

#include "document/CMarrowDoc.h"
#include "later/copies/GameCopies.h"
#include "savefile/MessageSink.h"

#include <cstdio>
#include <random>

// Opens the save, collects the civilisation slots that may be edited, then draws one of four kinds
// of edit a thousand times: a technology, a building, a unit's owner or a revealed map. Each
// plan's stores go to the document as one command, which the closing loop takes back. The fixed
// seed repeats the same draws on every run of the same program.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: game-edits SAVE\n");
        return 2;
    }
    marrow::CMarrowDoc doc;
    doc.SetInstallFolderFinder([] { return std::optional<std::filesystem::path>(); });
    marrow::CollectingSink sink;
    if (!doc.OpenFile(argv[1], sink) || doc.Later() == nullptr || doc.IsReadOnly()) {
        std::fprintf(stderr, "game-edits: %s is no editable later save\n", argv[1]);
        return 1;
    }
    namespace later = marrow::later;
    const later::LaterSave& save = *doc.Later();
    std::vector<std::int32_t> slots;
    // Slots 1 to 31 are tried; an empty refusal text means the slot is accepted.
    for (std::int32_t slot = 1; slot < 32; ++slot)
        if (later::civilisationRefusal(save, slot).empty())
            slots.push_back(slot);
    std::mt19937 random(1000);
    // The distribution includes both ends, so pick(4) gives 0 to 3. n must be at least 1, as 0 - 1
    // would wrap; the city and unit cases test their counts first.
    const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    int made = 0;
    for (int edit = 0; edit < 1000; ++edit) {
        const std::int32_t slot = slots[pick(slots.size())];
        later::EditPlan plan;
        switch (pick(4)) {
        case 0:
            plan = later::TechnologyCopies(save).grant(slot, {static_cast<std::int32_t>(pick(static_cast<std::size_t>(save.rules()->techCount)))});
            break;
        case 1:
            if (save.cityCount() != 0)
                plan = later::BuildingCopies(save).set(save.city(pick(save.cityCount())).id(),
                                                        static_cast<std::int32_t>(pick(static_cast<std::size_t>(save.rules()->bldgCount))), pick(2) == 0);
            break;
        case 2:
            if (save.unitCount() != 0)
                plan = later::UnitCopies(save).setOwner(save.unit(pick(save.unitCount())).id(), slot);
            break;
        default:
            plan = later::MapCopies(save).reveal(slot);
            break;
        }
        // A plan without stores is skipped, so the count printed can be below 1,000.
        if (!plan.stores.empty() && doc.EditGame(plan.stores))
            ++made;
    }
    while (doc.CanUndo())
        (void)doc.Undo();
    std::printf("%d edits made and undone\n", made);
    return 0;
}
