/*
 * Checks that CLEAD loads a LEAD section, saves it back byte for byte, edits it in memory and
 * refuses damaged input. Plans describe a section, test::leadSection composes its bytes, and the
 * loaded record is compared with those bytes or with a size worked out by hand. The slot count,
 * the rules counts and the format version travel beside the bytes, so builder, Load and Save must
 * be given the same ones. Refusals go through one helper that also looks at messages, leftovers
 * and allocations.
 */
#include "records/CLEAD.h"

#include "RecordTestSupport.h"
#include "savefile/MessageSink.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace marrow {
namespace {

using test::ByteVector;

constexpr std::int32_t kSlots = 32;

// The rules stay beside the lead because builder, Load and Save all need the same counts: they set
// the sizes of the live groups, so a mismatch would shift whatever follows.
struct LeadCase {
    const char* name;
    std::uint8_t formatVersion;
    test::LeadPlan lead;
    test::RulesPlan rules;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LeadCase; otherwise a failing case is printed as raw bytes.
void PrintTo(const LeadCase& c, std::ostream* os) { *os << c.name; }

test::LeadPlan lead(bool live, std::int32_t seriesCount, std::vector<std::uint32_t> lists, std::uint32_t tail)
{
    test::LeadPlan plan;
    plan.playerNumber = 3;
    plan.live = live;
    plan.seriesCount = seriesCount;
    plan.playerListCounts = std::move(lists);
    plan.tailCount = tail;
    return plan;
}

test::RulesPlan rules(int bldgs, int prtos, std::int32_t ruleWord, int goods)
{
    test::RulesPlan r;
    r.bldgs = bldgs;
    r.prtos = prtos;
    r.ruleWord = ruleWord;
    r.goods = goods;
    return r;
}

// Returns what Load returns: the number of bytes consumed from offset 0, or 0 on refusal.
// Comparing it with the full size also catches bytes left unread at the end.
std::int32_t loadLead(CLEAD& record, const ByteVector& bytes, std::uint8_t formatVersion,
                      const test::RulesPlan& r, MessageSink& sink)
{
    return record.Load(bytes, 0, formatVersion, kSlots, r.bldgs, r.prtos, r.ruleWord, r.goods, sink);
}

class LeadRoundTripTest : public ::testing::TestWithParam<LeadCase> {};

TEST_P(LeadRoundTripTest, LoadsEveryByteAndSavesThemBack)
{
    const auto& c = GetParam();
    const ByteVector bytes = test::leadSection(c.lead, c.rules, c.formatVersion);
    const test::ExactImage image(bytes);
    CollectingSink sink;
    CLEAD record;

    ASSERT_EQ(record.Load(image.image(), 0, c.formatVersion, kSlots, c.rules.bldgs, c.rules.prtos,
                          c.rules.ruleWord, c.rules.goods, sink),
              static_cast<std::int32_t>(bytes.size()));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(record.IsLive(), c.lead.live);
    // There is a list for each slot, even where the plan gives no count: LiveVersion16 names three
    // lists and still yields 32.
    EXPECT_EQ(record.PlayerLists.size(), static_cast<std::size_t>(kSlots));
    EXPECT_EQ(test::savedBytes(record, c.formatVersion, kSlots, c.rules.bldgs, c.rules.prtos, c.rules.ruleWord,
                               c.rules.goods),
              bytes);
}

// The cases cover both states of the live flag, several versions, zero counts, and a series count
// of -5, which loads as no series yet must be saved as read. LiveVersion15 uses four different
// rules counts, so exchanged arguments would change its live groups of 11 * 3 + 6 * 1 + 2 * 5 + 97
// * 2 = 243 bytes.
INSTANTIATE_TEST_SUITE_P(
    Variants, LeadRoundTripTest,
    ::testing::Values(LeadCase{"LiveVersion16", 16, lead(true, 2, {1, 0, 2}, 2), rules(2, 2, 2, 1)},
                      LeadCase{"LiveVersion15", 15, lead(true, 3, {0, 4}, 1), rules(3, 1, 5, 2)},
                      LeadCase{"LiveOtherVersion", 14, lead(true, 2, {2}, 0), rules(2, 2, 2, 1)},
                      LeadCase{"DeadRecord", 16, lead(false, 2, {1}, 2), rules(2, 2, 2, 1)},
                      LeadCase{"LiveWithoutRulesCounts", 16, lead(true, 0, {}, 0), rules(0, 0, 0, 0)},
                      LeadCase{"NegativeSeriesCount", 24, lead(false, -5, {}, 3), rules(2, 2, 2, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    std::uint8_t formatVersion;
    bool live;
    std::size_t expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class LeadSizeTest : public ::testing::TestWithParam<SizeCase> {};

// 8 + L + lists + (live: 11B + 6U + 2R + 97G) + series + CULT + 2 ESPN + 4 + 4M, with the
// fixture's L = 4452, no list entries, B = 2, U = 2, R = 2, G = 1, S = 2, CULT body 16,
// ESPN bodies 8 and M = 2.
TEST_P(LeadSizeTest, GroupsFollowTheLiveFlagAndTheFormatVersion)
{
    const auto& c = GetParam();
    const auto r = rules(2, 2, 2, 1);
    const ByteVector bytes = test::leadSection(lead(c.live, 2, {}, 2), r, c.formatVersion);
    CollectingSink sink;
    CLEAD record;
    EXPECT_EQ(loadLead(record, bytes, c.formatVersion, r, sink), static_cast<std::int32_t>(c.expected));
    // The load result shows how much the loader consumed; this shows that the builder wrote no
    // more than the hand-computed size.
    EXPECT_EQ(bytes.size(), c.expected);
}

// These parts are present whatever the flag and the version: 8 + 4452 + 128 + 24 + 32 + 4 + 8 =
// 4656 bytes.
constexpr std::size_t kFixed = 8 + 4452 + 32 * 4 + (8 + 16) + 2 * (8 + 8) + 4 + 4 * 2;
// The live groups add 22 + 12 + 4 + 97 = 135 bytes. Each unit of the series count takes 20 bytes
// in versions 15 and 16 but 16 bytes in 3 and 17, so live records have 4656 + 135 + 40 = 4831
// bytes in version 16 and 4823 in version 17. Dead records keep the series and lose only the 135
// bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, LeadSizeTest,
                         ::testing::Values(SizeCase{"LiveV16", 16, true, kFixed + 22 + 12 + 4 + 97 + 20 * 2},
                                           SizeCase{"LiveV15", 15, true, kFixed + 22 + 12 + 4 + 97 + 20 * 2},
                                           SizeCase{"LiveV17", 17, true, kFixed + 22 + 12 + 4 + 97 + 16 * 2},
                                           SizeCase{"DeadV16", 16, false, kFixed + 20 * 2},
                                           SizeCase{"DeadV3", 3, false, kFixed + 16 * 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LeadRecordTest, TheFlagByteKeepsItsOtherBits)
{
    // Only bit 0 of body byte 4448 means live; the byte is carried through whole.
    const auto r = rules(2, 2, 2, 1);
    ByteVector bytes = test::leadSection(lead(false, 2, {}, 2), r, 16);
    // The 8 skips the tag and the length word, as kLiveFlagOffset counts from the start of the
    // body. 0xFE leaves only bit 0 clear, so a loader that tested the byte for non-zero would call
    // this record live.
    bytes[8 + CLEAD::kLiveFlagOffset] = 0xFE;
    CollectingSink sink;
    CLEAD record;
    ASSERT_EQ(loadLead(record, bytes, 16, r, sink), static_cast<std::int32_t>(bytes.size()));
    EXPECT_FALSE(record.IsLive());
    EXPECT_EQ(test::savedBytes(record, std::uint8_t{16}, kSlots, 2, 2, 2, 1), bytes);
}

// --- Treasury --------------------------------------------------------------------------

struct TreasuryCase {
    // The two parts are the starting values in the section. SetTreasury must keep the first, so
    // newPart2 is treasury - part1, wrapped to 32 bits.
    std::int32_t part1;
    std::int32_t part2;
    std::int32_t treasury;   // what the form asks for
    std::int32_t newPart2;
};

void PrintTo(const TreasuryCase& c, std::ostream* os) { *os << "parts " << c.part1 << " + " << c.part2 << ", treasury " << c.treasury; }

class TreasuryTest : public ::testing::TestWithParam<TreasuryCase> {};

TEST_P(TreasuryTest, DifferenceGoesToPartTwo)
{
    const auto& c = GetParam();
    test::LeadPlan plan;
    plan.gold1 = c.part1;
    plan.gold2 = c.part2;
    const auto r = rules(2, 2, 2, 1);
    const ByteVector bytes = test::leadSection(plan, r, 16);
    CollectingSink sink;
    CLEAD record;
    ASSERT_GT(loadLead(record, bytes, 16, r, sink), 0);

    record.SetTreasury(c.treasury);
    EXPECT_EQ(record.GetGoldPart1(), c.part1);
    EXPECT_EQ(record.GetGoldPart2(), c.newPart2);
    EXPECT_EQ(record.GetTreasury(), c.treasury);
}

// With parts 100 and 50, asking for 400 makes part two 400 - 100 = 300, and asking for the present
// sum of 150 leaves it at 50. In the last row 5 - (-2147483648) is 2147483653, which wraps to
// -2147483643; adding part one again wraps back to 5.
INSTANTIATE_TEST_SUITE_P(Examples, TreasuryTest,
                         ::testing::Values(TreasuryCase{100, 50, 400, 300}, TreasuryCase{100, 50, 150, 50},
                                           TreasuryCase{100, 50, 0, -100},
                                           // sums wrap at 32 bits (sanitizer build: no overflow)
                                           TreasuryCase{0x7FFFFFFF, 1, 0, -0x7FFFFFFF},
                                           TreasuryCase{-0x7FFFFFFF - 1, -1, 5, -2147483643}));

TEST(LeadRecordTest, TreasuryIsTheWrappedSumOfBothParts)
{
    test::LeadPlan plan;
    plan.gold1 = 0x7FFFFFFF;
    plan.gold2 = 1;
    const auto r = rules(2, 2, 2, 1);
    const ByteVector bytes = test::leadSection(plan, r, 16);
    CollectingSink sink;
    CLEAD record;
    ASSERT_GT(loadLead(record, bytes, 16, r, sink), 0);
    // This is the smallest 32-bit value, written as a subtraction because the literal 0x80000000
    // has an unsigned type.
    EXPECT_EQ(record.GetTreasury(), -0x7FFFFFFF - 1);
}

// --- Player number and per-player data -------------------------------------------------

class LeadEditTest : public ::testing::Test {
protected:
    // Gives 40 players distinct bytes (0x80 to 0xA7) and distinct words, and the first four lists
    // different lengths, so that an entry in the wrong place shows. bytes_ stays the untouched
    // reference: an edit followed by its reverse must save exactly these bytes.
    void SetUp() override
    {
        plan_.playerNumber = 1;
        plan_.playerListCounts = {1, 2, 0, 3};
        for (std::uint8_t p = 0; p < 40; ++p)
            plan_.playerBytes.push_back(static_cast<std::uint8_t>(0x80 + p));
        for (std::uint32_t p = 0; p < 40; ++p)
            plan_.playerWords.push_back(0xA0000000u + p);
        bytes_ = test::leadSection(plan_, rules_, 16);
        CollectingSink sink;
        // A fatal failure here makes GoogleTest skip the test body, so the tests can index
        // record_.Data directly.
        ASSERT_EQ(loadLead(record_, bytes_, 16, rules_, sink), static_cast<std::int32_t>(bytes_.size()));
    }
    // The counts repeat those in rules_; change both together, or the groups are written with
    // other sizes than they were read with.
    [[nodiscard]] ByteVector saved() const { return test::savedBytes(record_, std::uint8_t{16}, kSlots, 2, 2, 2, 1); }
    [[nodiscard]] std::uint8_t playerByte(std::size_t p) const { return record_.Data[CLEAD::kPlayerBytesOffset + p]; }
    [[nodiscard]] std::uint32_t playerWord(std::size_t p) const
    {
        return test::wordAt(record_.Data, CLEAD::kPlayerWordsOffset + 4 * p);
    }

    test::LeadPlan plan_;
    test::RulesPlan rules_ = rules(2, 2, 2, 1);
    ByteVector bytes_;
    CLEAD record_;
};

TEST_F(LeadEditTest, PlayerNumberReachesTheEmbeddedRecords)
{
    record_.SetPlayerNumber(6);
    EXPECT_EQ(record_.GetPlayerNumber(), 6);
    // The CULT body holds the number at byte 12, both ESPN bodies at byte 0.
    EXPECT_EQ(test::wordAt(record_.Cult.Data, 12), 6u);
    EXPECT_EQ(test::wordAt(record_.Espn1.Data, 0), 6u);
    EXPECT_EQ(test::wordAt(record_.Espn2.Data, 0), 6u);

    // Nothing but those four words changed.
    record_.SetPlayerNumber(1);
    EXPECT_EQ(saved(), bytes_);
}

TEST_F(LeadEditTest, SwapsPlayerListsByPlace)
{
    const auto list1 = record_.PlayerLists[1];
    const auto list3 = record_.PlayerLists[3];
    record_.SwapPlayerLists(1, 3);
    EXPECT_EQ(record_.PlayerLists[1], list3);
    EXPECT_EQ(record_.PlayerLists[3], list1);
    // The written counts follow the lists.
    record_.SwapPlayerLists(3, 1);
    EXPECT_EQ(saved(), bytes_);
}

TEST_F(LeadEditTest, PlacesOutsideTheListsLeaveThemAlone)
{
    // Valid places run from 0 to 31, so kSlots is the first one past the end. The valid partner in
    // each call must not move either.
    record_.SwapPlayerLists(1, kSlots);
    record_.SwapPlayerLists(-1, 3);
    EXPECT_EQ(saved(), bytes_);
}

TEST_F(LeadEditTest, SwapsPlayerBytesAndWordsByPlayerNumber)
{
    record_.SwapPlayerEntries(1, 3);
    EXPECT_EQ(playerByte(1), 0x83);
    EXPECT_EQ(playerByte(3), 0x81);
    EXPECT_EQ(playerWord(1), 0xA0000003u);
    EXPECT_EQ(playerWord(3), 0xA0000001u);
    EXPECT_EQ(playerByte(2), 0x82);
    EXPECT_EQ(playerWord(2), 0xA0000002u);
}

TEST_F(LeadEditTest, PlayerNumbersOutsideTheBodyLeaveThatFieldAlone)
{
    // 500 still names a byte inside the 4452-byte body but no word (3676 + 2000 > 4452).
    const std::uint8_t byte500 = record_.Data[CLEAD::kPlayerBytesOffset + 500];
    // Byte and word have separate bounds: the byte swap goes ahead while the word of player 1
    // stays.
    record_.SwapPlayerEntries(1, 500);
    EXPECT_EQ(playerByte(1), byte500);
    EXPECT_EQ(record_.Data[CLEAD::kPlayerBytesOffset + 500], 0x81);
    EXPECT_EQ(playerWord(1), 0xA0000001u);

    // Undoes the byte swap with the arguments reversed. The reference is taken afterwards, so only
    // the two calls that follow can cause a difference.
    record_.SwapPlayerEntries(500, 1);
    const ByteVector before = saved();
    record_.SwapPlayerEntries(-1, 3);
    record_.SwapPlayerEntries(3, 0x7FFFFFFF);
    EXPECT_EQ(saved(), before);
}

TEST(LeadRecordTest, EditsOfAnEmptyRecordWriteNothing)
{
    // A record that was not loaded has no body to write to. The setters must return without
    // growing Data, so the treasury reads 0 and not 1000.
    CLEAD record;
    record.SetPlayerNumber(4);
    record.SetTreasury(1000);
    record.SwapPlayerEntries(1, 3);
    record.SwapPlayerLists(1, 3);
    EXPECT_TRUE(record.Data.empty());
    EXPECT_EQ(record.GetTreasury(), 0);
}

// --- Embedded records ------------------------------------------------------------------

TEST(LeadRecordTest, MissingCultRecordIsReportedAndTheLoadGoesOnAndSavesAsRead)
{
    const auto r = rules(2, 2, 2, 1);
    ByteVector bytes = test::leadSection(test::LeadPlan{}, r, 16);
    const std::size_t cultAt = test::findTag(bytes, "CULT");
    const std::size_t espnAt = test::findTag(bytes, "ESPN");
    // CULT comes before the first ESPN, so this removes its tag, length and body, and the loader
    // meets ESPN where CULT belongs. An absent CULT costs only a message, whereas a CULT body that
    // is present but too short refuses the whole section.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(cultAt), bytes.begin() + static_cast<std::ptrdiff_t>(espnAt));
    const test::ExactImage image(bytes);
    CollectingSink sink;
    CLEAD record;
    EXPECT_EQ(record.Load(image.image(), 0, 16, kSlots, 2, 2, 2, 1, sink), static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(sink.messages, std::vector<std::string>{"CULT load error"});
    EXPECT_EQ(record.Cult.Length(), 0u);
    EXPECT_EQ(record.Espn2.Length(), 8u);
    EXPECT_EQ(record.TailValues.size(), 2u);

    // Written back without the missing record, so that reading it again gives the same.
    const ByteVector saved = test::savedBytes(record, std::uint8_t{16}, kSlots, 2, 2, 2, 1);
    EXPECT_EQ(saved, bytes);
    CLEAD reread;
    EXPECT_EQ(reread.Load(saved, 0, 16, kSlots, 2, 2, 2, 1, sink), static_cast<std::int32_t>(saved.size()));
}

// --- Refusals --------------------------------------------------------------------------

struct LoadArguments {
    // The defaults equal the counts that the refusal tests compose their sections with. With {}
    // the damage in the bytes is then the sole cause of a refusal; changing a default alone would
    // let those tests pass for the wrong reason.
    std::uint8_t formatVersion = 16;
    std::int32_t slots = kSlots;
    std::int32_t bldgs = 2;
    std::int32_t prtos = 2;
    std::int32_t ruleWord = 2;
    std::int32_t goods = 1;
};

void expectRefused(const ByteVector& bytes, const LoadArguments& a, const std::string& what)
{
    const test::ExactImage image(bytes);
    CollectingSink sink;
    CLEAD record;
    std::int32_t result = -1;
    std::size_t largest = 0;
    {
        // The probe surrounds only Load, and largest() is read before it ends, so the image copy
        // and the strings built for the checks are not counted.
        const test::AllocationProbe probe;
        result = record.Load(image.image(), 0, a.formatVersion, a.slots, a.bldgs, a.prtos, a.ruleWord, a.goods, sink);
        largest = probe.largest();
    }
    EXPECT_EQ(result, 0) << what;
    EXPECT_EQ(sink.messages, std::vector<std::string>{"LEAD load error"}) << what;
    EXPECT_TRUE(record.Data.empty() && record.PlayerLists.empty() && record.Series1.empty()
                && record.TailValues.empty() && record.Cult.Data.empty())
        << what;
    EXPECT_EQ(record.Length, 0u) << what;
    EXPECT_FALSE(record.IsLive()) << what;
    EXPECT_LT(largest, test::kLargeAllocation) << what;
}

test::LeadPlan fullLead()
{
    test::LeadPlan plan = lead(true, 2, {1, 0, 2, 0, 1}, 2);
    return plan;
}

TEST(LeadRecordTest, RefusesAWrongTagAShortBodyAndShortEmbeddedRecords)
{
    const auto r = rules(2, 2, 2, 1);
    ByteVector wrongTag = test::leadSection(fullLead(), r, 16);
    wrongTag[0] = 'l';
    expectRefused(wrongTag, {}, "wrong tag");

    // The live flag is body byte 4448, so a body of 4448 bytes ends just before it.
    test::LeadPlan shortBody = fullLead();
    shortBody.bodyLength = 4448;
    expectRefused(test::leadSection(shortBody, r, 16), {}, "body without the live flag");

    // A CULT body needs 16 bytes, as its player number occupies bytes 12 to 15, and an ESPN body
    // needs 4 for the number at its start. One byte less must refuse the section.
    test::LeadPlan shortCult = fullLead();
    shortCult.cultLength = 15;
    expectRefused(test::leadSection(shortCult, r, 16), {}, "CULT body of 15 bytes");

    test::LeadPlan shortEspn = fullLead();
    shortEspn.espnLength = 3;
    expectRefused(test::leadSection(shortEspn, r, 16), {}, "ESPN body of 3 bytes");

    // Only the second ESPN record short.
    ByteVector secondEspnShort = test::leadSection(fullLead(), r, 16);
    // Searching from 4 past the first tag finds the second. Five of its 8 body bytes are erased
    // and its length is set to 3 to match, so the record is consistent but too short, not cut off.
    const std::size_t espn2 = test::findTag(secondEspnShort, "ESPN", test::findTag(secondEspnShort, "ESPN") + 4);
    secondEspnShort.erase(secondEspnShort.begin() + static_cast<std::ptrdiff_t>(espn2 + 8),
                          secondEspnShort.begin() + static_cast<std::ptrdiff_t>(espn2 + 8 + 5));
    secondEspnShort = test::withWord(secondEspnShort, espn2 + 4, 3);
    expectRefused(secondEspnShort, {}, "second ESPN body of 3 bytes");
}

TEST(LeadRecordTest, RefusesEverySectionCutShort)
{
    for (const std::uint8_t version : {std::uint8_t{16}, std::uint8_t{12}}) {
        const ByteVector bytes = test::leadSection(fullLead(), rules(2, 2, 2, 1), version);
        LoadArguments a;
        a.formatVersion = version;
        // Tries each proper prefix, from no bytes to one byte short, so cuts fall inside fields as
        // well as between groups.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut)
            expectRefused(ByteVector(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), a,
                          "version " + std::to_string(version) + " cut at " + std::to_string(cut));
    }
}

TEST(LeadRecordTest, RefusesCountsThatLie)
{
    const test::LeadPlan plan = fullLead();
    const ByteVector bytes = test::leadSection(plan, rules(2, 2, 2, 1), 16);
    const std::size_t bodyEnd = 8 + plan.bodyLength;

    std::vector<std::pair<std::string, std::size_t>> fields = {{"length", 4}};
    std::size_t at = bodyEnd;
    // Finds each list count by stepping over 4 bytes for the count and 12 per entry. With counts
    // 1, 0, 2, 0, 1 they lie 0, 16, 20, 48 and 52 bytes past the body; the empty lists follow from
    // 68 on, 4 bytes apart.
    for (std::size_t p = 0; p < kSlots; ++p) {
        fields.emplace_back("player list " + std::to_string(p), at);
        at += 4 + 12 * (p < plan.playerListCounts.size() ? plan.playerListCounts[p] : 0);
    }
    const std::size_t cultAt = test::findTag(bytes, "CULT");
    const std::size_t espn1At = test::findTag(bytes, "ESPN");
    const std::size_t espn2At = test::findTag(bytes, "ESPN", espn1At + 4);
    fields.emplace_back("CULT length", cultAt + 4);
    fields.emplace_back("first ESPN length", espn1At + 4);
    fields.emplace_back("second ESPN length", espn2At + 4);
    // The tail ends the section, so its count lies 4 + 4 * 2 = 12 bytes before the end.
    fields.emplace_back("tail count", bytes.size() - 4 - 4 * plan.tailCount);

    for (const auto& [name, offset] : fields) {
        // Some lies wrap to small sizes: 0x15555556 * 12 is 2^32 + 8, which 32-bit arithmetic
        // would take for 8 bytes that fit. For the series, 0x0CCCCCCD * 20 is 2^32 + 4 in the same
        // way.
        for (const std::uint32_t lie : test::kLyingCounts)
            expectRefused(test::withWord(bytes, offset, lie), {}, name + " " + std::to_string(lie));
    }
    // The series count is signed: a negative one means no series (round trip above).
    for (const std::uint32_t lie : {0x7FFFFFFFu, 0x40000000u, 0x10000000u, 0x0CCCCCCDu})
        expectRefused(test::withWord(bytes, 8 + CLEAD::kSeriesCountOffset, lie), {},
                      "series count " + std::to_string(lie));

    // Here the bytes are whole and the counts passed to Load lie instead. Resetting a between
    // calls leaves one false count at a time, so each has to be caught by itself.
    for (const std::int32_t lie : {0x7FFFFFFF, 0x40000000, 0x15555556}) {
        LoadArguments a;
        a.slots = lie;
        expectRefused(bytes, a, "slot count " + std::to_string(lie));
        a = {};
        a.bldgs = lie;
        expectRefused(bytes, a, "building count " + std::to_string(lie));
        a = {};
        a.prtos = lie;
        expectRefused(bytes, a, "unit type count " + std::to_string(lie));
        a = {};
        a.ruleWord = lie;
        expectRefused(bytes, a, "rule word " + std::to_string(lie));
        a = {};
        a.goods = lie;
        expectRefused(bytes, a, "resource count " + std::to_string(lie));
    }
}

} // namespace
} // namespace marrow
