/*
 * Feeds hand-built byte images to the POPD and BINF records and to the whole city group, and
 * checks what Load returns, which messages it gives, what is kept and what is saved again. The
 * load helper runs each Load at offset 0 under an AllocationProbe, so a test can also tell whether
 * a false length or count led to a large allocation. Damage tests start from a valid image and
 * change or cut it. The owner tests compare the saved group with a second image built from the
 * expected plan.
 */
#include "records/CCITYGROUP.h"

#include "RecordTestSupport.h"
#include "savefile/MessageSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace marrow {
namespace {

using test::ByteVector;

// These texts must match the loader's messages exactly, since the tests compare whole strings. The
// id mismatch text is also expected for bad lengths, bad counts and cut records, not just for a
// wrong tag.
constexpr const char* kPopdIdMismatch = "POPD load error - id mismatch";
constexpr const char* kPopdNotWords = "POPD load error - Number of bytes not divisible by 4";
constexpr const char* kBinfIdMismatch = "BINF load error - id mismatch";
constexpr const char* kBinfNotWords = "BINF load error - Number of bytes not divisible by 4";

// The length is written as given and not derived from words, so a caller can make it lie. The
// values in after follow the body and are not meant to be counted in the length; BINF entries are
// passed this way.
ByteVector wordRecord(const char* tag, std::uint32_t length, const std::vector<std::uint32_t>& words,
                      const std::vector<std::uint32_t>& after = {})
{
    test::Bytes b;
    b.tag(tag).u32(length);
    for (const auto w : words)
        b.u32(w);
    for (const auto w : after)
        b.u32(w);
    return b.data;
}

// n must not exceed the size of bytes, or the end iterator would lie outside the vector.
ByteVector prefix(const ByteVector& bytes, std::size_t n)
{
    return ByteVector(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

// On success result is the number of bytes consumed. On failure it is a small code: 1 when a POPD
// or BINF record is refused, 8 when only its tag and length were taken, and 0 when a city group
// has no usable first block.
struct LoadOutcome {
    std::int32_t result;
    std::vector<std::string> messages;
    std::size_t largestAllocation;
};

template <typename Record>
LoadOutcome load(Record& record, const ByteVector& bytes)
{
    // The image is built before the probe starts, so that its own storage does not count towards
    // the largest allocation.
    const test::ExactImage image(bytes);
    CollectingSink sink;
    const test::AllocationProbe probe;
    const std::int32_t result = record.Load(image.image(), 0, sink);
    return {result, sink.messages, probe.largest()};
}

// --- POPD ------------------------------------------------------------------------------

TEST(PopdRecordTest, WordsRoundTripAndWordOneIsTheCitizenCount)
{
    // The first case is 8 bytes of tag and length plus two words, 16 bytes in all, with 2
    // citizens. The second has a count of zero and an extra word that must survive saving.
    for (const auto& words : {std::vector<std::uint32_t>{7, 2}, std::vector<std::uint32_t>{1, 0, 5}}) {
        const ByteVector bytes = wordRecord("POPD", static_cast<std::uint32_t>(4 * words.size()), words);
        CPOPD record;
        const auto outcome = load(record, bytes);
        EXPECT_EQ(outcome.result, static_cast<std::int32_t>(bytes.size()));
        EXPECT_TRUE(outcome.messages.empty());
        EXPECT_EQ(record.GetCitizenCount(), static_cast<std::int32_t>(words[1]));
        EXPECT_EQ(test::savedBytes(record), bytes);
    }
}

// Shared by the POPD and BINF failure suites; result and message are what Load must return and
// report for these bytes.
struct FailureCase {
    const char* name;
    ByteVector bytes;
    std::int32_t result;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest accepts only letters, digits and underscores in a test name, so the case names keep
// to those.
std::string caseName(const ::testing::TestParamInfo<FailureCase>& info)
{
    return info.param.name;
}

class PopdFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PopdFailureTest, ReportsAndKeepsNoWords)
{
    const auto& c = GetParam();
    CPOPD record;
    const auto outcome = load(record, c.bytes);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
    // A refused record must look empty to its users: the citizen count falls back to 0 and does
    // not read a missing word.
    EXPECT_TRUE(record.Words.empty());
    EXPECT_EQ(record.GetCitizenCount(), 0);
    EXPECT_LT(outcome.largestAllocation, test::kLargeAllocation);
    // A record that kept its length writes back exactly the frame it consumed.
    if (c.result == 8) {
        // Result 8 means the tag and length were consumed but not the body. Saving must give back
        // those 8 bytes with the odd length still in them, although no words are held.
        EXPECT_EQ(test::savedBytes(record), prefix(c.bytes, 8));
    }
}

// The multiple-of-4 test comes before the bounds test: 0xFFFFFFFF gives result 8, while 0xFFFFFFFC
// passes the first test and is refused with 1 for running past the end. 0x7FFFFFFC fits in a
// signed 32-bit number, but adding the 8 bytes of tag and length does not. A single word is too
// short because the citizen count is word one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PopdFailureTest,
    ::testing::Values(FailureCase{"WrongTag", wordRecord("POPX", 8, {7, 2}), 1, kPopdIdMismatch},
                      FailureCase{"LengthNotWords", wordRecord("POPD", 6, {7, 2}), 8, kPopdNotWords},
                      FailureCase{"HugeLengthNotWords", wordRecord("POPD", 0xFFFFFFFF, {}), 8, kPopdNotWords},
                      FailureCase{"OneWord", wordRecord("POPD", 4, {7}), 1, kPopdIdMismatch},
                      FailureCase{"NoWords", wordRecord("POPD", 0, {}), 1, kPopdIdMismatch},
                      FailureCase{"LengthPastTheEnd", wordRecord("POPD", 12, {7, 2}), 1, kPopdIdMismatch},
                      FailureCase{"HugeLength", wordRecord("POPD", 0xFFFFFFFC, {7, 2}), 1, kPopdIdMismatch},
                      FailureCase{"LengthOverflowingInt32", wordRecord("POPD", 0x7FFFFFFC, {7, 2}), 1,
                                  kPopdIdMismatch}),
    caseName);

// The full record is 20 bytes, so the cuts run from 0 to 19 and fall inside the tag, the length
// and the words. Unlike the record with an odd length, a cut one must not keep its length.
TEST(PopdRecordTest, RefusesEveryRecordCutShort)
{
    const ByteVector bytes = wordRecord("POPD", 12, {7, 2, 9});
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CPOPD record;
        const auto outcome = load(record, prefix(bytes, cut));
        EXPECT_EQ(outcome.result, 1) << cut;
        EXPECT_EQ(outcome.messages, std::vector<std::string>{kPopdIdMismatch}) << cut;
        EXPECT_EQ(record.Length, 0u) << cut;
    }
}

// --- BINF ------------------------------------------------------------------------------

TEST(BinfRecordTest, WordsAndEntriesRoundTrip)
{
    // Word zero is the number of entries, and each entry is three words stored after the body. The
    // length covers words alone: the last case has length 8 and two entries, so the record takes 8
    // + 8 + 24 = 40 bytes.
    struct Case {
        std::vector<std::uint32_t> words;
        std::vector<std::uint32_t> entries;
    };
    const Case cases[] = {
        {{0}, {}},                                // no entries: 8 + L bytes
        {{0, 5, 6}, {}},
        {{2, 9}, {100, 1, 200, 101, 3, 201}},
    };
    for (const auto& c : cases) {
        const ByteVector bytes = wordRecord("BINF", static_cast<std::uint32_t>(4 * c.words.size()), c.words, c.entries);
        CBINF record;
        const auto outcome = load(record, bytes);
        EXPECT_EQ(outcome.result, static_cast<std::int32_t>(bytes.size()));
        EXPECT_EQ(bytes.size(), 8 + 4 * c.words.size() + 4 * c.entries.size());
        EXPECT_TRUE(outcome.messages.empty());
        EXPECT_EQ(record.GetEntryCount(), static_cast<std::int32_t>(c.words[0]));
        EXPECT_EQ(test::savedBytes(record), bytes);
    }
}

class BinfFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Words and entries are dropped together, so a bad entry count cannot leave words that announce
// entries which are not held.
TEST_P(BinfFailureTest, ReportsAndKeepsNothing)
{
    const auto& c = GetParam();
    CBINF record;
    const auto outcome = load(record, c.bytes);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(record.Words.empty() && record.Entries.empty());
    EXPECT_EQ(record.GetEntryCount(), 0);
    EXPECT_LT(outcome.largestAllocation, test::kLargeAllocation);
    if (c.result == 8) {
        EXPECT_EQ(test::savedBytes(record), prefix(c.bytes, 8));
    }
}

// Each record with a false count is followed by at most three entry words, 12 bytes, which is one
// entry. EntriesPastTheEnd asks for two, or 24 bytes, and must be refused whole, without keeping
// the first.
std::vector<FailureCase> binfFailures()
{
    std::vector<FailureCase> cases = {
        {"WrongTag", wordRecord("BINX", 4, {0}), 1, kBinfIdMismatch},
        {"LengthZero", wordRecord("BINF", 0, {}), 1, kBinfIdMismatch},
        {"LengthNotWords", wordRecord("BINF", 6, {0, 0}), 8, kBinfNotWords},
        {"NegativeEntryCount", wordRecord("BINF", 4, {0xFFFFFFFF}, {1, 2, 3}), 1, kBinfIdMismatch},
        {"EntriesPastTheEnd", wordRecord("BINF", 4, {2}, {1, 2, 3}), 1, kBinfIdMismatch},
        {"HugeLength", wordRecord("BINF", 0xFFFFFFFC, {0}), 1, kBinfIdMismatch},
        {"LengthOverflowingInt32", wordRecord("BINF", 0x7FFFFFFC, {0}), 1, kBinfIdMismatch},
    };
    // Must stay in step with test::kLyingCounts, in order and in number, because the loop below
    // indexes names without a bound. A count of 0x15555556 shows why such values matter: times 12
    // bytes it is 2^32 + 8, which a 32-bit product would cut to 8 and so seem to fit.
    const char* names[] = {"EntryCount7FFFFFFF", "EntryCountFFFFFFFF", "EntryCount40000000", "EntryCount15555556",
                           "EntryCount10000000"};
    std::size_t i = 0;
    for (const std::uint32_t lie : test::kLyingCounts)
        cases.push_back({names[i++], wordRecord("BINF", 4, {lie}, {1, 2, 3}), 1, kBinfIdMismatch});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, BinfFailureTest, ::testing::ValuesIn(binfFailures()), caseName);

// The record is 40 bytes long. Cuts from 16 on leave the words whole and lose only entries, and
// they must fail just like a cut in the tag.
TEST(BinfRecordTest, RefusesEveryRecordCutShort)
{
    const ByteVector bytes = wordRecord("BINF", 8, {2, 9}, {100, 1, 200, 101, 3, 201});
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CBINF record;
        const auto outcome = load(record, prefix(bytes, cut));
        EXPECT_EQ(outcome.result, 1) << cut;
        EXPECT_EQ(outcome.messages, std::vector<std::string>{kBinfIdMismatch}) << cut;
    }
}

