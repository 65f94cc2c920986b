// Saves of the later generation composed by the builder: the walk's branches, the values
// the form shows, edits that change exactly their bytes, and saves Marrow cannot walk.

#include "later/LaterLayout.h"
#include "document/CivRows.h"
#include "document/SaveDocument.h"
#include "savefile/DclCodec.h"
#include "support/DocTesting.h"
#include "support/LaterSaveBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

namespace marrow {
namespace {

using test::ByteVector;
using test::LaterSavePlan;

std::unique_ptr<CMarrowDoc> openLater(const ByteVector& bytes, CollectingSink& sink)
{
    bool accepted = false;
    auto doc = test::loadSave(bytes, sink, &accepted);
    EXPECT_TRUE(accepted);
    return doc;
}

// Offsets at which two images of equal size differ.
std::set<std::size_t> differences(const ByteVector& a, const ByteVector& b)
{
    EXPECT_EQ(a.size(), b.size());
    return test::changedOffsets(a, b);
}

std::set<std::size_t> word(std::size_t at, std::initializer_list<std::size_t> bytes = {0, 1, 2, 3})
{
    std::set<std::size_t> out;
    for (const std::size_t b : bytes)
        out.insert(at + b);
    return out;
}

struct WalkCase {
    const char* name;
    LaterSavePlan plan;
};

std::vector<WalkCase> walkCases()
{
    std::vector<WalkCase> cases;
    cases.push_back({"SubVersion10WithTables", {}});
    LaterSavePlan reduced;
    reduced.rules.tables = false;
    cases.push_back({"SubVersion10GameTableOnly", reduced});
    LaterSavePlan sub8;
    sub8.subVersion = 8;
    cases.push_back({"SubVersion8PlayersBeforeMap", sub8});
    LaterSavePlan sub8Reduced = sub8;
    sub8Reduced.rules.tables = false;
    cases.push_back({"SubVersion8GameTableOnly", sub8Reduced});
    for (std::uint32_t version : {1u, 2u, 3u}) {
        LaterSavePlan city;
        city.cityVersion = version;
        city.citizens = version - 1;
        cases.push_back({version == 1 ? "CityVersion1NoCitizens" : version == 2 ? "CityVersion2" : "CityVersion3", city});
    }
    LaterSavePlan empty;
    empty.units = 0;
    empty.cities = 0;
    empty.colonies = 0;
    empty.replayTexts.clear();
    cases.push_back({"NoUnitsCitiesColoniesOrReplays", empty});
    LaterSavePlan fiveArrays;
    fiveArrays.flags = 0x481DF | 0x2000;
    fiveArrays.turn = 130;
    cases.push_back({"VictoryPointsGiveHistFiveArrays", fiveArrays});
    return cases;
}

void PrintTo(const WalkCase& c, std::ostream* out)
{
    *out << c.name;
}

class LaterWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(LaterWalkTest, WalksToTheEndShowsTheGameAndSavesTheSameBytes)
{
    const LaterSavePlan& plan = GetParam().plan;
    const ByteVector bytes = test::buildLaterSave(plan);
    CollectingSink sink;
    const auto doc = openLater(bytes, sink);

    EXPECT_TRUE(sink.messages.empty()) << sink.messages.front();
    ASSERT_EQ(doc->GetGeneration(), Generation::Later);
    EXPECT_FALSE(doc->IsReadOnly()) << doc->ReadOnlyReason();
    EXPECT_EQ(doc->GetCurrentTurn(), plan.turn);
    EXPECT_EQ(doc->GetCurrentYear(), test::defaultCalendarYear(plan.rules.startYear, plan.turn));
    EXPECT_EQ(doc->GetRetirementTurn(), plan.endTurn);
    EXPECT_EQ(doc->GetRetirementYear(), test::defaultCalendarYear(plan.rules.startYear, plan.endTurn));
    EXPECT_EQ(doc->GetVictoryFlags(), plan.flags & 0x1F);
    EXPECT_EQ(doc->HumanSlot(), 1);

    std::vector<CVCI> rows;
    EXPECT_EQ(doc->FillCivRows(rows), 3);  // slots 0-2 in play; slot 3 in use but out of play
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].Gold, 75);
    EXPECT_TRUE(rows[1].IsPlayer);
    EXPECT_EQ(rows[2].Gold, 300);
    EXPECT_EQ(rows[2].Name, plan.rules.tables ? "Greeks" : "Civilisation 2");

