// The "BIC " section: which rules stand after a load (embedded, the default rules file,
// or none), the messages on the way, and that saving writes the save's own block.

#include "rules/CBIC_.h"

#include "RulesTestSupport.h"
#include "savefile/MessageSink.h"
#include "savefile/Output.h"
#include "support/SaveBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace marrow {
namespace {

namespace fs = std::filesystem;
using test::ByteVector;
using test::Bytes;

// Reported when the rules parser refuses a block, whether it came from the section or from the
// default rules file.
constexpr const char* kParseError = "BIC data load error";
// Reported when the section's frame is unusable: wrong tag, cut short, or a length that runs past
// the image.
constexpr const char* kTagError = "BIC_ load error";
// The finder gave no folder, so no file was looked for; kNoFile means a folder was given but no
// rules file could be opened in it.
constexpr const char* kNoFolder = "Error initializing external .BIC";
constexpr const char* kNoFile = "Error opening external .BIC";

// A block with a header and no tables. Its size equals the header size the parser reports, which
// is what sends a load to the default rules.
ByteVector headerOnlyBlock()
{
    test::RulesPlan plan;
    plan.headerOnly = true;
    return test::rulesBlock(plan);
}

// Rules with counts that differ from the builder's defaults, to tell the two apart.
test::RulesPlan defaultRulesPlan()
{
    test::RulesPlan plan;
    plan.techs = 7;
    plan.bldgs = 5;
    plan.prtos = 4;
    plan.goods = 3;
    plan.ruleWord = 11;
    plan.races = {"Zulus", "Aztecs"};
    return plan;
}

// Eight tag characters and two words make 16 bytes. With a tag the parser refuses, the header size
// stays 16, so the body is still exactly as long as its header. As a section body it therefore
// counts as header-only and the default rules are tried.
ByteVector sixteenByteBlock(const char* versionTag)
{
    Bytes b;
    b.text(versionTag, false).u32(1).u32(0);
    return b.data;
}

// What the finder did and what the default rules folder holds.
enum class Folder { None, Empty, WithDefaultRules, WithBadDefaultRules, WithFolderNamedLikeRules };

// Gathers the values that tell one rule set from another, so that a single comparison covers them.
// The five numbers share a type and are filled by position, so a swapped order would still
// compile.
struct Counts {
    std::int32_t techs, bldgs, prtos, goods, ruleWord;
    std::vector<std::string> races;
    bool operator==(const Counts&) const = default;
};

Counts countsOf(const CBIC_& bic)
{
    Counts c{bic.GetTechCount(), bic.GetBldgCount(), bic.GetPrtoCount(), bic.GetGoodCount(), bic.GetRuleWord(), {}};
    c.races = bic.Rules.RaceNames;
    return c;
}

const Counts kNoRules{0, 0, 0, 0, 0, {}};
// Must match what rulesBlock({}) builds; kDefaultRules must match defaultRulesPlan() in the same
// way.
const Counts kBuilderRules{3, 2, 2, 1, 2, {"Barbarians", "Romans", "Greeks", "Egyptians"}};
const Counts kDefaultRules{7, 5, 4, 3, 11, {"Zulus", "Aztecs"}};

// One load and its expected outcome. The block and the folder are the input, the other fields
// after the name are what the test checks.
struct LoadCase {
    const char* name;
    ByteVector block;
    Folder folder;
    bool finderAsked;
    std::vector<std::string> messages;
    RulesSource source;
    Counts counts;
};

// Found by gtest through the argument's namespace; a failure then shows the case name instead of
// the raw block.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

std::vector<LoadCase> loadCases()
{
    const ByteVector full = test::rulesBlock({});
    const ByteVector headerOnly = headerOnlyBlock();
    // The two refused blocks part on size alone: 16 bytes equal the parser's header size of 16 and
    // lead to the default rules, while 40 bytes do not and stand as embedded rules with no counts.
    // An empty body, 0 against 16, stands for the same reason.
    return {
        {"Embedded", full, Folder::WithDefaultRules, false, {}, RulesSource::Embedded, kBuilderRules},
        {"HeaderOnlyTakesDefault", headerOnly, Folder::WithDefaultRules, true, {}, RulesSource::Default, kDefaultRules},
        {"RefusedSixteenBytesTakesDefault", sixteenByteBlock("BICXVER#"), Folder::WithDefaultRules, true,
         {kParseError}, RulesSource::Default, kDefaultRules},
        {"RefusedLongerBlockStands", test::patternBody(40), Folder::WithDefaultRules, false, {kParseError},
         RulesSource::Embedded, kNoRules},
        {"EmptyBodyStands", {}, Folder::WithDefaultRules, false, {kParseError}, RulesSource::Embedded, kNoRules},
        {"NoInstallFolder", headerOnly, Folder::None, true, {kNoFolder}, RulesSource::None, kNoRules},
        {"NoDefaultRulesFile", headerOnly, Folder::Empty, true, {kNoFile}, RulesSource::None, kNoRules},
        {"DefaultRulesNotAFile", headerOnly, Folder::WithFolderNamedLikeRules, true, {kNoFile}, RulesSource::None,
         kNoRules},
        {"DefaultRulesRefused", headerOnly, Folder::WithBadDefaultRules, true, {kParseError}, RulesSource::None,
         kNoRules},
    };
}

class CBICSectionLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(CBICSectionLoadTest, RulesSourceMessagesAndCounts)
{
    const LoadCase& c = GetParam();
    test::TempDir dir;
    // The default rules file is stored with another case than the lookup's name.
    switch (c.folder) {
    case Folder::WithDefaultRules:
        test::writeFile((dir.path() / "CIV3MOD.BIC").string(), test::rulesBlock(defaultRulesPlan()));
        break;
    case Folder::WithBadDefaultRules:
        // The section's own block parses without a message in this case, so the one parse error
        // expected comes from this file.
        test::writeFile((dir.path() / "Civ3Mod.bic").string(), sixteenByteBlock("BICXVER#"));
        break;
    // A match by name is not enough: a directory called like the rules file must end in kNoFile.
    case Folder::WithFolderNamedLikeRules:
        fs::create_directory(dir.path() / "civ3mod.bic");
        break;
    // Both leave the directory empty; they differ in the finder, which returns nothing for None
    // and this directory for Empty.
    case Folder::None:
    case Folder::Empty:
        break;
    }
    int asked = 0;
    const InstallFolderFinder finder = [&]() -> std::optional<fs::path> {
        ++asked;
        if (c.folder == Folder::None)
            return std::nullopt;
        return dir.path();
    };

