// Writes the bundled demo save: a small but complete synthetic game composed by the
// test builder (8 live civilisations, one dead one, cities, units, colonies, history).
// Usage: make-demo-save OUTPUT.sav
//        make-demo-save --later OUTPUT.sav   a small save of the later generation, with
//                                            rules tables, cities and units, for the page's tests

#include "support/LaterSaveBuilder.h"
#include "support/SaveBuilder.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char* argv[])
{
    const bool later = argc == 3 && std::strcmp(argv[1], "--later") == 0;
    if (argc != 2 && !later) {
        std::fprintf(stderr, "usage: %s [--later] OUTPUT.sav\n", argv[0]);
        return 2;
    }
    using namespace marrow::test;
    if (later) {
        LaterSavePlan plan;
        plan.units = 5;
        plan.cities = 3;
        try {
            writeFile(argv[2], buildLaterSave(plan));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        return 0;
    }
    SavePlan save = standardSave();
    save.game->turn = 212;
    save.game->year = 1010;  // turn 212 of a game started in 4000 BC
    save.game->victoryWord = 0xFFFFFF00 | 0x17;  // domination, space race, diplomatic, cultural
    save.startYear = -4000;
    save.retirementYear = 2050;
    const int treasuries[] = {0, 1250, 830, 415, 2020, 96, 377, 5400, 0};
    for (std::size_t i = 0; i < save.leads.size(); ++i) {
        save.leads[i].gold1 = treasuries[i] - 50;
        save.leads[i].gold2 = 50;
    }
    try {
        writeFile(argv[1], buildSave(save));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