    EXPECT_EQ(test::writeSave(*doc), bytes);
}

INSTANTIATE_TEST_SUITE_P(Variants, LaterWalkTest, testing::ValuesIn(walkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LaterWalkTest, SectionCountsAreWhatTheWalkMet)
{
    const LaterSavePlan plan;
    const auto layout = later::walkSave(test::buildLaterSave(plan));
    ASSERT_TRUE(layout.complete) << layout.stopReason;
    const auto count = [&](const char* tag) { return layout.sections.count(tag) ? layout.sections.at(tag) : 0; };
    EXPECT_EQ(count("TILE"), 4 * plan.width * plan.height / 2);
    EXPECT_EQ(count("LEAD"), 32);
    EXPECT_EQ(count("UNIT"), 2);
    EXPECT_EQ(count("IDLS"), 2);
    EXPECT_EQ(count("CLNY"), 1);
    EXPECT_EQ(count("PALV"), 32);
    EXPECT_EQ(count("CTPG"), 2);
    EXPECT_EQ(count("RPLE"), 2);
}

struct EditCase {
    const char* name;
    std::function<void(CMarrowDoc&)> edit;
    std::function<std::set<std::size_t>(const test::LaterOffsets&)> changed;
};

TEST(LaterEditTest, EachEditChangesExactlyItsBytes)
{
    const LaterSavePlan plan;
    const ByteVector original = test::buildLaterSave(plan);
    const test::LaterOffsets at = test::laterOffsets(plan);
    const std::vector<EditCase> cases = {
        // Gold 75 -> 5000 moves the second treasury word only; the first stays.
        {"gold", [](CMarrowDoc& d) { EXPECT_TRUE(d.SetGold(1, 5000)); },
         [](const auto& o) { return word(o.leadBodies[1] + 44, {0, 1}); }},
        // Conquest (bit 3) off: 0x481DF -> 0x481D7.
        {"victory", [](CMarrowDoc& d) { d.SetVictoryFlags(d.GetVictoryFlags() & ~8u); },
         [](const auto& o) { return word(o.gameBody + 8, {0}); }},
        // All five off: the bits above 4 (0x481C0) stay.
        {"victory keeps other bits", [](CMarrowDoc& d) { d.SetVictoryFlags(0); },
         [](const auto& o) { return word(o.gameBody + 8, {0}); }},
        {"seed", [](CMarrowDoc& d) { d.SetRandomSeed(0x01020304); }, [](const auto& o) { return word(o.gameBody + 64); }},
        // End turn 540 -> 1000 in GAME and in the rules block's turn limit.
        {"end turn", [](CMarrowDoc& d) { EXPECT_TRUE(d.SetRetirementTurn(1000)); },
         [](const auto& o) {
             auto both = word(o.gameBody + 592, {0, 1});
             both.merge(word(o.turnLimit, {0, 1}));
             return both;
         }},
        {"end turn out of range", [](CMarrowDoc& d) { EXPECT_FALSE(d.SetRetirementTurn(1001)); EXPECT_FALSE(d.SetRetirementTurn(0)); },
         [](const auto&) { return std::set<std::size_t>{}; }},
        {"multi is not in this generation", [](CMarrowDoc& d) { d.SetMulti(true); }, [](const auto&) { return std::set<std::size_t>{}; }},
        {"no exchange of slots", [](CMarrowDoc& d) { EXPECT_FALSE(d.ExchangePlayerSlots(1, 2)); },
         [](const auto&) { return std::set<std::size_t>{}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectingSink sink;
        const auto doc = openLater(original, sink);
        c.edit(*doc);
        const ByteVector written = test::writeSave(*doc);
        EXPECT_EQ(differences(original, written), c.changed(at));
    }
}

TEST(LaterEditTest, GoldFromTheRowsReachesOnlyChangedCivilisations)
{
    const ByteVector original = test::buildLaterSave({});
    CollectingSink sink;
    const auto doc = openLater(original, sink);
    std::vector<CVCI> rows;
    (void)doc->FillCivRows(rows);
    rows[2].Gold = 301;
    doc->SetModifiedFlag(true);
    doc->ApplyCivRows(rows);
    const auto at = test::laterOffsets({});
    EXPECT_EQ(differences(original, test::writeSave(*doc)), word(at.leadBodies[2] + 44, {0}));
    EXPECT_EQ(doc->LaterFile->treasury(2), 301);
}

TEST(LaterReadOnlyTest, EveryCutShortCopyOpensReadOnlyAndIsNeverWritten)
{
    const ByteVector full = test::buildLaterSave({});
    // The walk at every length from just past the header's "BIC " frame: it never lands
    // on the end of a copy cut short.
    for (std::size_t length = 40; length < full.size(); length += 7) {
        const auto layout = later::walkSave(std::span(full).first(length));
        ASSERT_FALSE(layout.complete) << length;
        ASSERT_FALSE(layout.stopReason.empty()) << length;
    }
    // The document at a few of them: read-only, said once, never written.
    const std::filesystem::path target = std::filesystem::temp_directory_path() / "marrow-later-cut.sav";
    for (const std::size_t length : {std::size_t{40}, std::size_t{5000}, full.size() / 2, full.size() - 1}) {
        CollectingSink sink;
        const auto doc = openLater(ByteVector(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)), sink);
        ASSERT_EQ(doc->GetGeneration(), Generation::Later) << length;
        EXPECT_TRUE(doc->IsReadOnly()) << length;
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_NE(sink.messages[0].find("It is opened read-only."), std::string::npos);
        EXPECT_THROW(saveDocument(*doc, target), std::logic_error);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST(LaterReadOnlyTest, SaysWhereTheWalkStopped)
{
    const LaterSavePlan plan;
    const auto at = test::laterOffsets(plan);
    struct Case {
        const char* name;
        std::function<void(ByteVector&)> damage;
        const char* reason;
    };
    const auto put = [](ByteVector& b, std::size_t offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const std::vector<Case> cases = {
        {"bytes after the end", [](ByteVector& b) { b.insert(b.end(), 12, 0); }, "12 bytes follow the last section"},
        {"a lying unit count", [&](ByteVector& b) { put(b, at.gameBody + 24, 0x7FFFFFFF); }, "the file ends inside the units"},
        {"a lying continent count", [&](ByteVector& b) { put(b, at.gameBody + 292, 0xFFFFFFFF); }, "the file ends inside the GAME arrays"},
        {"an unknown player-block version", [&](ByteVector& b) { put(b, at.leadBodies[0] + 5524, 5); }, "player-block version 5 is not known"},
        {"a damaged rules table", [&](ByteVector& b) { put(b, at.rulesBlock + 736, 0x01020304); }, "the rules block cannot be walked"},
        {"an unknown sub-version", [](ByteVector& b) { b[10] = 7; }, "sub-version 7 maps are not known"},
        {"a stray tag", [&](ByteVector& b) { std::copy_n("XXXX", 4, b.begin() + static_cast<std::ptrdiff_t>(at.gameBody + 848 + 4 * 2 + 8 * 3 + 13 * 2 + 8 * 2)); },
         "expected a DATE section, found \"XXXX\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteVector bytes = test::buildLaterSave(plan);
        c.damage(bytes);
        CollectingSink sink;
        const auto doc = openLater(bytes, sink);
        ASSERT_TRUE(doc->IsReadOnly());
        EXPECT_NE(doc->ReadOnlyReason().find(c.reason), std::string::npos) << doc->ReadOnlyReason();
    }
}

TEST(LaterReadOnlyTest, ALyingWordAnywhereNeverReadsOutsideTheFile)
{
    // Under the sanitizers this proves every count is checked before it is used.
    ByteVector bytes = test::buildLaterSave({});
    // Most of the file is LEAD bodies whose words the walk never reads; inside them only
    // the words that size the group are tried. Elsewhere every other position.
    const auto offsets = test::laterOffsets({});
    const auto inLeadBody = [&](std::size_t at) {
        return std::any_of(offsets.leadBodies.begin(), offsets.leadBodies.end(),
                           [at](std::size_t body) { return at > body + 16 && at + 16 < body + 5532; });
    };
    std::vector<std::size_t> positions;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 2)
        if (!inLeadBody(at))
            positions.push_back(at);
    for (const std::size_t body : offsets.leadBodies)
        positions.insert(positions.end(), {body + 384, body + 4504, body + 5524});
    for (const std::size_t at : positions) {
        std::array<std::uint8_t, 4> kept{};
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 4, kept.begin());
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 4, std::uint8_t{0xFF});
        const auto layout = later::walkSave(bytes);
        ASSERT_TRUE(layout.complete || !layout.stopReason.empty());
        std::copy(kept.begin(), kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

TEST(LaterGenerationTest, ACompressedSaveIsWrittenBackCompressedWithItsEdit)
{
    namespace fs = std::filesystem;
    const ByteVector plain = test::buildLaterSave({});
    const fs::path path = fs::temp_directory_path() / "marrow-later-compressed.sav";
    test::writeFile(path.string(), implodeDcl(plain));
    const auto doc = test::isolatedDocument();
    CollectingSink sink;
    ASSERT_TRUE(doc->OpenFile(path, sink));
    ASSERT_EQ(doc->GetGeneration(), Generation::Later);
    EXPECT_TRUE(doc->WasCompressed());
    doc->SetRandomSeed(0x01020304);
    saveDocument(*doc, path);

    const ByteVector stored = test::readFile(path.string());
    ASSERT_GE(stored.size(), 2u);
    EXPECT_EQ(stored[0], 0x00);
    EXPECT_EQ(stored[1], 0x06);
    const auto expanded = explodeDcl(stored, std::size_t{1} << 24);
    ASSERT_TRUE(expanded.has_value());
    ByteVector expected = plain;
    const std::size_t seed = test::laterOffsets({}).gameBody + 64;
    std::copy_n(std::array<std::uint8_t, 4>{4, 3, 2, 1}.begin(), 4, expected.begin() + static_cast<std::ptrdiff_t>(seed));
    EXPECT_EQ(*expanded, expected);
    fs::remove(path);
}

TEST(LaterGenerationTest, RecognisedByItsFormatVersionOnly)
{
    ByteVector later = test::buildLaterSave({});
    EXPECT_TRUE(later::isLaterGeneration(later));
    ByteVector otherVersion = later;
    otherVersion[6] = 23;
    EXPECT_FALSE(later::isLaterGeneration(otherVersion));
    // An early save keeps being scanned as before.
    CollectingSink sink;
    const auto early = test::loadSave(test::buildSave(test::standardSave()), sink);
    EXPECT_EQ(early->GetGeneration(), Generation::Early);
    EXPECT_FALSE(early->IsReadOnly());
}

// A real save where the shared folder has one, else a composed one: the header is the same.
ByteVector laterSaveForHeaderTests()
{
    const std::filesystem::path real = std::filesystem::path(MARROW_REALDATA_DIR) / "later-gen-turn120-colony.sav";
    if (std::filesystem::exists(real))
        return test::readFile(real.string());
    return test::buildLaterSave({});
}

// A file of format version 24 whose header Marrow cannot follow is never handed to the
// early reader (which would write it back as an early save without most of the game):
// it opens read-only, or is refused when it ends before saying its format version.
TEST(LaterGenerationTest, AHeaderMarrowCannotFollowIsNeverWritten)
{
    const ByteVector original = laterSaveForHeaderTests();
    const auto put = [](ByteVector& b, std::size_t offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    struct Case {
        std::string name;
        ByteVector bytes;
        const char* reason;  // nullptr: refused as no save
    };
    std::vector<Case> cases;
    const auto variant = [&](std::string name, const char* reason, const std::function<void(ByteVector&)>& change) {
        ByteVector bytes = original;
        change(bytes);
        cases.push_back({std::move(name), std::move(bytes), reason});
    };
    variant("sub-version 6", "header Marrow cannot follow (sub-version 6)", [&](ByteVector& b) { put(b, 10, 6); });
    variant("sub-version 0", "header Marrow cannot follow (sub-version 0)", [&](ByteVector& b) { put(b, 10, 0); });
    variant("BIC length 523", "header Marrow cannot follow (sub-version 10)", [&](ByteVector& b) { put(b, 34, 523); });
    variant("altered BIC tag", "header Marrow cannot follow (sub-version 10)", [](ByteVector& b) { b[30] = 'X'; });
    // The 14-byte header of the sub-versions below 7, with a sub-version that needs 30.
    variant("14-byte header", "header Marrow cannot follow (sub-version 10)",
            [](ByteVector& b) { b.erase(b.begin() + 14, b.begin() + 30); });
    for (std::size_t length = 0; length <= 64; ++length) {
        const char* reason = length < 10 ? nullptr : length < 38 ? "the header" : "the \"BIC \" section";
        cases.push_back({"cut to " + std::to_string(length), ByteVector(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length)), reason});
    }
    cases.push_back({"4 bytes CIV3", ByteVector{'C', 'I', 'V', '3'}, nullptr});

    const std::filesystem::path target = std::filesystem::temp_directory_path() / "marrow-later-header.sav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectingSink sink;
        bool accepted = false;
        const auto doc = test::loadSave(c.bytes, sink, &accepted);
        if (c.reason == nullptr) {
            EXPECT_FALSE(accepted);
            continue;
        }
        ASSERT_TRUE(accepted);
        ASSERT_EQ(doc->GetGeneration(), Generation::Later);
        ASSERT_TRUE(doc->IsReadOnly());
        EXPECT_NE(doc->ReadOnlyReason().find(c.reason), std::string::npos) << doc->ReadOnlyReason();
        EXPECT_THROW(saveDocument(*doc, target), std::logic_error);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST(LaterRulesTest, NamesComeFromTheGamesRulesFileWhenTheSaveHasNone)
{
    namespace fs = std::filesystem;
    const fs::path install = fs::temp_directory_path() / "marrow-later-install";
    fs::remove_all(install);
    fs::create_directories(install / "Aaa");
    fs::create_directories(install / "Conquests");
    // A file that is no rules file does not qualify; the next one does.
    test::writeFile((install / "Aaa" / "broken.BIQ").string(), ByteVector(100, 1));
    test::LaterRulesPlan standAlone;
    standAlone.version = "BICXVER#";
    standAlone.races = {"Barbarians", "Vikings", "Zulus"};
    test::writeFile((install / "Conquests" / "rules.biq").string(), test::laterRulesBlock(standAlone));

    LaterSavePlan plan;
    plan.rules.tables = false;
    const ByteVector bytes = test::buildLaterSave(plan);
    CMarrowDoc doc;
    doc.SetInstallFolderFinder([&] { return std::optional<fs::path>(install); });
    CollectingSink sink;
    ASSERT_TRUE(doc.ReadSaveFile(bytes, sink));
    std::vector<CVCI> rows;
    (void)doc.FillCivRows(rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].Name, "Vikings");
    EXPECT_EQ(rows[2].Name, "Zulus");
    fs::remove_all(install);
}

TEST(LaterRulesTest, CalendarFollowsTheRulesBlock)
{
    later::Calendar calendar;
    const std::vector<std::pair<std::int32_t, std::int32_t>> turnsAndYears = {
        {0, -4000}, {1, -3950}, {25, -2750}, {120, -150}, {289, 1495}, {440, 1950}, {540, 2050}, {594, 2104}, {-5, -4000}};
    for (const auto& [turn, year] : turnsAndYears)
        EXPECT_EQ(calendar.yearOfTurn(turn), year) << turn;
    LaterSavePlan plan;
    plan.rules.startYear = -3000;
    CollectingSink sink;
    const auto doc = openLater(test::buildLaterSave(plan), sink);
    EXPECT_EQ(doc->GetCurrentYear(), -3000 + 3 * 50);
}

TEST(NameEncodingTest, DoubleByteChineseOnlyWhenEveryNameReadsSo)
{
    const std::vector<std::pair<std::vector<std::string>, NameEncoding>> cases = {
        {{"Romans", "Greeks"}, NameEncoding::Windows1252},
        {{"\xd6\xd0\xb9\xfa", "\xc2\xde\xc2\xed"}, NameEncoding::Gbk},
        {{"Barbarians", "\xd6\xd0\xb9\xfa"}, NameEncoding::Gbk},
        // An accented Latin letter followed by ASCII is no double-byte character.
        {{"Fran\xe7" "ais", "\xd6\xd0\xb9\xfa"}, NameEncoding::Windows1252},
        // A lone high byte at a name's end.
        {{"\xd6\xd0\xb9"}, NameEncoding::Windows1252},
        // Cyrillic of odd length cannot pair up.
        {{"\xd0\xe8\xec"}, NameEncoding::Windows1252},
        {{}, NameEncoding::Windows1252},
    };
    for (const auto& [names, expected] : cases)
        EXPECT_EQ(detectNameEncoding(names), expected) << (names.empty() ? "" : names.front());
}

} // namespace
} // namespace marrow
