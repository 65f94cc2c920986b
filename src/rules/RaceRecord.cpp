/*
 * Finds the name in a race record by stepping over two counted arrays, with each offset checked
 * against the record before it is used.
 */
#include "RaceRecord.h"

#include "savefile/ByteOrder.h"
#include "savefile/FixedText.h"

#include <algorithm>
#include <cstdint>

namespace marrow {

namespace {

constexpr std::uint64_t kRaceFirstEntrySize = 24;
constexpr std::uint64_t kRaceSecondEntrySize = 32;
constexpr std::uint64_t kRaceGapBeforeName = 128;
constexpr std::size_t kRaceNameFieldSize = 40;

} // namespace

std::string raceNameInRecord(std::span<const std::uint8_t> record, RaceNameEnd end)
{
    const auto innerA = le::read32(record, 0);
    if (!innerA)
        return {};
    // In 64 bits even the largest count cannot wrap. With A = 2 and B = 1, count B lies at 4 + 48
    // = 52 and the name at 52 + 4 + 32 + 128 = 216.
    const std::uint64_t countBOffset = 4 + kRaceFirstEntrySize * *innerA;
    if (countBOffset > record.size())
        return {};
    const auto innerB = le::read32(record, static_cast<std::size_t>(countBOffset));
    if (!innerB)
        return {};
    const std::uint64_t nameOffset = countBOffset + 4 + kRaceSecondEntrySize * *innerB + kRaceGapBeforeName;
    if (nameOffset >= record.size())
        return {};
    const auto name = record.subspan(static_cast<std::size_t>(nameOffset));
    return fixedText(name, end == RaceNameEnd::Field40 ? kRaceNameFieldSize : name.size());
}

} // namespace marrow