// An entry's player is its middle word, so the entries here name players 1 and 3. A negative index
// acts on entry zero when reading and when writing; an index past the last entry reads as -1 and
// writes nothing.
TEST(BinfRecordTest, EntryPlayersBelowZeroMeanEntryZeroAndMissingEntriesAreLeftAlone)
{
    const ByteVector bytes = wordRecord("BINF", 4, {2}, {100, 1, 200, 101, 3, 201});
    CBINF record;
    ASSERT_EQ(load(record, bytes).result, static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(record.GetEntryPlayer(-4), 1);
    EXPECT_EQ(record.GetEntryPlayer(1), 3);
    EXPECT_EQ(record.GetEntryPlayer(2), -1);

    record.SetEntryPlayer(-1, 7);
    record.SetEntryPlayer(2, 8);
    // The largest index would overflow if it were multiplied by three before the range check.
    record.SetEntryPlayer(0x7FFFFFFF, 8);
    EXPECT_EQ(record.Entries, (std::vector<std::uint32_t>{100, 7, 200, 101, 3, 201}));
}

// --- The city group --------------------------------------------------------------------

test::CityPlan city(std::uint8_t owner, int citizens, std::vector<std::int32_t> binfPlayers)
{
    test::CityPlan plan;
    plan.owner = owner;
    plan.citizens = citizens;
    plan.binfPlayers = std::move(binfPlayers);
    return plan;
}

struct CityCase {
    const char* name;
    test::CityPlan city;
};

void PrintTo(const CityCase& c, std::ostream* os) { *os << c.name; }

class CityRoundTripTest : public ::testing::TestWithParam<CityCase> {};

// A clean load must consume each byte, report nothing and count no failed part. The citizen count,
// the citizens held and the BINF entry count are compared with the plan separately, since equal
// saved bytes alone would not show that they were understood.
TEST_P(CityRoundTripTest, ConsumesTheWholeRunAndSavesItBack)
{
    const auto& c = GetParam();
    const ByteVector bytes = test::cityGroup(c.city);
    CCITYGROUP group;
    const auto outcome = load(group, bytes);
    EXPECT_EQ(outcome.result, static_cast<std::int32_t>(bytes.size()));
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_EQ(group.failedParts(), 0);
    EXPECT_EQ(group.GetOwner(), c.city.owner);
    EXPECT_EQ(group.CitizenCount, c.city.citizens);
    EXPECT_EQ(group.Citizens.size(), static_cast<std::size_t>(c.city.citizens));
    EXPECT_EQ(group.Binf.GetEntryCount(), static_cast<std::int32_t>(c.city.binfPlayers.size()));
    EXPECT_EQ(test::savedBytes(group), bytes);
}

// With 9 bytes the owner byte, at offset 8, is the last one in the block. Owner 200 is above 127,
// so the case also shows that the byte is read as unsigned.
test::CityPlan shortestFirstBlock()
{
    test::CityPlan plan = city(200, 1, {2});
    plan.firstBlockLength = 9;
    return plan;
}

INSTANTIATE_TEST_SUITE_P(Variants, CityRoundTripTest,
                         ::testing::Values(CityCase{"CitizensAndEntries", city(1, 2, {1, 3, 1})},
                                           CityCase{"NoCitizens", city(3, 0, {3})},
                                           CityCase{"NoBinfEntries", city(2, 3, {})},
                                           CityCase{"OwnerByteIsTheLastOfTheFirstBlock", shortestFirstBlock()}),
                         [](const auto& info) { return std::string(info.param.name); });

// One byte shorter than the shortest usable block. Without an owner the group is given up as a
// whole: result 0, no citizens, and -1 as the owner.
TEST(CityGroupTest, FirstBlockWithoutTheOwnerByteKeepsNothing)
{
    test::CityPlan plan = city(1, 2, {1});
    plan.firstBlockLength = 8;
    CCITYGROUP group;
    const auto outcome = load(group, test::cityGroup(plan));
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"CITY load error"});
    EXPECT_EQ(group.Cities[0].Length(), 0u);
    EXPECT_TRUE(group.Citizens.empty());
    EXPECT_EQ(group.GetOwner(), -1);
}

