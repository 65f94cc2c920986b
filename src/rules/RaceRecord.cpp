#include "RaceRecord.h"

#include "savefile/ByteOrder.h"

#include <algorithm>
#include <cstdint>

namespace marrow {

namespace {

constexpr std::uint64_t kRaceFirstEntrySize = 24;
constexpr std::uint64_t kRaceSecondEntrySize = 32;
constexpr std::uint64_t kRaceGapBeforeName = 128;
constexpr std::size_t kRaceNameFieldSize = 40;

} // namespace

std::string raceNameInRecord(std::span<const std::uint8_t> record)
{
    const auto innerA = le::read32(record, 0);
    if (!innerA)
        return {};
    const std::uint64_t countBOffset = 4 + kRaceFirstEntrySize * *innerA;
    if (countBOffset > record.size())
        return {};
    const auto innerB = le::read32(record, static_cast<std::size_t>(countBOffset));
    if (!innerB)
        return {};
    const std::uint64_t nameOffset = countBOffset + 4 + kRaceSecondEntrySize * *innerB + kRaceGapBeforeName;
    if (nameOffset >= record.size())
        return {};
    const auto name = record.subspan(static_cast<std::size_t>(nameOffset)).first(
        std::min(kRaceNameFieldSize, record.size() - static_cast<std::size_t>(nameOffset)));
    const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
    return std::string(name.begin(), end);
}

} // namespace marrow
