/*
 * Checks how a CGAME record is read from bytes, edited in place and written back. Test plans are
 * turned into section bytes, Load takes them in together with the technology, building and unit
 * type counts, and savedBytes needs the same three counts because the section does not carry them.
 * The edit tests change single words or bits and compare the surrounding bits as well. The refusal
 * tests pass damaged sections or counts through one helper, which expects a single message, an
 * empty record and no large allocation.
 */
#include "records/CGAME.h"

#include "RecordTestSupport.h"
#include "savefile/MessageSink.h"

#include <gtest/gtest.h>

namespace marrow {
namespace {

using test::ByteVector;

// One section to build and load. The rules supply the array counts that Load must be told, while
// the continent count travels inside the body.
struct GameCase {
    const char* name;
    test::GamePlan game;
    test::RulesPlan rules;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures; without
// it the struct would be dumped as raw bytes.
void PrintTo(const GameCase& c, std::ostream* os) { *os << c.name; }

test::RulesPlan counts(int techs, int bldgs, int prtos)
{
    test::RulesPlan rules;
    rules.techs = techs;
    rules.bldgs = bldgs;
    rules.prtos = prtos;
    return rules;
}

test::GamePlan game(std::uint32_t bodyLength, std::int32_t contCount)
{
    test::GamePlan g;
    g.bodyLength = bodyLength;
    g.contCount = contCount;
    return g;
}

class GameRoundTripTest : public ::testing::TestWithParam<GameCase> {};

TEST_P(GameRoundTripTest, LoadsEveryByteAndSavesThemBack)
{
    const auto& c = GetParam();
    const ByteVector bytes = test::gameSection(c.game, c.rules);
    const test::ExactImage image(bytes);
    CollectingSink sink;
    CGAME record;

    // On success from offset 0, Load returns the section's size, so equality shows that it
    // consumed the whole section.
    ASSERT_EQ(record.Load(image.image(), 0, c.rules.techs, c.rules.bldgs, c.rules.prtos, sink),
              static_cast<std::int32_t>(bytes.size()));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(record.GetContCount(), c.game.contCount);
    EXPECT_EQ(record.GetCurrentTurn(), c.game.turn);
    // The year is the word at body offset 60, after the 8 bytes of tag and length. In a 68-byte
    // body this is also the word eight bytes before the end, where the continent count lies, so
    // the expected value is taken from the bytes and not from the plan.
    EXPECT_EQ(record.GetCurrentYear(), static_cast<std::int32_t>(test::wordAt(bytes, 8 + 60)));
    EXPECT_EQ(test::savedBytes(record, c.rules.techs, c.rules.bldgs, c.rules.prtos), bytes);
}

// The variants leave out different arrays, so an array read at the wrong place cannot hide behind
// empty neighbours. The names become part of the test names and must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Variants, GameRoundTripTest,
                         ::testing::Values(GameCase{"NoArrays", game(68, 0), counts(0, 0, 0)},
                                           GameCase{"AllArrays", game(96, 2), counts(3, 2, 2)},
                                           GameCase{"TechsAndUnitsOnly", game(72, 0), counts(5, 0, 3)},
                                           GameCase{"BuildingsAndContinents", game(68, 3), counts(0, 4, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GameRecordTest, ArraysOutsideTheLengthFollowTheBodyAtTheirCounts)
{
    // The section is 8 + L + 4K + 8T + 13B + 8U bytes, whatever follows it.
    const auto rules = counts(3, 2, 2);
    ByteVector bytes = test::gameSection(game(96, 2), rules);
    const std::size_t sectionSize = bytes.size();
    EXPECT_EQ(sectionSize, 8u + 96 + 4 * 2 + 8 * 3 + 13 * 2 + 8 * 2);
    // The section is 178 bytes long; the 16 bytes added here stand for whatever comes next in a
    // save, and Load must still return 178.
    bytes.insert(bytes.end(), 16, 0xEE);
    const test::ExactImage image(bytes);
    CollectingSink sink;
    CGAME record;
    EXPECT_EQ(record.Load(image.image(), 0, 3, 2, 2, sink), static_cast<std::int32_t>(sectionSize));
    EXPECT_EQ(record.TechOwnerMasks.size(), 3u);
    EXPECT_EQ(record.BldgBytes, (std::vector<std::uint8_t>{0x10, 0x11}));
}

TEST(GameRecordTest, NeverLoadedRecordSavesAFrameAndZeroArraysAtTheCountsGiven)
{
    const CGAME record;
    ByteVector expected = {'G', 'A', 'M', 'E', 0, 0, 0, 0};
    // The length word stays 0 and there are no continent values, but the arrays are still written
    // from the counts: 8 + 24 + 26 + 8 = 66 bytes.
    expected.resize(8 + 8 * 3 + 13 * 2 + 8 * 1, 0);
    EXPECT_EQ(test::savedBytes(record, 3, 2, 1), expected);
}

// A word before an edit, the setter's argument and the whole word expected afterwards, so that
// changes to unrelated bits show up.
struct WordEditCase {
    std::uint32_t before;
    std::uint32_t argument;
    std::uint32_t after;
};

void PrintTo(const WordEditCase& c, std::ostream* os) { *os << c.before << " with " << c.argument << " gives " << c.after; }

// Gives the edit tests a record without rule arrays. It throws because GoogleTest's ASSERT macros
// cannot be used in a function that returns a value.
CGAME loadedGame(const test::GamePlan& plan)
{
    const ByteVector bytes = test::gameSection(plan, counts(0, 0, 0));
    CollectingSink sink;
    CGAME record;
    if (record.Load(bytes, 0, 0, 0, 0, sink) != static_cast<std::int32_t>(bytes.size()))
        throw std::runtime_error("GAME fixture did not load");
    return record;
}

class VictoryFlagsTest : public ::testing::TestWithParam<WordEditCase> {};

TEST_P(VictoryFlagsTest, ChangesBitsZeroToFourOnly)
{
    const auto& c = GetParam();
    test::GamePlan plan;
    plan.victoryWord = c.before;
    CGAME record = loadedGame(plan);
    EXPECT_EQ(record.GetVictoryFlags(), c.before & 0x1F);
    record.SetVictoryFlags(c.argument);
    // Data begins with the body, so the offset is used without the 8 bytes of tag and length.
    EXPECT_EQ(test::wordAt(record.Data, CGAME::kVictoryFlagsOffset), c.after);
    EXPECT_EQ(record.GetVictoryFlags(), c.after & 0x1F);
}

// The five bits are replaced, not merged: 0x2B with 0x04 drops the old 0x0B, keeps 0x20 and gives
// 0x24.
INSTANTIATE_TEST_SUITE_P(Bits, VictoryFlagsTest,
                         ::testing::Values(WordEditCase{0xFFFFFFFF, 0, 0xFFFFFFE0},
                                           WordEditCase{0xFFFFFF00, 0x15, 0xFFFFFF15},
                                           WordEditCase{0x0000002B, 0x04, 0x00000024},
                                           WordEditCase{0x80000000, 0x1F, 0x8000001F}));

class MultiFlagTest : public ::testing::TestWithParam<WordEditCase> {};

TEST_P(MultiFlagTest, SetsOrClearsBitsThreeAndFourTogether)
{
    const auto& c = GetParam();
    test::GamePlan plan;
    plan.multiWord = c.before;
    CGAME record = loadedGame(plan);
    record.SetMulti(c.argument != 0);
    EXPECT_EQ(test::wordAt(record.Data, CGAME::kMultiOffset), c.after);
    EXPECT_EQ(record.IsMulti(), c.argument != 0);
}

// The two bits form the mask 0x18. Setting turns a low byte of 0xE8 into 0xF8 and clearing turns
// it into 0xE0; a word with just one of the bits, such as 0x10, gains the other.
INSTANTIATE_TEST_SUITE_P(Bits, MultiFlagTest,
                         ::testing::Values(WordEditCase{0x00000008, 0, 0x00000000},
                                           WordEditCase{0xF0F0F0E8, 0, 0xF0F0F0E0},
                                           WordEditCase{0xF0F0F0E8, 1, 0xF0F0F0F8},
                                           WordEditCase{0x00000010, 1, 0x00000018},
                                           WordEditCase{0xFFFFFFE7, 1, 0xFFFFFFFF},
                                           WordEditCase{0xFFFFFFFF, 0, 0xFFFFFFE7}));

// SetMulti writes both bits, but a loaded word may hold just one of them, and IsMulti must accept
// that too.
TEST(GameRecordTest, MultiReadsEitherBit)
{
    for (const std::uint32_t word : {0x08u, 0x10u}) {
        test::GamePlan plan;
        plan.multiWord = word;
        EXPECT_TRUE(loadedGame(plan).IsMulti()) << word;
    }
    test::GamePlan plan;
    plan.multiWord = 0xFFFFFFE7;
    EXPECT_FALSE(loadedGame(plan).IsMulti());
}

TEST(GameRecordTest, NewSeedChangesOnlyItsFourBytes)
{
    const test::GamePlan plan;
    const ByteVector before = test::gameSection(plan, counts(0, 0, 0));
    CGAME record = loadedGame(plan);
    record.SetRandomSeed(0x01020304);
    // Here the offset is counted from the start of the section, hence the added 8.
    EXPECT_EQ(test::savedBytes(record, 0, 0, 0), test::withWord(before, 8 + CGAME::kRandomSeedOffset, 0x01020304));
}

// With no body there is no word to edit: the setters must not grow Data, and the getters answer 0
// and false.
TEST(GameRecordTest, EditsOfAnEmptyRecordWriteNothing)
{
    CGAME record;
    record.SetVictoryFlags(0x1F);
    record.SetMulti(true);
    record.SetRandomSeed(7);
    EXPECT_TRUE(record.Data.empty());
    EXPECT_EQ(record.GetVictoryFlags(), 0u);
    EXPECT_FALSE(record.IsMulti());
}

TEST(GameRecordTest, TechOwnerBitsAreExchangedOnlyWhereExactlyOneIsSet)
{
    CGAME record;
    record.TechOwnerMasks = {0b1000, 0b1010, 0b0010, 0xFFFFFFFF, 0x80000000, 0b0001};
    // A mask with both bits or neither stays as it is; 0b1000 has only bit 3 and becomes 0b0010.
    record.ExchangeTechOwnerBits(1, 3);
    EXPECT_EQ(record.TechOwnerMasks,
              (std::vector<std::uint32_t>{0b0010, 0b1010, 0b1000, 0xFFFFFFFF, 0x80000000, 0b0001}));

    // Bit 31 is the highest valid slot, so 0x80000000 and 0b0001 trade values.
    record.ExchangeTechOwnerBits(0, 31);
    EXPECT_EQ(record.TechOwnerMasks,
              (std::vector<std::uint32_t>{0b0010, 0b1010, 0b1000, 0xFFFFFFFF, 0x00000001, 0x80000000}));

    // Slots outside 0..31 name no bit.
    const auto before = record.TechOwnerMasks;
    record.ExchangeTechOwnerBits(1, 32);
    record.ExchangeTechOwnerBits(-1, 3);
    EXPECT_EQ(record.TechOwnerMasks, before);
}

TEST(GameRecordTest, TechOwnerExchangeStopsAtTheTechCountAndTheArray)
{
    CGAME record;
    record.TechOwnerMasks = {0b01, 0b01, 0b01};
    // The third argument limits how many masks are touched: with 2, the third mask keeps 0b01. A
    // limit of 1000 is cut to the three masks present.
    record.ExchangeTechOwnerBits(0, 1, 2);
    EXPECT_EQ(record.TechOwnerMasks, (std::vector<std::uint32_t>{0b10, 0b10, 0b01}));
    record.ExchangeTechOwnerBits(0, 1, 1000);
    EXPECT_EQ(record.TechOwnerMasks, (std::vector<std::uint32_t>{0b01, 0b01, 0b10}));
}

// --- Refusals --------------------------------------------------------------------------

void expectRefused(const ByteVector& bytes, std::int32_t techs, std::int32_t bldgs, std::int32_t prtos,
                   const std::string& what)
{
    const test::ExactImage image(bytes);
    CollectingSink sink;
    CGAME record;
    std::int32_t result = 0;
    std::size_t largest = 0;
    {
        // The probe lives only around Load, so allocations made by the checks below do not count.
        const test::AllocationProbe probe;
        result = record.Load(image.image(), 0, techs, bldgs, prtos, sink);
        largest = probe.largest();
    }
    // The result 1 means failure; it cannot be a size, since tag and length alone take 8 bytes.
    EXPECT_EQ(result, 1) << what;
    EXPECT_EQ(sink.messages, std::vector<std::string>{"GAME load error"}) << what;
    EXPECT_EQ(record.Length, 0u) << what;
    EXPECT_TRUE(record.Data.empty() && record.ContValues.empty() && record.TechValues.empty()) << what;
    // A false count must be refused before memory is reserved for it.
    EXPECT_LT(largest, test::kLargeAllocation) << what;
}

TEST(GameRecordTest, RefusesAWrongTagAShortBodyAndANegativeContCount)
{
    const auto rules = counts(3, 2, 2);
    ByteVector wrongTag = test::gameSection(test::GamePlan{}, rules);
    wrongTag[3] = 'e';
    expectRefused(wrongTag, 3, 2, 2, "wrong tag");
    // One byte less than the 68-byte body that the round trip accepts.
    expectRefused(test::gameSection(game(67, 0), rules), 3, 2, 2, "body of 67 bytes");
    // The continent count sits eight bytes before the end of the body, so a body of 4 bytes has no
    // place for it.
    expectRefused(test::gameSection(game(4, 0), rules), 3, 2, 2, "L < 8");
    expectRefused(test::gameSection(game(96, -1), rules), 3, 2, 2, "ContCount -1");
}

TEST(GameRecordTest, RefusesEverySectionCutShort)
{
    const auto rules = counts(3, 2, 2);
    const ByteVector bytes = test::gameSection(test::GamePlan{}, rules);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        expectRefused(ByteVector(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), 3, 2, 2,
                      "cut at " + std::to_string(cut));
}

TEST(GameRecordTest, RefusesCountsThatLie)
{
    const auto rules = counts(3, 2, 2);
    const ByteVector bytes = test::gameSection(test::GamePlan{}, rules);
    // Skips tag and length, then goes to eight bytes before the end of the body.
    const std::size_t contCountAt = 8 + test::GamePlan{}.bodyLength - 8;
    for (const std::uint32_t lie : test::kLyingCounts) {
        expectRefused(test::withWord(bytes, 4, lie), 3, 2, 2, "length " + std::to_string(lie));
        expectRefused(test::withWord(bytes, contCountAt, lie), 3, 2, 2, "ContCount " + std::to_string(lie));
    }
    // The bytes are intact here and only the caller's counts are false. In 32 bits, 0x40000000
    // entries of 8 bytes would wrap to a size of 0 and seem to fit.
    for (const std::int32_t lie : {0x7FFFFFFF, 0x40000000, 0x15555556}) {
        expectRefused(bytes, lie, 2, 2, "tech count " + std::to_string(lie));
        expectRefused(bytes, 3, lie, 2, "building count " + std::to_string(lie));
        expectRefused(bytes, 3, 2, lie, "unit type count " + std::to_string(lie));
    }
}

} // namespace
} // namespace marrow
