// A list of sections is the runs of the image they stand in until a record is asked for.

#include "savefile/MessageSink.h"
#include "savefile/SectionList.h"
#include "support/SaveBuilder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace marrow {
namespace {

using test::ByteVector;

// An image of count TILE sections of growing bodies, with gap bytes after each one.
ByteVector tiles(std::size_t count, std::size_t gap)
{
    ByteVector image;
    for (std::size_t i = 0; i < count; ++i) {
        const ByteVector section = test::plainSection("TILE", test::patternBody(i % 5));
        image.insert(image.end(), section.begin(), section.end());
        image.insert(image.end(), gap, 0);
    }
    return image;
}

SectionList<CTILE> loadAll(const ByteVector& image, std::size_t count, std::size_t gap)
{
    SectionList<CTILE> list;
    CollectingSink sink;
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        CTILE tile;
        at += static_cast<std::size_t>(tile.Load(KeptImage{image}, at, sink)) + gap;
        list.push_back(tile);
    }
    return list;
}

TEST(SectionListTest, HoldsRunsUntilARecordIsAskedFor)
{
    struct Case {
        const char* what;
        std::size_t count;
        std::size_t gap;
        std::size_t runs;  // before any record is asked for
    };
    const Case cases[] = {
        {"one run", 500, 0, 1},
        {"a few runs", 40, 1, 40},
        {"scattered sections get their records at once", 500, 1, 0},
    };
    for (const Case& c : cases) {
        const ByteVector image = tiles(c.count, c.gap);
        const SectionList<CTILE> list = loadAll(image, c.count, c.gap);
        EXPECT_EQ(list.size(), c.count) << c.what;
        ASSERT_EQ(list.imageRuns().size(), c.runs) << c.what;
        std::size_t bytes = 0;
        for (const auto& run : list.imageRuns())
            bytes += run.bytes;
        EXPECT_EQ(bytes, c.runs == 0 ? 0 : image.size() - c.count * c.gap) << c.what;

        // The records made view the same sections, in order.
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.count; ++i) {
            const auto section = list[i].unchangedSection();
            ASSERT_EQ(section.data(), image.data() + at) << c.what << ", section " << i;
            at += section.size() + c.gap;
        }
        EXPECT_TRUE(list.imageRuns().empty()) << c.what;
        EXPECT_EQ(list.size(), c.count) << c.what;
    }
}

TEST(SectionListTest, ARecordOfItsOwnMakesTheRecords)
{
    const ByteVector image = tiles(3, 0);
    SectionList<CTILE> list = loadAll(image, 3, 0);
    ASSERT_EQ(list.imageRuns().size(), 1u);
    CTILE edited;
    CollectingSink sink;
    ASSERT_GT(edited.Load(std::span(image), 17, sink), 0);  // the third, copied out: not a view
    edited.SetOwner(7);
    list.push_back(edited);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list.imageRuns().empty());
    EXPECT_EQ(list[3].GetOwner(), 7);
    EXPECT_TRUE(list[2].Data.viewsImage());
}

} // namespace
} // namespace marrow