    // The section sits after some other bytes of the image.
    const ByteVector section = test::bicSection(c.block, 0x2A);
    Bytes image;
    // Six bytes in front match the start offset given to Load. The three behind show that the
    // length word, not the end of the image, bounds the body.
    image.fill(6, 0x01).raw(section).fill(3, 0x02);

    CBIC_ bic;
    CollectingSink sink;
    const std::int32_t consumed = bic.Load(image.data, 6, sink, finder);

    // The frame takes 12 bytes: the tag, the section word and the length. The count excludes the
    // start offset and is the same when the rules fail, so a caller can go on to the next section:
    // a 16-byte block gives 28.
    EXPECT_EQ(consumed, static_cast<std::int32_t>(c.block.size() + 12));
    EXPECT_EQ(asked, c.finderAsked ? 1 : 0);
    EXPECT_EQ(sink.messages, c.messages);
    EXPECT_EQ(bic.GetRulesSource(), c.source);
    EXPECT_EQ(countsOf(bic), c.counts);
    // Data stays the section's own block even when the default rules stand, which is what lets
    // Save reproduce the section.
    EXPECT_EQ(bic.Data, c.block);
    EXPECT_EQ(bic.Length, c.block.size());
    EXPECT_EQ(bic.SectionWord, 0x2Au);
    if (c.folder == Folder::WithDefaultRules && c.finderAsked) {
        // The path carries the name as stored on disk, not the spelling used for the lookup.
        EXPECT_EQ(fs::path(bic.DefaultRulesPath), dir.path() / "CIV3MOD.BIC");
    }