// One damaged block: the city is kept without it, the damage is reported once, and the
// city as saved reads back as it is held.
struct DamagedCityCase {
    const char* name;
    // Takes the valid image by value and returns the damaged one, so each case starts from its own
    // copy.
    std::function<ByteVector(ByteVector)> damage;
    const char* message;
    bool wholeRunTaken;  // the damaged block's frame lies inside the image
    std::size_t citizensKept;
};

void PrintTo(const DamagedCityCase& c, std::ostream* os) { *os << c.name; }

// Overwrites the four tag bytes only. The length after them stays right, so the loader can still
// find where the block ends.
ByteVector withTag(ByteVector bytes, std::size_t at, const char* tag)
{
    std::memcpy(bytes.data() + at, tag, 4);
    return bytes;
}

// Offsets count from a block's tag: +4 is its length and +12 is word one of the POPD, the citizen
// count. The search for the second CITY starts at 4 to pass over the tag at the front. Citizens
// are counted even when damaged: a wrong CTZN tag still leaves 2, and announcing 3 leaves 3. A
// POPD without words has no count, so it leaves 0.
std::vector<DamagedCityCase> damagedCities()
{
    return {
        {"LastBlockTag", [](ByteVector b) { return withTag(b, test::findTag(b, "BITM"), "BITX"); }, "BITM load error",
         true, 2},
        {"SecondCityBlockTag", [](ByteVector b) { return withTag(b, test::findTag(b, "CITY", 4), "CITX"); },
         "CITY load error", true, 2},
        {"CitizenTag", [](ByteVector b) { return withTag(b, test::findTag(b, "CTZN"), "CTZX"); }, "CTZN load error", true,
         2},
        {"PopdLengthNotWords", [](ByteVector b) { return test::withWord(b, test::findTag(b, "POPD") + 4, 7); },
         kPopdNotWords, false, 0},
        {"BinfTag", [](ByteVector b) { return withTag(b, test::findTag(b, "BINF"), "BINX"); }, kBinfIdMismatch, false, 2},
        // The POPD announces one citizen more than follow: the last citizen fails at the BINF.
        {"CitizenMissing", [](ByteVector b) { return test::withWord(b, test::findTag(b, "POPD") + 12, 3); },
         "CTZN load error", false, 3},
    };
}

