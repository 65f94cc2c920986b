#pragma once
// Saves at the size of a long game on the largest map, and a file that makes the reader
// scan every byte, for the benchmarks.

#include "SaveBuilder.h"

#include <cstddef>

namespace marrow::test {

struct HugeSaveShape {
    int leads = 32;
    int liveLeads = 16;
    int mapWidth = 180;
    int mapHeight = 180;  // four TILE sections per tile
    int units = 20000;
    int cities = 2000;
    int citizensPerCity = 10;
    int historyTurns = 500;
    int palvs = 1000;
    int colonies = 400;
};

[[nodiscard]] SavePlan hugeSavePlan(const HugeSaveShape& shape = {});
[[nodiscard]] ByteVector buildHugeSave(const HugeSaveShape& shape = {});

// A valid header followed by scanBytes bytes in which no four consecutive bytes form a
// tag the reader knows. The bytes are near misses (the first three characters of a tag),
// so a scan that looks for likely tag starts gains nothing from them.
[[nodiscard]] ByteVector buildWorstCaseScan(std::size_t scanBytes);

// Whether bytes hold a tag that the reader acts on, anywhere after the header.
[[nodiscard]] bool holdsReaderTag(const ByteVector& bytes);

} // namespace marrow::test