    // Whatever rules stand, saving writes the section as it was in the image.
    MemoryOutput out;
    bic.Save(out);
    EXPECT_EQ(out.bytes, section);
}

INSTANTIATE_TEST_SUITE_P(CBICSectionTest, CBICSectionLoadTest, ::testing::ValuesIn(loadCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Frames that cannot be loaded -----------------------------------------------------------

struct BadFrameCase {
    const char* name;
    ByteVector image;
};

void PrintTo(const BadFrameCase& c, std::ostream* os) { *os << c.name; }

std::vector<BadFrameCase> badFrameCases()
{
    const ByteVector section = test::bicSection(test::rulesBlock({}));
    // The length word sits at byte 8 of the frame, after the tag and the section word.
    const auto withLength = [&](std::uint32_t length) {
        Bytes b;
        b.raw(section).put32(8, length);
        return b.data;
    };
    // FrameCut has 11 of the 12 frame bytes, and BodyOneShort lacks the last byte its length
    // promises. The huge lengths catch a bounds check done in 32 bits: 0xFFFFFFFF + 12 wraps to
    // 11, which would seem to fit.
    return {
        {"TagMismatch", [&] { ByteVector v = section; v[3] = '_'; return v; }()},
        {"Empty", {}},
        {"TagOnly", ByteVector(section.begin(), section.begin() + 4)},
        {"FrameCut", ByteVector(section.begin(), section.begin() + 11)},
        {"BodyOneShort", ByteVector(section.begin(), section.end() - 1)},
        {"Length7FFFFFFF", withLength(0x7FFFFFFF)},
        {"LengthFFFFFFFF", withLength(0xFFFFFFFF)},
    };
}

class CBICSectionBadFrameTest : public ::testing::TestWithParam<BadFrameCase> {};

TEST_P(CBICSectionBadFrameTest, ReportsAndLeavesRecordCleared)
{
    const BadFrameCase& c = GetParam();
    // A record that held rules before: the failed load must not leave any of them.
    CBIC_ bic;
    CollectingSink sink;
    const ByteVector good = test::bicSection(test::rulesBlock({}));
    ASSERT_EQ(bic.Load(good, 0, sink), static_cast<std::int32_t>(good.size()));

    int asked = 0;
    const InstallFolderFinder finder = [&]() -> std::optional<fs::path> { ++asked; return std::nullopt; };
    // A bad frame gives 1 instead of a section size, and the finder is not asked.
    EXPECT_EQ(bic.Load(c.image, 0, sink, finder), 1);
    // The sink also served the good load, so a single message shows that load was silent.
    EXPECT_EQ(sink.messages, std::vector<std::string>{kTagError});
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(bic.Data.empty());
    EXPECT_EQ(bic.Length, 0u);
    EXPECT_EQ(bic.SectionWord, 0u);
    EXPECT_EQ(bic.EmbeddedHeaderSize, 0);
    EXPECT_EQ(bic.GetRulesSource(), RulesSource::None);
    EXPECT_EQ(countsOf(bic), kNoRules);
    EXPECT_FALSE(bic.HasEmbeddedRules());
}

INSTANTIATE_TEST_SUITE_P(CBICSectionTest, CBICSectionBadFrameTest, ::testing::ValuesIn(badFrameCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(CBICSectionTest, StartPastImageEndIsRefused)
{
    const ByteVector section = test::bicSection(test::rulesBlock({}));
    CBIC_ bic;
    CollectingSink sink;
    // In unsigned arithmetic, size minus start would wrap to a huge remainder here, so the start
    // has to be compared with the size first.
    EXPECT_EQ(bic.Load(section, section.size() + 1, sink), 1);
    EXPECT_EQ(sink.messages, std::vector<std::string>{kTagError});
}

// A second load replaces what the first left, also when the default rules then fail.
TEST(CBICSectionTest, ReloadReplacesEverything)
{
    test::TempDir dir;
    test::writeFile((dir.path() / "civ3mod.bic").string(), test::rulesBlock(defaultRulesPlan()));
    const InstallFolderFinder found = [&]() -> std::optional<fs::path> { return dir.path(); };
    const InstallFolderFinder missing = []() -> std::optional<fs::path> { return std::nullopt; };
    const ByteVector headerOnly = test::bicSection(headerOnlyBlock());

    CBIC_ bic;
    CollectingSink sink;
    ASSERT_EQ(bic.Load(headerOnly, 0, sink, found), static_cast<std::int32_t>(headerOnly.size()));
    ASSERT_EQ(countsOf(bic), kDefaultRules);
    // Without a path set here, finding it empty after the second load would prove nothing.
    ASSERT_FALSE(bic.DefaultRulesPath.empty());

    // The full section size comes back although no rules stand: a missing default is reported but
    // does not stop the load.
    EXPECT_EQ(bic.Load(headerOnly, 0, sink, missing), static_cast<std::int32_t>(headerOnly.size()));
    EXPECT_EQ(countsOf(bic), kNoRules);
    EXPECT_EQ(bic.GetRulesSource(), RulesSource::None);
    EXPECT_TRUE(bic.DefaultRulesPath.empty());
    EXPECT_EQ(sink.messages, std::vector<std::string>{kNoFolder});
}

// The embedded header size decides, not the parser's tables: a body of exactly the
// header, with header bytes, is header-only; one more byte makes it embedded.
TEST(CBICSectionTest, HeaderOnlyMeansBodyIsExactlyTheHeader)
{
    const ByteVector headerOnly = headerOnlyBlock();
    ByteVector oneMore = headerOnly;
    // A single zero byte cannot form a table tag, so the parser finds no more than before; only
    // the body's length has changed.
    oneMore.push_back(0);
    const InstallFolderFinder missing = []() -> std::optional<fs::path> { return std::nullopt; };

    CBIC_ bic;
    CollectingSink sink;
    (void)bic.Load(test::bicSection(headerOnly), 0, sink, missing);
    EXPECT_FALSE(bic.HasEmbeddedRules());
    EXPECT_EQ(bic.EmbeddedHeaderSize, static_cast<std::int32_t>(headerOnly.size()));

    (void)bic.Load(test::bicSection(oneMore), 0, sink, missing);
    EXPECT_TRUE(bic.HasEmbeddedRules());
    EXPECT_EQ(bic.GetRulesSource(), RulesSource::Embedded);
    // One message for two loads: the first looked for the default rules and failed, the second did
    // not look.
    EXPECT_EQ(sink.messages, std::vector<std::string>{kNoFolder});
}

// The game stores its default rules file compressed; the file the game wrote is read
// through the same lookup and parsed as the expanded rules.
TEST(CBICSectionTest, CompressedDefaultRulesFileOfTheGame)
{
    const auto realData = test::realDataDir();
    if (!realData)
        GTEST_SKIP() << "real data folder absent";
    test::TempDir dir;
    fs::copy_file(*realData / "rules-v4-map-only.dcl.bic", dir.path() / "Civ3Mod.BIC");
    const InstallFolderFinder finder = [&]() -> std::optional<fs::path> { return dir.path(); };

    CBIC_ bic;
    CollectingSink sink;
    const ByteVector section = test::bicSection(headerOnlyBlock());
    EXPECT_EQ(bic.Load(section, 0, sink, finder), static_cast<std::int32_t>(section.size()));
    // The parser refuses the compressed bytes as they are, so silence here means the file was
    // expanded first.
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(bic.GetRulesSource(), RulesSource::Default);
    EXPECT_EQ(bic.Rules.GetHeaderSize(), 16 + 720);
    EXPECT_EQ(bic.Rules.GetTableCount(CBIC::WCHR), 1);
    EXPECT_EQ(bic.Rules.GetTableCount(CBIC::WMAP), 1);
    // The file holds only the two tables checked above, so these counts equal those of a cleared
    // record; the source and the table counts show that it was loaded.
    EXPECT_EQ(countsOf(bic), kNoRules);
}

} // namespace
} // namespace marrow
