// The rules parser: what it counts, what it keeps, and that a block that lies about its
// counts and lengths makes it read nothing outside the block.

#include "rules/CBIC.h"

#include "RulesTestSupport.h"
#include "savefile/MessageSink.h"
#include "support/SaveBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <map>
#include <memory>

namespace marrow {
namespace {

using test::ByteVector;
using test::Bytes;

constexpr const char* kLoadError = "BIC data load error";
constexpr std::uint32_t kHuge = 0x7FFFFFFF;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;

// --- Block composition ------------------------------------------------------------------

Bytes header(std::size_t headerByteCount = 4)
{
    Bytes b;
    b.text("BIC VER#", false).u32(0x11).u32(static_cast<std::uint32_t>(headerByteCount)).fill(headerByteCount, 0x05);
    return b;
}

Bytes& table(Bytes& b, const char* tag, const std::vector<ByteVector>& records)
{
    b.tag(tag);
    b.i32(static_cast<std::int32_t>(records.size()));
    for (const auto& r : records)
        b.u32(static_cast<std::uint32_t>(r.size())).raw(r);
    return b;
}

std::vector<ByteVector> records(int count)
{
    std::vector<ByteVector> out;
    for (int i = 0; i < count; ++i)
        out.push_back(test::patternBody(6, static_cast<std::uint8_t>(i)));
    return out;
}

ByteVector ruleRecord(std::int32_t word, std::size_t size = 100)
{
    Bytes r;
    r.raw(test::patternBody(size, 3));
    if (size >= CBIC::kRuleWordOffset + 4)
        r.put32(CBIC::kRuleWordOffset, static_cast<std::uint32_t>(word));
    return r.data;
}

// A RACE record with the inner counts given as raw words and what follows them.
ByteVector raceRecordRaw(std::uint32_t innerA, std::uint32_t innerB, std::size_t tail)
{
    Bytes r;
    r.u32(innerA).u32(innerB).fill(tail, 'q');
    return r.data;
}

// --- Parsing ----------------------------------------------------------------------------

struct Parsed {
    std::unique_ptr<CBIC> rules = std::make_unique<CBIC>();
    std::int32_t result = 0;
    std::vector<std::string> messages;
};

// Parses a copy of the block held in a buffer of exactly its size, so that any read past
// its end is caught by the address sanitizer.
Parsed parse(std::span<const std::uint8_t> block)
{
    Parsed p;
    const auto exact = std::make_unique<std::uint8_t[]>(block.size() + (block.empty() ? 1 : 0));
    std::copy(block.begin(), block.end(), exact.get());
    CollectingSink sink;
    p.result = p.rules->Parse(std::span<const std::uint8_t>(exact.get(), block.size()), sink);
    p.messages = sink.messages;
    return p;
}

std::map<CBIC::Table, std::int32_t> nonZeroCounts(const CBIC& rules)
{
    std::map<CBIC::Table, std::int32_t> counts;
    for (std::size_t t = 0; t < rules.TableCounts.size(); ++t) {
        if (rules.TableCounts[t] != 0)
            counts[static_cast<CBIC::Table>(t)] = rules.TableCounts[t];
    }
    return counts;
}

// --- Accepted blocks ----------------------------------------------------------------------

struct ScanCase {
    const char* name;
    ByteVector block;
    std::map<CBIC::Table, std::int32_t> counts = {};  // every other count is 0
    std::int32_t ruleWord = 0;
    std::vector<std::string> races = {};
    std::optional<std::int32_t> result = {};  // where the scan stopped, when the case is about it
    bool runsPastBlock = false;  // a table runs past the block: "BIC data load error"
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

std::vector<ScanCase> scanCases()
{
    std::vector<ScanCase> cases;
    {
        test::RulesPlan plan;
        plan.headerOnly = true;
        const ByteVector block = test::rulesBlock(plan);
        cases.push_back({"HeaderOnly", block, {}, 0, {}, static_cast<std::int32_t>(block.size())});
    }
    cases.push_back({"BuilderTables",
                     test::rulesBlock({}),
                     {{CBIC::BLDG, 2}, {CBIC::GOOD, 1}, {CBIC::RULE, 1}, {CBIC::PRTO, 2}, {CBIC::RACE, 4}, {CBIC::TECH, 3}},
                     2,
                     {"Barbarians", "Romans", "Greeks", "Egyptians"}});
    {
        // TECH is read; "TECHGOOD": the read tag is stepped over by 5, which skips the G.
        Bytes b = header();
        table(b, "TECH", records(1));
        b.text("TECHGOOD", false).i32(1).u32(0);
        cases.push_back({"ReadTagSteppedOverByFive", b.data, {{CBIC::TECH, 1}}});
    }
    {
        // The block ends with a tag already read: the step of 5 passes the end.
        Bytes b = header();
        table(b, "TECH", records(1));
        b.text("TECH", false);
        cases.push_back({"ReadTagAtBlockEnd", b.data, {{CBIC::TECH, 1}}, 0, {}, static_cast<std::int32_t>(b.size())});
    }
    {
        // Junk of odd length before a tag: the scan moves one byte at a time.
        Bytes b = header();
        b.fill(3, 0x01).text("GOOD", false).i32(1).u32(0);
        cases.push_back({"TagFoundAtAnyAlignment", b.data, {{CBIC::GOOD, 1}}});
    }
    {
        // "ERAS" inside junk is taken as a table; its record swallows a TECH look-alike.
        Bytes inner;
        inner.fill(2, 0x02).text("TECH", false).i32(5).u32(0);
        Bytes b = header();
        b.fill(5, 0x03).text("ERAS", false).i32(1).u32(static_cast<std::uint32_t>(inner.size())).raw(inner.data);
        table(b, "GOVT", records(1));
        cases.push_back({"LookAlikeTagTakenAsTable", b.data, {{CBIC::ERAS, 1}, {CBIC::GOVT, 1}}});
    }
    {
        Bytes b = header();
        table(b, "RULE", {ruleRecord(5), ruleRecord(7), ruleRecord(9)});
        cases.push_back({"LastRuleRecordWins", b.data, {{CBIC::RULE, 3}}, 9});
    }
    {
        // The last record is too short to hold the word and ends the block.
        Bytes b = header();
        table(b, "RULE", {ruleRecord(5), ruleRecord(0, 99)});
        cases.push_back({"ShortRuleRecordKeepsWord", b.data, {{CBIC::RULE, 2}}, 5});
    }
    {
        // A record of 97 bytes: its word at byte 96 reaches into the tag of the next
        // table, which still lies inside the block.
        Bytes b = header();
        table(b, "RULE", {ruleRecord(5), ruleRecord(0, 97)});
        table(b, "TECH", records(1));
        const std::size_t wordAt = b.size() - 4 - 4 - records(1)[0].size() - 4 - 1;
        const std::uint32_t expected = static_cast<std::uint32_t>(b.data[wordAt]) | (std::uint32_t(b.data[wordAt + 1]) << 8)
            | (std::uint32_t(b.data[wordAt + 2]) << 16) | (std::uint32_t(b.data[wordAt + 3]) << 24);
        cases.push_back({"ShortRuleRecordWordInsideBlock", b.data, {{CBIC::RULE, 2}, {CBIC::TECH, 1}},
                         static_cast<std::int32_t>(expected)});
    }
    {
        // The two words after "CULT" would be taken as counts 7 and 8 if not skipped.
        Bytes b = header();
        b.text("CULT", false).u32(7).u32(8).i32(2);
        for (const auto& r : records(2))
            b.u32(static_cast<std::uint32_t>(r.size())).raw(r);
        table(b, "TECH", records(1));
        cases.push_back({"CultCountIsThirdWord", b.data, {{CBIC::CULT, 2}, {CBIC::TECH, 1}}});
    }
    {
        Bytes b = header();
        table(b, "TECH", {});
        table(b, "TECH", records(2));
        cases.push_back({"ZeroCountLeavesTableUnread", b.data, {{CBIC::TECH, 2}}});
    }
    {
        Bytes b = header();
        b.text("RACE", false).i32(-1);
        table(b, "RACE", {test::raceRecord("Romans")});
        b.text("TECH", false).i32(-3);
        table(b, "GOOD", records(1));
        cases.push_back({"NegativeCountMarksTableRead", b.data, {{CBIC::RACE, -1}, {CBIC::TECH, -3}, {CBIC::GOOD, 1}}});
    }
    {
        Bytes b = header();
        table(b, "RACE",
              {test::raceRecord("Aztecs", 0, 0), test::raceRecord("Celts", 2, 3), test::raceRecord("", 1, 1)});
        cases.push_back({"RaceNameAfterInnerEntries", b.data, {{CBIC::RACE, 3}}, 0, {"Aztecs", "Celts", ""}});
    }
    {
        // Trailing bytes that form no whole tag are never looked at.
        Bytes b = header();
        table(b, "TECH", records(1));
        const auto stop = static_cast<std::int32_t>(b.size());
        b.text("GOO", false);
        cases.push_back({"TrailingFragment", b.data, {{CBIC::TECH, 1}}, 0, {}, stop});
    }

    // --- Counts and lengths that point past the block ---
    for (const std::uint32_t length : {kHuge, kAllOnes, 3u}) {
        // A RACE record whose length runs one byte (or far) past the end stops the scan;
        // the count becomes the number of records read.
        Bytes b = header();
        b.text("RACE", false).i32(3);
        const ByteVector first = test::raceRecord("Romans");
        b.u32(static_cast<std::uint32_t>(first.size())).raw(first);
        const auto stop = static_cast<std::int32_t>(b.size());
        b.u32(length).fill(2, 'z');
        const char* name = length == kHuge ? "RecordLength7FFFFFFF"
            : length == kAllOnes          ? "RecordLengthFFFFFFFF"
                                          : "RecordLengthOnePastEnd";
        cases.push_back({name, b.data, {{CBIC::RACE, 1}}, 0, {"Romans"}, stop, true});
    }
    {
        Bytes b = header();
        b.text("RACE", false).i32(static_cast<std::int32_t>(kHuge));
        const ByteVector first = test::raceRecord("Greeks");
        b.u32(static_cast<std::uint32_t>(first.size())).raw(first);
        cases.push_back({"RaceCount7FFFFFFF", b.data, {{CBIC::RACE, 1}}, 0, {"Greeks"}, static_cast<std::int32_t>(b.size()), true});
    }
    {
        // A count with no record after it: the count the block backs is 0.
        Bytes b = header();
        table(b, "RULE", {ruleRecord(4)});
        const auto stop = static_cast<std::int32_t>(b.size()) + 8;
        b.text("GOOD", false).i32(static_cast<std::int32_t>(kHuge)).u16(0);
        cases.push_back({"GoodCount7FFFFFFFWithoutRecords", b.data, {{CBIC::RULE, 1}}, 4, {}, stop, true});
    }
    {
        Bytes b = header();
        table(b, "GOOD", records(1));
        const auto stop = static_cast<std::int32_t>(b.size());
        b.text("TECH", false).u16(1);
        cases.push_back({"CountWordPastEnd", b.data, {{CBIC::GOOD, 1}}, 0, {}, stop, true});
    }
    {
        Bytes b = header();
        const auto stop = static_cast<std::int32_t>(b.size());
        b.text("CULT", false).u32(0).u32(0);
        cases.push_back({"CultWordsPastEnd", b.data, {}, 0, {}, stop, true});
    }
    {
        // Inner counts that put the name past the record's end give an empty name; the
        // record is 160 bytes, so a name there would have been read from the next one.
        Bytes b = header();
        table(b, "RACE",
              {raceRecordRaw(kHuge, 0, 152), raceRecordRaw(kAllOnes, 0, 152), raceRecordRaw(0, kHuge, 152),
               raceRecordRaw(0, kAllOnes, 152), raceRecordRaw(1, 0, 152), test::raceRecord("Incas")});
        cases.push_back({"RaceInnerCountsPastRecord", b.data, {{CBIC::RACE, 6}}, 0, {"", "", "", "", "", "Incas"}});
    }
    {
        // A name without a NUL runs to its record's end, not into the next record; a
        // record that ends where the name would start, or before its second count, gives
        // an empty name.
        Bytes noNul;
        noNul.u32(0).u32(0).zeros(128).text("Zulus", false);
        Bytes atEnd;
        atEnd.u32(0).u32(0).zeros(128);
        Bytes tiny;
        tiny.u32(0).u16(0);
        // A name is a NUL-terminated text: one of 40 characters goes on to its NUL.
        const std::string fills(40, 'F');
        Bytes full;
        full.u32(0).u32(0).zeros(128).text(fills, false).text("Next", false).zeros(4);
        Bytes b = header();
        table(b, "RACE", {noNul.data, test::raceRecord("Vikings"), atEnd.data, tiny.data, {}, full.data});
        cases.push_back(
            {"RaceNameBoundedByRecord", b.data, {{CBIC::RACE, 6}}, 0, {"Zulus", "Vikings", "", "", "", fills + "Next"}});
    }
    return cases;
}

class CBICScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(CBICScanTest, CountsWordAndNames)
{
    const ScanCase& c = GetParam();
    const Parsed p = parse(c.block);
    EXPECT_EQ(p.messages, c.runsPastBlock ? std::vector<std::string>{"BIC data load error"} : std::vector<std::string>{});
    EXPECT_EQ(nonZeroCounts(*p.rules), c.counts);
    EXPECT_EQ(p.rules->GetRuleWord(), c.ruleWord);
    EXPECT_EQ(p.rules->RaceNames, c.races);
    EXPECT_EQ(p.rules->GetHeaderSize(), 16 + static_cast<std::int32_t>(p.rules->HeaderByteCount));
    if (c.result) {
        EXPECT_EQ(p.result, *c.result);
    }
    EXPECT_LE(p.result, static_cast<std::int32_t>(c.block.size()));
}

INSTANTIATE_TEST_SUITE_P(CBICTest, CBICScanTest, ::testing::ValuesIn(scanCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Refused headers ----------------------------------------------------------------------

struct RefusedCase {
    const char* name;
    ByteVector block;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

std::vector<RefusedCase> refusedCases()
{
    const auto withCount = [](std::optional<std::uint32_t> n) {
        Bytes b = header(4);
        table(b, "TECH", records(1));
        // Without a value: one more than the bytes after the 16-byte header.
        b.put32(12, n ? *n : static_cast<std::uint32_t>(b.size() - 16 + 1));
        return b.data;
    };
    const ByteVector full = header(4).data;
    return {
        {"Empty", {}},
        {"SevenBytes", ByteVector(full.begin(), full.begin() + 7)},
        {"VersionTagOnly", ByteVector(full.begin(), full.begin() + 8)},
        {"FifteenBytes", ByteVector(full.begin(), full.begin() + 15)},
        {"LaterGeneration", [] { Bytes b; b.text("BICXVER#", false).u32(1).u32(0); return b.data; }()},
        {"LowerCase", [] { Bytes b; b.text("bic ver#", false).u32(1).u32(0); return b.data; }()},
        {"HeaderCountOnePastEnd", withCount(std::nullopt)},
        {"HeaderCount7FFFFFFF", withCount(kHuge)},
        {"HeaderCountFFFFFFFF", withCount(kAllOnes)},
    };
}

class CBICRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CBICRefusedTest, ReportsAndKeepsOnlyVersionTag)
{
    const RefusedCase& c = GetParam();
    const Parsed p = parse(c.block);
    EXPECT_EQ(p.messages, std::vector<std::string>{kLoadError});
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.rules->GetHeaderSize(), 16);
    EXPECT_EQ(p.rules->HeaderWord, 0u);
    EXPECT_TRUE(p.rules->HeaderBytes.empty());
    EXPECT_TRUE(nonZeroCounts(*p.rules).empty());
    EXPECT_TRUE(p.rules->RaceNames.empty());
    std::array<char, 8> expectedTag{};
    std::copy_n(c.block.begin(), std::min<std::size_t>(8, c.block.size()), expectedTag.begin());
    EXPECT_EQ(p.rules->VersionTag, expectedTag);
}

INSTANTIATE_TEST_SUITE_P(CBICTest, CBICRefusedTest, ::testing::ValuesIn(refusedCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Whole-parser behaviour ---------------------------------------------------------------

TEST(CBICTest, HeaderBytesAndWordAreKept)
{
    test::RulesPlan plan;
    plan.headerWord = 0xA1B2C3D4;
    plan.headerBytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const Parsed p = parse(test::rulesBlock(plan));
    EXPECT_EQ(p.rules->HeaderWord, 0xA1B2C3D4u);
    EXPECT_EQ(p.rules->HeaderBytes, plan.headerBytes);
    EXPECT_EQ(p.rules->GetHeaderSize(), 16 + 11);
}

TEST(CBICTest, EachParseStartsFromCleared)
{
    CBIC rules;
    CollectingSink sink;
    const ByteVector full = test::rulesBlock({});
    ASSERT_NE(rules.Parse(full, sink), 0);
    ASSERT_EQ(rules.RaceNames.size(), 4u);

    test::RulesPlan headerOnly;
    headerOnly.headerOnly = true;
    headerOnly.headerBytes = {};
    (void)rules.Parse(test::rulesBlock(headerOnly), sink);
    EXPECT_TRUE(nonZeroCounts(rules).empty());
    EXPECT_TRUE(rules.RaceNames.empty());
    EXPECT_EQ(rules.GetRuleWord(), 0);

    ASSERT_NE(rules.Parse(full, sink), 0);
    const ByteVector refused = {'B', 'I', 'C', 'X', 'V', 'E', 'R', '#', 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(rules.Parse(refused, sink), 0);
    EXPECT_TRUE(nonZeroCounts(rules).empty());
    EXPECT_TRUE(rules.RaceNames.empty());
    EXPECT_TRUE(rules.HeaderBytes.empty());
}

// Trailing fragments of 1 to 3 bytes, followed in memory (but not in the block) by the
// rest of a tag and a table: looking at them would find that table.
TEST(CBICTest, TrailingFragmentIsNeverLookedAt)
{
    for (std::size_t fragment = 1; fragment <= 3; ++fragment) {
        Bytes b = header();
        table(b, "GOOD", records(1));
        const std::size_t blockSize = b.size() + fragment;
        b.text("TECH", false).i32(1).u32(0);
        CBIC rules;
        CollectingSink sink;
        const std::int32_t result = rules.Parse(std::span<const std::uint8_t>(b.data.data(), blockSize), sink);
        EXPECT_EQ(rules.GetTechCount(), 0) << fragment;
        EXPECT_EQ(rules.GetGoodCount(), 1) << fragment;
        EXPECT_EQ(result, static_cast<std::int32_t>(blockSize - fragment)) << fragment;
    }
}

// A large block of near-tags, repeated read tags and many records must scan in linear
// time; a scan that restarts or rescans would not finish within the bound.
TEST(CBICTest, LargeBlockScansInLinearTime)
{
    constexpr int kRaces = 100000;
    Bytes b = header();
    table(b, "TECH", records(1));
    for (int i = 0; i < 400000; ++i)
        b.text("TECH", false).text("TEC", false).text("BLD", false);
    b.text("RACE", false).i32(kRaces);
    const ByteVector race = test::raceRecord("R", 0, 0);
    for (int i = 0; i < kRaces; ++i)
        b.u32(static_cast<std::uint32_t>(race.size())).raw(race);
    b.fill(8 << 20, 'W');

    const auto start = std::chrono::steady_clock::now();
    const Parsed p = parse(b.data);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(p.rules->GetTechCount(), 1);
    EXPECT_EQ(p.rules->RaceNames.size(), static_cast<std::size_t>(kRaces));
    EXPECT_EQ(nonZeroCounts(*p.rules).size(), 2u);
    EXPECT_LT(elapsed, std::chrono::seconds(20));
}

// --- Race names -----------------------------------------------------------------------------

struct NameCase {
    const char* name;
    std::int32_t index;
    std::string expected;      // what the 40-character buffer holds
    std::int32_t fullLength;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kNames = {"Romans", std::string(38, 'a'), std::string(39, 'b'),
                                         std::string(40, 'c'), std::string(200, 'd'), ""};

class CBICRaceNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CBICRaceNameTest, CutToThirtyNineWithFullLength)
{
    const NameCase& c = GetParam();
    test::RulesPlan plan;
    plan.races = kNames;
    const Parsed p = parse(test::rulesBlock(plan));
    // Stored whole, each to its NUL.
    ASSERT_EQ(p.rules->RaceNames, kNames);

    std::array<char, CBIC::kNameBufferSize> out;
    out.fill('x');
    EXPECT_EQ(p.rules->GetRaceName(c.index, out), c.fullLength);
    EXPECT_EQ(std::string(out.data()), c.expected);
    EXPECT_EQ(out[c.expected.size()], '\0');
}

INSTANTIATE_TEST_SUITE_P(
    CBICTest, CBICRaceNameTest,
    ::testing::Values(NameCase{"Short", 0, "Romans", 6}, NameCase{"ThirtyEight", 1, std::string(38, 'a'), 38},
                      NameCase{"ThirtyNine", 2, std::string(39, 'b'), 39},
                      NameCase{"Forty", 3, std::string(39, 'c'), 40},
                      NameCase{"TwoHundred", 4, std::string(39, 'd'), 200}, NameCase{"Empty", 5, "", 0},
                      NameCase{"PastTheEnd", 6, "", 0}, NameCase{"Negative", -1, "", 0},
                      NameCase{"Int32Max", std::numeric_limits<std::int32_t>::max(), "", 0},
                      NameCase{"Int32Min", std::numeric_limits<std::int32_t>::min(), "", 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Files the game wrote ---------------------------------------------------------------------

TEST(CBICTest, RealMapOnlyRulesFile)
{
    const auto dir = test::realDataDir();
    if (!dir)
        GTEST_SKIP() << "real data folder absent";
    const Parsed p = parse(test::readFile((*dir / "rules-v4-map-only.bic").string()));
    EXPECT_TRUE(p.messages.empty());
    EXPECT_EQ(p.rules->GetHeaderSize(), 16 + 720);
    const std::map<CBIC::Table, std::int32_t> expected = {{CBIC::WCHR, 1}, {CBIC::WMAP, 1}};
    EXPECT_EQ(nonZeroCounts(*p.rules), expected);
    EXPECT_TRUE(p.rules->RaceNames.empty());
}

TEST(CBICTest, RealFilesOfOtherFormsAreRefused)
{
    const auto dir = test::realDataDir();
    if (!dir)
        GTEST_SKIP() << "real data folder absent";
    for (const char* name : {"rules-v12-bicx.biq", "rules-v4-map-only.dcl.bic"}) {
        const Parsed p = parse(test::readFile((*dir / name).string()));
        EXPECT_EQ(p.messages, std::vector<std::string>{kLoadError}) << name;
        EXPECT_EQ(p.result, 0) << name;
        EXPECT_TRUE(nonZeroCounts(*p.rules).empty()) << name;
    }
}

} // namespace
} // namespace marrow
