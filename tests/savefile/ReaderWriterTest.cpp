// The reader's scan and the writer's fixed order, through whole documents.

#include "support/DocTesting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace marrow {
namespace {

using namespace test;

// A header passes with ten bytes present, the upper-case magic and a zero at index 4. The byte at
// index 5 is not fixed: 0x1A is accepted here and 0 in the header-only writer test below. The
// nine-byte case starts correctly and still fails, which puts the limit at exactly ten.
TEST(ReaderTest, RefusesAnythingButCiv3AndAZeroByteInATenByteHeader)
{
    const std::vector<std::pair<ByteVector, bool>> cases = {
        {{}, false},
        {{'C', 'I', 'V'}, false},
        {{'C', 'I', 'V', '3', 'x', 0, 16, 0, 0, 0}, false},
        {{'c', 'I', 'V', '3', 0, 0, 16, 0, 0, 0}, false},
        // Too short to say its format version: no save, whatever it starts with.
        {{'C', 'I', 'V', '3'}, false},
        {{'C', 'I', 'V', '3', 0, 1, 2}, false},
        {{'C', 'I', 'V', '3', 0, 0x1A, 16, 0, 0}, false},
        {{'C', 'I', 'V', '3', 0, 0x1A, 16, 0, 0, 0}, true},
    };
    for (const auto& [bytes, accepted] : cases) {
        CollectingSink sink;
        bool ok = false;
        const auto doc = loadSave(bytes, sink, &ok);
        EXPECT_EQ(ok, accepted) << bytes.size();
    }
    CollectingSink sink;
    // A bare header is a complete document: its ten bytes are kept as they came, 0x1A included,
    // and the lists stay empty.
    const auto doc = loadSave({'C', 'I', 'V', '3', 0, 0x1A, 16, 0, 0, 0}, sink);
    const std::array<std::uint8_t, 10> header = {'C', 'I', 'V', '3', 0, 0x1A, 16, 0, 0, 0};
    EXPECT_EQ(doc->Early().FileHeader, header);
    EXPECT_EQ(doc->Early().LeadCount(), 0);
}

TEST(ReaderTest, StandardSaveLoadsEveryRecord)
{
    CollectingSink sink;
    const auto doc = loadSave(buildSave(standardSave()), sink);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list. The same holds in the round-trip test.
    EXPECT_TRUE(sink.messages.empty()) << sink.messages.front();
    EXPECT_EQ(doc->Early().FormatVersion, 16);
    EXPECT_EQ(doc->Early().TechCount, 3);
    EXPECT_EQ(doc->Early().LeadCount(), 9);
    EXPECT_EQ(doc->Early().TileList.size(), 5u);
    EXPECT_EQ(doc->Early().ContList.size(), 2u);
    EXPECT_EQ(doc->Early().UnitList.size(), 3u);
    EXPECT_EQ(doc->Early().CityList.size(), 3u);
    EXPECT_EQ(doc->Early().ClnyList.size(), 2u);
    EXPECT_EQ(doc->Early().PalvList.size(), 2u);
    EXPECT_EQ(doc->Early().StartYear, -4000);
    EXPECT_EQ(doc->Early().RetirementYear, 2050);
    // The reader takes these after the number of CONT sections that GAME announces, so a nonzero
    // value here also shows that the announced count and the sections agree.
    EXPECT_EQ(doc->Early().GoodWords, std::vector<std::uint32_t>{0x11});
    // Both loss counters must be zero for a well-formed save; the tests below rely on that to
    // attribute a loss to what they inserted.
    EXPECT_EQ(doc->GetLoadLoss().droppedBytes, 0u);
    EXPECT_EQ(doc->GetLoadLoss().discardedRecords, 0u);
}

TEST(ReaderTest, UnknownBytesAndEverythingAfterTheReplaySectionAreDropped)
{
    ByteVector save = buildSave(standardSave());
    // Copied before the insertions, because the expected output is the save without them.
    const ByteVector clean = save;
    // Unknown bytes (that even hold a tag the reader does not know) right after the header.
    const ByteVector junk = {'D', 'A', 'T', 'E', 1, 2, 3};
    // Offset 10 is the end of the fixed header, so the scan meets the junk before its first
    // section.
    save.insert(save.begin() + 10, junk.begin(), junk.end());
    // TILE is a tag the reader knows, so it is the position after RPLS that makes these bytes
    // lost, not their content.
    const ByteVector trailer = {'T', 'I', 'L', 'E', 0, 0, 0, 0, 9};
    save.insert(save.end(), trailer.begin(), trailer.end());
    CollectingSink sink;
    const auto doc = loadSave(save, sink);
    EXPECT_EQ(writeSave(*doc), clean);
    // 7 junk bytes and 9 trailing bytes: 16 in total.
    EXPECT_EQ(doc->GetLoadLoss().droppedBytes, junk.size() + trailer.size());
}

TEST(ReaderTest, AMemberMetTwiceKeepsTheLastCopyAndCountsTheFirstAsDropped)
{
    ByteVector save = buildSave(standardSave());
    const ByteVector clean = save;
    // Must equal the section that standardSave() produces, since it is found by its bytes; the
    // assertion below stops the test if the fixture changes.
    const ByteVector tutr = plainSection("TUTR", patternBody(10, 110));
    const auto at = std::search(save.begin(), save.end(), tutr.begin(), tutr.end());
    ASSERT_NE(at, save.end());
    const ByteVector earlier = plainSection("TUTR", patternBody(20, 3));
    // The longer copy goes in front, so the standard one is met last and wins. The insertion
    // invalidates the iterator, which is not used again.
    save.insert(at, earlier.begin(), earlier.end());
    CollectingSink sink;
    const auto doc = loadSave(save, sink);
    EXPECT_EQ(writeSave(*doc), clean);
    // The loss counted is the whole replaced section, its tag and length as well as its 20-byte
    // body.
    EXPECT_EQ(doc->GetLoadLoss().droppedBytes, earlier.size());
}

TEST(ReaderTest, ThirtyThirdLeadIsDiscarded)
{
    SavePlan plan = standardSave();
    // The standard save loads 9 LEADs; the loop adds dead ones whose player number equals their
    // index, up to 32 for the last, which is one more than the document holds.
    while (plan.leads.size() < 33) {
        LeadPlan lead;
        lead.playerNumber = static_cast<std::int32_t>(plan.leads.size());
        lead.live = false;
        plan.leads.push_back(lead);
    }
    CollectingSink sink;
    const auto doc = loadSave(buildSave(plan), sink);
    EXPECT_EQ(doc->Early().LeadCount(), 32);
    EXPECT_EQ(doc->GetLoadLoss().discardedRecords, 1u);
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ(sink.messages.front(), "LEAD load error");
}

TEST(ReaderTest, GoodWordsStayZeroWhenContCountIsZero)
{
    SavePlan plan = standardSave();
    // With no CONT announced, the reader has no point at which to take the good words.
    plan.game->contCount = 0;
    CollectingSink sink;
    const auto doc = loadSave(buildSave(plan), sink);
    // The list keeps its one entry, with 0 in place of the 0x11 that the standard save gives.
    EXPECT_EQ(doc->Early().GoodWords, std::vector<std::uint32_t>{0});
    EXPECT_EQ(writeSave(*doc), buildSave(plan));
}

// A variation on the standard save: vary edits the plan in place before it is built. The name
// becomes part of the test's name, so it must be unique in the suite and hold only letters, digits
// or underscores.
struct RoundTripCase {
    const char* name;
    std::function<void(SavePlan&)> vary;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failure
// would show the struct's raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, OpenAndSaveIsByteForByte)
{
    SavePlan plan = standardSave();
    GetParam().vary(plan);
    const ByteVector save = buildSave(plan);
    CollectingSink sink;
    const auto doc = loadSave(save, sink);
    EXPECT_TRUE(sink.messages.empty()) << sink.messages.front();
    const ByteVector written = writeSave(*doc);
    // Sizes must match before the next check, because its three-iterator mismatch would read past
    // the end of a shorter save.
    ASSERT_EQ(written.size(), save.size());
    // Compared inside EXPECT_TRUE so that a failure reports one offset and not two dumps of the
    // file.
    EXPECT_TRUE(written == save) << "first difference at "
                                 << (std::mismatch(written.begin(), written.end(), save.begin()).first - written.begin());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, RoundTripTest,
    testing::Values(RoundTripCase{"Standard", [](SavePlan&) {}},
                    RoundTripCase{"FormatVersion15", [](SavePlan& s) { s.formatVersion = 15; }},
                    RoundTripCase{"FormatVersion24", [](SavePlan& s) { s.formatVersion = 24; }},
                    RoundTripCase{"AllDead", [](SavePlan& s) { for (auto& l : s.leads) l.live = false; }},
                    RoundTripCase{"NoSeries", [](SavePlan& s) { for (auto& l : s.leads) l.seriesCount = 0; }},
                    RoundTripCase{"EmptyLists",
                                  [](SavePlan& s) {
                                      s.leads.clear();
                                      s.tiles.clear();
                                      s.units.clear();
                                      s.cities.clear();
                                      s.clnys.clear();
                                      s.wrlds = 0;
                                      s.palvs = 0;
                                      s.startYear = 0;
                                      s.retirementYear = 0;
                                  }},
                    RoundTripCase{"EmptyRulesTables",
                                  [](SavePlan& s) {
                                      s.rules.techs = s.rules.bldgs = s.rules.prtos = s.rules.goods = 0;
                                      s.rules.ruleWord = 0;
                                  }},
                    RoundTripCase{"NestedReplays", [](SavePlan& s) { s.rpls = RplsPlan{{{"a", "b", ""}, {}, {"ccc"}}}; }},
                    RoundTripCase{"HistoryOfEverySize", [](SavePlan& s) { s.histCounts = {0, 1, 3, -5, 17}; }},
                    RoundTripCase{"EmptyMembers",
                                  [](SavePlan& s) {
                                      // The writer emits a zero-length section for a missing
                                      // member, so this case matches only because buildSave() does
                                      // the same when these are off.
                                      s.tutr = s.cnsl = s.faxx = false;
                                      s.histCounts = {};
                                      s.rpls.reset();
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriterTest, SectionsComeOutInTheFixedOrder)
{
    // Swap the UNIT and TILE runs: the writer puts TILE back before UNIT.
    SavePlan plan = standardSave();
    // One section of each kind makes each run a single block that can be found and moved by its
    // bytes.
    plan.units = {unitSection(1)};
    plan.tiles = {tileOwnerSection(2)};
    const ByteVector canonical = buildSave(plan);
    ByteVector shuffled = canonical;
    const ByteVector unit = unitSection(1);
    const ByteVector tile = tileOwnerSection(2);
    const auto unitAt = std::search(shuffled.begin(), shuffled.end(), unit.begin(), unit.end());
    ASSERT_NE(unitAt, shuffled.end());
    shuffled.erase(unitAt, unitAt + static_cast<std::ptrdiff_t>(unit.size()));
    // Searched for after the erase, which may invalidate iterators into the vector.
    const auto tileAt = std::search(shuffled.begin(), shuffled.end(), tile.begin(), tile.end());
    ASSERT_NE(tileAt, shuffled.end());
    shuffled.insert(tileAt, unit.begin(), unit.end());
    // Guards against a swap that changed nothing, which would let the final comparison pass
    // without testing the order.
    ASSERT_NE(shuffled, canonical);
    CollectingSink sink;
    EXPECT_EQ(writeSave(*loadSave(shuffled, sink)), canonical);
}

TEST(WriterTest, MissingMembersAreWrittenEmptyAndLooseValuesAsZeros)
{
    // Only a header: every member section comes out empty, with 264 loose bytes.
    CollectingSink sink;
    const auto doc = loadSave({'C', 'I', 'V', '3', 0, 0, 16, 0, 0, 0}, sink);
    // Set after loading, so that a nonzero value shows where this field lands: the last four of
    // the loose bytes.
    doc->Early().RetirementYear = 1999;
    Bytes expected;
    expected.raw(ByteVector{'C', 'I', 'V', '3', 0, 0, 16, 0, 0, 0});
    // The rules section has two zero words after its tag, as HIST does below, where the plain
    // members have one.
    expected.tag("BIC ").u32(0).u32(0);
    expected.tag("GAME").u32(0);
    expected.tag("CNSL").u32(0);
    // 256 + 4 + 4 gives the 264 bytes. They stand between CNSL and HIST with no tag or length, so
    // a wrong count would shift everything after them.
    expected.zeros(256).i32(0).i32(1999);
    expected.tag("HIST").u32(0).u32(0);
    expected.tag("TUTR").u32(0).tag("FAXX").u32(0).tag("RPLS").u32(0);
    EXPECT_EQ(writeSave(*doc), expected.data);
}

} // namespace
} // namespace marrow