class DamagedCityTest : public ::testing::TestWithParam<DamagedCityCase> {};

// The base city has owner 1, two citizens and two entries. No case touches its first block, so the
// owner must survive each kind of damage.
TEST_P(DamagedCityTest, KeepsTheRestReportsOnceAndSavesStably)
{
    const auto& c = GetParam();
    const ByteVector bytes = c.damage(test::cityGroup(city(1, 2, {1, 3})));
    CCITYGROUP group;
    const auto outcome = load(group, bytes);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
    EXPECT_GE(group.failedParts(), 1);
    EXPECT_GT(group.lostBytes(), 0u);
    EXPECT_LE(outcome.result, static_cast<std::int32_t>(bytes.size()));
    // When the damaged block can be stepped over, the blocks after it load normally and exactly
    // one part fails. Otherwise later parts may be lost too, so only a lower bound is checked, yet
    // still just one message is allowed.
    if (c.wholeRunTaken) {
        EXPECT_EQ(outcome.result, static_cast<std::int32_t>(bytes.size()));
        EXPECT_EQ(group.failedParts(), 1);
    }
    EXPECT_EQ(group.GetOwner(), 1);
    EXPECT_EQ(group.Citizens.size(), c.citizensKept);

    // The saved bytes need not equal the damaged input. They must load without a message and save
    // to the same bytes again, so the damage is not reported anew after each save.
    const ByteVector saved = test::savedBytes(group);
    CCITYGROUP again;
    const auto reread = load(again, saved);
    EXPECT_TRUE(reread.messages.empty());
    EXPECT_EQ(reread.result, static_cast<std::int32_t>(saved.size()));
    EXPECT_EQ(test::savedBytes(again), saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedCityTest, ::testing::ValuesIn(damagedCities()),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike an announced count that is one too high, these counts must be refused before any citizen
// is made. 0x20000000 citizens with at least 8 bytes of tag and length each come to 2^32, which is
// 0 in 32 bits and would pass a careless size check.
TEST(CityGroupTest, RefusesACitizenCountThatCannotFit)
{
    const ByteVector bytes = test::cityGroup(city(1, 2, {1}));
    const std::size_t countAt = test::findTag(bytes, "POPD") + 12;
    for (const std::uint32_t lie : {0x7FFFFFFFu, 0x40000000u, 0x20000000u}) {
        CCITYGROUP group;
        const auto outcome = load(group, test::withWord(bytes, countAt, lie));
        // The blocks before the citizens have been read by then, so the result is above 0 and the
        // group is not lost.
        EXPECT_GT(outcome.result, 0) << lie;
        EXPECT_EQ(outcome.messages, std::vector<std::string>{"CTZN load error"}) << lie;
        EXPECT_TRUE(group.Citizens.empty()) << lie;
        // The count follows the citizens kept, so the saved city reads back the same.
        EXPECT_EQ(group.Popd.GetCitizenCount(), 0) << lie;
        EXPECT_LT(outcome.largestAllocation, test::kLargeAllocation) << lie;
    }
}

// Cuts the image at each length short of the whole. A cut inside the first block must give 0; a
// later one may keep what came before it, but must report the loss and stay within the bytes
// present.
TEST(CityGroupTest, NeverConsumesMoreThanTheImageHolds)
{
    const ByteVector bytes = test::cityGroup(city(1, 2, {1, 3, 1}));
    const std::size_t firstBlockEnd = test::findTag(bytes, "CITY", 4);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CCITYGROUP group;
        const auto outcome = load(group, prefix(bytes, cut));
        EXPECT_LE(outcome.result, static_cast<std::int32_t>(cut)) << cut;
        EXPECT_FALSE(outcome.messages.empty()) << cut;
        if (cut < firstBlockEnd) {
            EXPECT_EQ(outcome.result, 0) << cut;
        }
        EXPECT_LT(outcome.largestAllocation, test::kLargeAllocation) << cut;
    }
}

TEST(CityGroupTest, LyingLengthsNeverReachPastTheImage)
{
    const ByteVector bytes = test::cityGroup(city(1, 2, {1, 3}));
    std::vector<std::size_t> lengthFields;
    // Tags are looked for at each byte offset, so a payload that happened to contain one would be
    // taken for a block. The count asserted after the loop would expose that, as well as a block
    // that was not found.
    for (const char* tag : {"CITY", "POPD", "CTZN", "BINF", "BITM"}) {
        for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
            if (std::memcmp(bytes.data() + at, tag, 4) == 0)
                lengthFields.push_back(at + 4);
        }
    }
    ASSERT_EQ(lengthFields.size(), 10u);  // five CITY blocks, POPD, two CTZN, BINF, BITM
    // One field lies at a time while the rest of the image stays valid, which makes 10 fields
    // times the number of false counts. The result may not pass the end of the image, and no lie
    // may go unreported.
    for (const std::size_t field : lengthFields) {
        for (const std::uint32_t lie : test::kLyingCounts) {
            CCITYGROUP group;
            const auto outcome = load(group, test::withWord(bytes, field, lie));
            EXPECT_LE(outcome.result, static_cast<std::int32_t>(bytes.size())) << field << " " << lie;
            EXPECT_FALSE(outcome.messages.empty()) << field << " " << lie;
            EXPECT_LT(outcome.largestAllocation, test::kLargeAllocation) << field << " " << lie;
        }
    }
}

