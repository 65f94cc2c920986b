// Inputs on which the fuzz targets found a broken property, kept as cases. A save that
// was opened and written must come out the same when it is opened and written again:
// whatever the first open could not keep is gone, but nothing more may be lost or
// invented by the second.

#include "support/DocTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace marrow {
namespace {

using namespace test;

std::size_t offsetOf(const ByteVector& bytes, const char* tag)
{
    const auto it = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
    if (it == bytes.end())
        throw std::logic_error(std::string("no ") + tag + " in the fixture");
    return static_cast<std::size_t>(it - bytes.begin());
}

// What the document holds, by kind, so that a failure says what was lost or invented.
std::string census(const CMarrowDoc& doc)
{
    return "LEAD " + std::to_string(doc.Early().LeadCount()) + ", WRLD " + std::to_string(doc.Early().WrldList.size()) + ", TILE "
        + std::to_string(doc.Early().TileList.size()) + ", CONT " + std::to_string(doc.Early().ContList.size()) + ", UNIT "
        + std::to_string(doc.Early().UnitList.size()) + ", CITY " + std::to_string(doc.Early().CityList.size()) + ", CLNY "
        + std::to_string(doc.Early().ClnyList.size()) + ", PALV " + std::to_string(doc.Early().PalvList.size()) + ", good words "
        + std::to_string(doc.Early().GoodWords.size()) + ", years " + std::to_string(doc.Early().StartYear) + "/"
        + std::to_string(doc.Early().RetirementYear);
}

ByteVector fromHex(std::string_view hex)
{
    ByteVector bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

std::optional<std::size_t> firstDifference(const ByteVector& a, const ByteVector& b)
{
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (ia == a.end() && ib == b.end())
        return std::nullopt;
    return static_cast<std::size_t>(ia - a.begin());
}

struct FuzzCase {
    const char* name;
    std::function<ByteVector()> input;
};

void PrintTo(const FuzzCase& c, std::ostream* os)
{
    *os << c.name;
}

class FuzzRegressionTest : public testing::TestWithParam<FuzzCase> {};

TEST_P(FuzzRegressionTest, SecondOpenAndSaveChangesNothing)
{
    CollectingSink sink;
    bool accepted = false;
    const auto first = loadSave(GetParam().input(), sink, &accepted);
    ASSERT_TRUE(accepted);
    const ByteVector once = writeSave(*first);

    const auto second = loadSave(once, sink, &accepted);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(census(*second), census(*first));
    EXPECT_EQ(firstDifference(writeSave(*second), once), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Found, FuzzRegressionTest,
    testing::Values(
        // A LEAD whose CULT tag is missing loads without it; written back with an empty
        // CULT in its place, the LEAD was refused on the next open (seen on a real save).
        FuzzCase{"LeadWithoutItsCult",
                 [] {
                     ByteVector bytes = buildSave(standardSave());
                     std::memcpy(bytes.data() + offsetOf(bytes, "CULT"), "CULX", 4);
                     return bytes;
                 }},
        // The loose words before a first PALV that then fails to load were written with
        // no PALV after them, where the next open no longer looks for them.
        FuzzCase{"FirstPalvRunsPastTheEnd",
                 [] { return ByteVector{'C', 'I', 'V', '3', 0, 0, 0x10, 0, 0, 0, 'P', 'A', 'L', 'V'}; }}),
    [](const testing::TestParamInfo<FuzzCase>& info) { return std::string(info.param.name); });

// The good words are now written where the reader takes them (and dropped when a later
// GAME leaves them no place); a city group with a damaged block is not kept.
INSTANTIATE_TEST_SUITE_P(
    FoundLater, FuzzRegressionTest,
    testing::Values(
        // More CONT sections than GAME announces. The reader takes the good words right
        // after the announced number of CONT sections; written after all of them, they
        // let the next open take the first extra CONT as good words: one CONT lost on
        // every save.
        FuzzCase{"MoreContThanTheGameAnnounces",
                 [] {
                     ByteVector bytes = buildSave(standardSave());
                     const ByteVector extra = plainSection("CONT", patternBody(8, 99));
                     bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(offsetOf(bytes, "UNIT")), extra.begin(),
                                  extra.end());
                     return bytes;
                 }},
        // A damaged GAME section after the good words empties GAME, and with it the CONT
        // count under which the good words were taken. Written back, they stand where the
        // next open no longer takes them, and come out as zeros on the next save.
        FuzzCase{"GameMetAgainAfterTheGoodWords",
                 [] {
                     ByteVector bytes = buildSave(standardSave());
                     const ByteVector damaged = plainSection("GAME", {});
                     bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(offsetOf(bytes, "UNIT")),
                                  damaged.begin(), damaged.end());
                     return bytes;
                 }},
        // A CITY group whose blocks 2 to 5 are missing, whose POPD is damaged and whose
        // BINF length is no multiple of 4. The BINF was written as a frame announcing
        // its length with no body after it, and the empty POPD written in place of the
        // damaged one is refused on the next open, which then misses the BINF as well.
        FuzzCase{"CityGroupWithDamagedPopdAndBinf",
                 [] {
                     return fromHex(
                     "434956330001141b03114349545984000000cd00000000000e8d00040b12195300000000000003000000040400000504"
                     "000300000000000e151c040b121942490b121942494e464e43464e430300000000000b121942494e464e430300000000"
                     "00030000000042494e464e430300000000004e430300000000000b121942494e464e430300000000000000004e430300"
                     "000000000b121942494e464e43030000");
                 }}),
    [](const testing::TestParamInfo<FuzzCase>& info) { return std::string(info.param.name); });

// The LEAD records were written with the counts they were read with, but the rules
// section written was the later one, whose counts then read them back wrong. A later
// rules section with other counts is now not kept once records were read.
INSTANTIATE_TEST_SUITE_P(
    RulesAgain, FuzzRegressionTest,
    testing::Values(FuzzCase{"RulesMetAgainAfterTheLeads",
                             [] {
                                 const SavePlan plan = standardSave();
                                 ByteVector bytes = buildSave(plan);
                                 RulesPlan later = plan.rules;
                                 later.bldgs = later.prtos = 0;
                                 const ByteVector again = bicSection(rulesBlock(later));
                                 bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(offsetOf(bytes, "WRLD")),
                                              again.begin(), again.end());
                                 return bytes;
                             }},
                    // GAME read before any rules, with zero counts, then written after
                    // the rules that the next open reads it with.
                    FuzzCase{"GameBeforeTheRules",
                             [] {
                                 ByteVector bytes = buildSave(standardSave());
                                 const auto game = bytes.begin() + static_cast<std::ptrdiff_t>(offsetOf(bytes, "GAME"));
                                 const auto cnsl = bytes.begin() + static_cast<std::ptrdiff_t>(offsetOf(bytes, "CNSL"));
                                 std::rotate(bytes.begin() + 10, game, cnsl);
                                 return bytes;
                             }}),
    [](const testing::TestParamInfo<FuzzCase>& info) { return std::string(info.param.name); });

