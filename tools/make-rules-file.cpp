// Writes a rules file of the later generation ("BICXVER#") with the test builder
// (tests/support/LaterSaveBuilder.h): full tables of the counts given, and the races
// named. The page's tests hand it to the page for a save whose tables it fits.
// Usage: make-rules-file OUTPUT.biq TECHS BUILDINGS UNIT_TYPES RESOURCES RACE...

#include "support/LaterSaveBuilder.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s OUTPUT.biq TECHS BUILDINGS UNIT_TYPES RESOURCES RACE...\n", argv[0]);
        return 2;
    }
    using namespace marrow::test;
    try {
        LaterRulesPlan rules;
        rules.version = "BICXVER#";
        rules.techs = std::stoi(argv[2]);
        rules.bldgs = std::stoi(argv[3]);
        rules.prtos = std::stoi(argv[4]);
        rules.goods = std::stoi(argv[5]);
        rules.races.assign(argv + 6, argv + argc);
        writeFile(argv[1], laterRulesBlock(rules));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
