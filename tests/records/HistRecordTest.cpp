/*
 * Checks that a CHIST record reads its turn entries, writes them back unchanged and refuses
 * damaged sections. A section has a 12-byte head with the turn count at offset 4, then for each
 * turn 12 bytes and 16 more per value. Negative counts are kept as read and mean no entries or no
 * values. A wrong tag leaves the record's earlier contents alone, whereas a section that is cut
 * short or has an excessive count empties it.
 */
#include "records/CHIST.h"

#include "RecordTestSupport.h"
#include "savefile/MessageSink.h"

#include <gtest/gtest.h>

namespace marrow {
namespace {

using test::ByteVector;

// One value count per turn entry. The expected size is given separately, so the bytes built by the
// fixture are checked before Load sees them.
struct HistCase {
    const char* name;
    std::vector<std::int32_t> valueCounts;
    std::size_t expectedSize;
};

void PrintTo(const HistCase& c, std::ostream* os) { *os << c.name; }

class HistRoundTripTest : public ::testing::TestWithParam<HistCase> {};

TEST_P(HistRoundTripTest, LoadsEveryByteAndSavesThemBack)
{
    const auto& c = GetParam();
    const ByteVector bytes = test::histSection(c.valueCounts);
    ASSERT_EQ(bytes.size(), c.expectedSize);
    const test::ExactImage image(bytes);
    CollectingSink sink;
    CHIST record;

    ASSERT_EQ(record.Load(image.image(), 0, sink), static_cast<std::int32_t>(c.expectedSize));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(record.TurnCount, static_cast<std::int32_t>(c.valueCounts.size()));
    ASSERT_EQ(record.Turns.size(), c.valueCounts.size());
    for (std::size_t i = 0; i < c.valueCounts.size(); ++i)
        EXPECT_EQ(record.Turns[i].ValueCount, c.valueCounts[i]);
    EXPECT_EQ(test::savedBytes(record), bytes);
}

// Counts 1 and 3 take 12 + 28 + 60 = 100 bytes. An entry with a count of -1 or -5 takes just its
// own 12 bytes.
INSTANTIATE_TEST_SUITE_P(Variants, HistRoundTripTest,
                         ::testing::Values(HistCase{"NoEntries", {}, 12}, HistCase{"EmptyEntry", {0}, 24},
                                           HistCase{"CountsOneAndThree", {1, 3}, 100},
                                           HistCase{"NegativeCountsKept", {-1, 2, -5}, 12 + 12 + (12 + 32) + 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HistRecordTest, NegativeTurnCountIsKeptAndHasNoEntries)
{
    ByteVector bytes = test::histSection({2});
    // Writes -2 over the turn count. The old entry's bytes still follow, but Load must stop after
    // the 12-byte head, and saving must write no more than that.
    bytes = test::withWord(bytes, 4, 0xFFFFFFFE);
    const test::ExactImage image(bytes);
    CollectingSink sink;
    CHIST record;
    EXPECT_EQ(record.Load(image.image(), 0, sink), 12);
    EXPECT_EQ(record.TurnCount, -2);
    EXPECT_TRUE(record.Turns.empty());
    EXPECT_EQ(test::savedBytes(record), ByteVector(bytes.begin(), bytes.begin() + 12));
}

TEST(HistRecordTest, WrongTagKeepsWhatTheRecordHeld)
{
    const ByteVector good = test::histSection({1, 3});
    CollectingSink sink;
    CHIST record;
    ASSERT_EQ(record.Load(good, 0, sink), 100);

    ByteVector wrong = good;
    wrong[0] = 'h';
    EXPECT_EQ(record.Load(wrong, 0, sink), 1);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"HIST load error"});
    // The failed Load returned before touching the record, so it still saves the two entries from
    // the first Load.
    EXPECT_EQ(test::savedBytes(record), good);
}

void expectRefused(const ByteVector& bytes, const std::string& what)
{
    const test::ExactImage image(bytes);
    CollectingSink sink;
    CHIST record;
    // Whatever it held before is gone: the section is refused as a whole.
    ASSERT_EQ(record.Load(test::histSection({1, 3}), 0, sink), 100);
    // Only the message of the second Load is to be compared below.
    sink.messages.clear();
    std::int32_t result = 0;
    std::size_t largest = 0;
    {
        const test::AllocationProbe probe;
        result = record.Load(image.image(), 0, sink);
        largest = probe.largest();
    }
    EXPECT_EQ(result, 1) << what;
    EXPECT_EQ(sink.messages, std::vector<std::string>{"HIST load error"}) << what;
    EXPECT_EQ(record.TurnCount, 0) << what;
    EXPECT_TRUE(record.Turns.empty()) << what;
    EXPECT_LT(largest, test::kLargeAllocation) << what;
}

TEST(HistRecordTest, RefusesEverySectionCutShort)
{
    const ByteVector bytes = test::histSection({1, 0, 3, -2});
    // Some cuts fall exactly between entries: 112 bytes hold three whole entries, but the head
    // promises four, so the section is still refused.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        expectRefused(ByteVector(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)),
                      "cut at " + std::to_string(cut));
}

TEST(HistRecordTest, RefusesCountsThatLie)
{
    const std::vector<std::int32_t> counts = {1, 0, 3};
    const ByteVector bytes = test::histSection(counts);
    // Signed counts: negative ones are valid (no values), so the lies are the large ones.
    const std::uint32_t lies[] = {0x7FFFFFFF, 0x40000000, 0x15555556, 0x10000000};
    // In 32 bits, 0x15555556 entries of 12 bytes would wrap to a size of 8 and seem to fit.
    for (const std::uint32_t lie : lies)
        expectRefused(test::withWord(bytes, 4, lie), "turn count " + std::to_string(lie));

    std::size_t entryAt = 12;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // The value count is at offset 8 of its entry; 0x10000000 values of 16 bytes would wrap to
        // 0 in 32 bits.
        for (const std::uint32_t lie : lies)
            expectRefused(test::withWord(bytes, entryAt + 8, lie),
                          "value count of entry " + std::to_string(i) + ": " + std::to_string(lie));
        // Steps by the true count, since each lie goes into a fresh copy: the entries start at 12,
        // 40 and 52.
        entryAt += 12 + 16 * static_cast<std::size_t>(counts[i]);
    }
}

} // namespace
} // namespace marrow