// A second "BIC " section after the LEAD sections. With a RULE word of 319,554,845
// every live LEAD, read with the first rules' word, was written padded to the second's:
// 639 MB from a 21 KB file (the fuzzer ran out of memory). With smaller counts the LEAD
// arrays were written cut short and the LEADs lost on the next open. What the LEAD
// records hold is written as it was read, whatever rules come later.
struct LaterRules {
    const char* name;
    std::function<void(RulesPlan&)> change;
};

void PrintTo(const LaterRules& c, std::ostream* os)
{
    *os << c.name;
}

class RulesMetAgainTest : public testing::TestWithParam<LaterRules> {};

TEST_P(RulesMetAgainTest, AfterTheLeadsLeavesThemAsRead)
{
    const SavePlan plan = standardSave();
    ByteVector input = buildSave(plan);
    RulesPlan later = plan.rules;
    GetParam().change(later);
    const ByteVector again = bicSection(rulesBlock(later));
    input.insert(input.begin() + static_cast<std::ptrdiff_t>(offsetOf(input, "WRLD")), again.begin(), again.end());

    CollectingSink sink;
    const ByteVector written = writeSave(*loadSave(input, sink));
    const auto leads = [](const ByteVector& bytes) {
        return ByteVector(bytes.begin() + static_cast<std::ptrdiff_t>(offsetOf(bytes, "LEAD")),
                          bytes.begin() + static_cast<std::ptrdiff_t>(offsetOf(bytes, "WRLD")));
    };
    const ByteVector before = leads(buildSave(plan));
    const ByteVector after = leads(written);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(firstDifference(after, before), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Found, RulesMetAgainTest,
    testing::Values(LaterRules{"LargerRuleWord", [](RulesPlan& r) { r.ruleWord = 1000; }},
                    LaterRules{"FewerBuildingsAndUnitTypes", [](RulesPlan& r) { r.bldgs = r.prtos = 0; }}),
    [](const testing::TestParamInfo<LaterRules>& info) { return std::string(info.param.name); });

} // namespace
} // namespace marrow
