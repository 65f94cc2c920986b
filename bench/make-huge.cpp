// make-huge OUTDIR: writes OUTDIR/huge.sav, a save at the size of a long game on the
// largest map, OUTDIR/real-size.sav, an early save at the size of the largest saves the
// game writes (about 1.5 MB), OUTDIR/later-many.sav, a later save with 8,000 units and
// 1,000 cities, and OUTDIR/worst.sav, a valid header followed by 64 MiB
// that hold no tag.

#include "later/records/CityRecord.h"
#include "later/records/UnitRecord.h"
#include "support/HugeSave.h"
#include "support/LaterSaveBuilder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>
#include <filesystem>

namespace {

using marrow::test::ByteVector;

template <class T>
void put(ByteVector& bytes, std::size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The builder fills records with a pattern, which gives every unit the same type and level
// far outside the rules; a long game's units and cities have their fields in range, spread
// over the civilisations and the map, and listing them is what is measured.
void spreadUnitsAndCities(ByteVector& bytes, const marrow::test::LaterSavePlan& plan)
{
    using marrow::later::CityRecord;
    using marrow::later::UnitRecord;
    const marrow::test::LaterOffsets offsets = marrow::test::laterOffsets(plan);
    // The civilisations in play, the barbarians aside.
    std::vector<std::int32_t> civs;
    for (std::int32_t slot = 1; slot < 32; ++slot)
        if ((plan.inPlayMask >> slot) & 1u)
            civs.push_back(slot);
    const auto owner = [&civs](std::int32_t n) { return civs[static_cast<std::size_t>(n) % civs.size()]; };
    const auto types = static_cast<std::int32_t>(marrow::test::laterCounts(plan.rules).prtos);
    for (std::size_t u = 0; u < offsets.units.size(); ++u) {
        const std::size_t at = offsets.units[u];
        const auto n = static_cast<std::int32_t>(u);
        put(bytes, at + UnitRecord::kId, n);
        put(bytes, at + UnitRecord::kX, n % plan.width);
        put(bytes, at + UnitRecord::kY, (n / plan.width) % plan.height);
        put(bytes, at + UnitRecord::kOwner, owner(n));
        put(bytes, at + UnitRecord::kNationality, owner(n));
        put(bytes, at + UnitRecord::kType, n % types);
        put(bytes, at + UnitRecord::kExperience, n % 4);
        put(bytes, at + UnitRecord::kDamage, n % 3);
        put(bytes, at + UnitRecord::kCarrier, std::int32_t{-1});
    }
    for (std::size_t c = 0; c < offsets.cityRecords.size(); ++c) {
        const std::size_t at = offsets.cityRecords[c];
        const auto n = static_cast<std::int32_t>(c);
        put(bytes, at + CityRecord::kId, n);
        put(bytes, at + CityRecord::kX, static_cast<std::uint16_t>(n % plan.width));
        put(bytes, at + CityRecord::kY, static_cast<std::uint16_t>((n / plan.width) % plan.height));
        put(bytes, at + CityRecord::kOwner, static_cast<std::uint8_t>(owner(n)));
    }
}

} // namespace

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
        // As most saves the game writes: the rules are the game's default, so units are
        // named by their types' numbers unless the game's folder is at hand.
        many.rules.tables = false;
        ByteVector manyBytes = buildLaterSave(many);
        spreadUnitsAndCities(manyBytes, many);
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
