// make-huge OUTDIR: writes OUTDIR/huge.sav, a save at the size of a long game on the
// largest map, OUTDIR/real-size.sav, an early save at the size of the largest saves the
// game writes (about 1.5 MB), OUTDIR/later-many.sav, a later save with 8,000 units and
// 1,000 cities, and OUTDIR/worst.sav, a valid header followed by 64 MiB
// that hold no tag.

#include "support/HugeSave.h"
#include "support/LaterSaveBuilder.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-huge OUTDIR\n");
        return 2;
    }
    try {
        namespace fs = std::filesystem;
        using namespace marrow::test;
        const fs::path out = argv[1];
        fs::create_directories(out);

        const ByteVector huge = buildHugeSave();
        writeFile((out / "huge.sav").string(), huge);
        std::printf("%s: %zu bytes\n", (out / "huge.sav").c_str(), huge.size());

        HugeSaveShape realSize;
        realSize.liveLeads = 9;
        realSize.mapWidth = 60;
        realSize.mapHeight = 60;
        realSize.units = 1000;
        realSize.cities = 100;
        realSize.historyTurns = 250;
        realSize.palvs = 32;
        realSize.colonies = 10;
        const ByteVector real = buildHugeSave(realSize);
        writeFile((out / "real-size.sav").string(), real);
        std::printf("%s: %zu bytes\n", (out / "real-size.sav").c_str(), real.size());

        // A later save with as many units and cities as the longest games hold.
        LaterSavePlan many;
        many.units = 8000;
        many.cities = 1000;
        many.width = 100;
        many.height = 100;
        const ByteVector manyBytes = buildLaterSave(many);
        writeFile((out / "later-many.sav").string(), manyBytes);
        std::printf("%s: %zu bytes\n", (out / "later-many.sav").c_str(), manyBytes.size());

        const ByteVector worst = buildWorstCaseScan(std::size_t(64) << 20);
        if (holdsReaderTag(worst)) {
            std::fprintf(stderr, "make-huge: the worst case holds a tag\n");
            return 1;
        }
        writeFile((out / "worst.sav").string(), worst);
        std::printf("%s: %zu bytes\n", (out / "worst.sav").c_str(), worst.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-huge: %s\n", error.what());
        return 1;
    }
    return 0;
}