// --- SetOwner --------------------------------------------------------------------------

std::vector<std::uint32_t> playerValues(std::size_t n)
{
    std::vector<std::uint32_t> values;
    for (std::uint32_t k = 0; k < n; ++k)
        values.push_back(1000 + k);
    return values;
}

test::CityPlan withValues(test::CityPlan plan, std::vector<std::uint32_t> values)
{
    plan.fourthBlockValues = std::move(values);
    return plan;
}

// Both indexes must be inside the vector; they are not checked.
std::vector<std::uint32_t> exchanged(std::vector<std::uint32_t> values, std::size_t i, std::size_t j)
{
    std::swap(values[i], values[j]);
    return values;
}

// before and after are plans, not bytes. Both go through the same builder, so a byte that SetOwner
// changes without need makes the case fail.
struct OwnerCase {
    const char* name;
    test::CityPlan before;
    std::int32_t oldOwner;
    std::int32_t newOwner;
    test::CityPlan after;
};

void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

class CityOwnerTest : public ::testing::TestWithParam<OwnerCase> {};

// SetOwner must change three places together: the owner byte, the BINF entries naming the old
// owner, and the fourth block, where the old and new owners' values trade places. From 1 to 3, the
// values 1001 and 1003 are exchanged and the entries 1, 3, 1 become 3, 3, 3.
TEST_P(CityOwnerTest, MovesTheCityAndItsPlayerFields)
{
    const auto& c = GetParam();
    CCITYGROUP group;
    ASSERT_GT(load(group, test::cityGroup(c.before)).result, 0);
    group.SetOwner(c.oldOwner, c.newOwner);
    EXPECT_EQ(test::savedBytes(group), test::cityGroup(c.after));
}

