// Whole saves that are cut short or whose counts lie: the document loads what it can,
// never reads outside the image (sanitizer build) and never allocates for a lying count.

#include "records/RecordTestSupport.h"
#include "support/DocTesting.h"

#include <gtest/gtest.h>

namespace marrow {
namespace {

using namespace test;

// A small save that still holds one section of every kind.
SavePlan smallCompleteSave()
{
    SavePlan plan;
    plan.rules.races = {"Barbarians", "Romans"};
    LeadPlan first;
    first.playerNumber = 0;
    first.playerListCounts = {1};
    LeadPlan second;
    second.playerNumber = 1;
    second.live = false;
    plan.leads = {first, second};
    plan.tiles = {tileOwnerSection(1), tileMaskSection({1, 2, 3, 4})};
    plan.units = {unitSection(1)};
    CityPlan city;
    city.citizens = 1;
    plan.cities = {city};
    plan.clnys = {clnySection(0)};
    plan.palvs = 1;
    plan.histCounts = {1, -1};
    plan.rpls = RplsPlan{{{"x"}}};
    return plan;
}

TEST(HostileInputTest, SaveCutAtEveryLengthLoadsAndWritesStably)
{
    const ByteVector save = buildSave(smallCompleteSave());
    for (std::size_t length = 0; length <= save.size(); ++length) {
        const ExactImage image(std::span(save.data(), length));
        CollectingSink sink;
        auto doc = isolatedDocument();
        if (!doc->ReadSaveFile(image.image(), sink))
            continue;
        // What a damaged file gives is written consistently: reading it back gives the same.
        const ByteVector first = writeSave(*doc);
        CollectingSink again;
        const ByteVector second = writeSave(*loadSave(first, again));
        ASSERT_EQ(first, second) << "cut at " << length;
    }
}

TEST(HostileInputTest, LyingWordsAnywhereAllocateNothingLarge)
{
    const ByteVector save = buildSave(smallCompleteSave());
    for (const std::uint32_t lie : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
        // Every 32-bit word position, which covers every count and length in the file.
        for (std::size_t at = 10; at + 4 <= save.size(); ++at) {
            ByteVector bytes = save;
            for (int i = 0; i < 4; ++i)
                bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(lie >> (8 * i));
            const ExactImage image(bytes);
            CollectingSink sink;
            auto doc = isolatedDocument();
            std::size_t largest = 0;
            {
                AllocationProbe probe;
                (void)doc->ReadSaveFile(image.image(), sink);
                largest = probe.largest();
            }
            ASSERT_LT(largest, kLargeAllocation) << "word " << std::hex << lie << " at " << std::dec << at;
        }
    }
}

} // namespace
} // namespace marrow