// Covers players 0 to 31, so 300 and -1 have no value here.
const std::vector<std::uint32_t> kValues = playerValues(32);

// Owner 300 is stored in the byte as 300 - 256 = 44, and -1 as 0xFF. The exchange needs a value
// for both players: with two values, 1 to 3 leaves the block unchanged although player 1 has one,
// while 0 to 1 exchanges them.
INSTANTIATE_TEST_SUITE_P(
    Cases, CityOwnerTest,
    ::testing::Values(
        // Only BINF entries naming the old owner follow it; the one naming 3 stays.
        OwnerCase{"OneToThree", withValues(city(1, 2, {1, 3, 1}), kValues), 1, 3,
                  withValues(city(3, 2, {3, 3, 3}), exchanged(kValues, 1, 3))},
        OwnerCase{"ThreeToOne", withValues(city(3, 0, {3, 2}), kValues), 3, 1,
                  withValues(city(1, 0, {1, 2}), exchanged(kValues, 1, 3))},
        OwnerCase{"SameOwner", withValues(city(1, 2, {1, 3}), kValues), 1, 1,
                  withValues(city(1, 2, {1, 3}), kValues)},
        // The owner byte keeps the low 8 bits; BINF keeps the full number; the fourth
        // block has no value for player 300 and is left alone.
        OwnerCase{"OwnerAbove255", withValues(city(1, 1, {1, 3}), kValues), 1, 300,
                  withValues(city(44, 1, {300, 3}), kValues)},
        OwnerCase{"NegativeOwner", withValues(city(1, 1, {1}), kValues), 1, -1,
                  withValues(city(0xFF, 1, {-1}), kValues)},
        OwnerCase{"FourthBlockTooShort", withValues(city(1, 1, {1}), playerValues(2)), 1, 3,
                  withValues(city(3, 1, {3}), playerValues(2))},
        OwnerCase{"FourthBlockJustLongEnough", withValues(city(0, 1, {0}), playerValues(2)), 0, 1,
                  withValues(city(1, 1, {1}), exchanged(playerValues(2), 0, 1))}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace marrow
