// Which rules name a save: the save's own, a file the user gave, the game folder's, and
// only rules whose tables agree with the save's.

#include "document/CMarrowDoc.h"
#include "later/RulesChoice.h"
#include "support/DocTesting.h"
#include "support/LaterSaveBuilder.h"
#include "support/SaveBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace marrow {
namespace {

using test::ByteVector;
using test::LaterRulesPlan;
using test::LaterSavePlan;

// A save whose rules block holds no tables (sized by the defaults), its slots using
// races 0-3.
LaterSavePlan reducedSave()
{
    LaterSavePlan plan;
    plan.rules.tables = false;
    return plan;
}

const std::vector<std::string> kRaces = {"Barbarians", "Vikings", "Zulus", "Celts"};

std::vector<std::string> civNames(const CMarrowDoc& doc)
{
    std::vector<std::string> names;
    for (const CivSlot& civ : doc.Civilisations())
        names.push_back(civ.Name);
    return names;
}

std::unique_ptr<CMarrowDoc> open(const ByteVector& save, const InstallFolderFinder& finder = {})
{
    auto doc = test::isolatedDocument();
    if (finder)
        doc->SetInstallFolderFinder(finder);
    CollectingSink sink;
    EXPECT_TRUE(doc->ReadSaveFile(save, sink));
    return doc;
}

TEST(RulesChoiceTest, AFileNamesTheSaveOnlyWhenItsTablesAgree)
{
    struct Case {
        const char* name;
        std::function<void(LaterRulesPlan&)> change;
        std::string refusal;  // empty: it names the save
    };
    const std::vector<Case> cases = {
        {"Agreeing", [](LaterRulesPlan&) {}, ""},
        {"OneTechnologyMore", [](LaterRulesPlan& r) { ++r.techs; }, "technologies 84 (save 83)"},
        {"OneBuildingFewer", [](LaterRulesPlan& r) { --r.bldgs; }, "buildings 82 (save 83)"},
        {"OneUnitTypeMore", [](LaterRulesPlan& r) { ++r.prtos; }, "unit types 142 (save 141)"},
        {"OneResourceFewer", [](LaterRulesPlan& r) { --r.goods; }, "resources 25 (save 26)"},
        // Slot 3 (out of play, still in use) holds race 3.
        {"RaceBeyondTheFile", [](LaterRulesPlan& r) { r.races.pop_back(); }, "races 3 (save uses race 3)"},
        {"SeveralOff",
         [](LaterRulesPlan& r) {
             r.techs = 91;
             r.prtos = 155;
         },
         "technologies 91 (save 83), unit types 155 (save 141)"},
        // Without its tables, a file would agree through the defaults a save falls back on.
        {"NoTables",
         [](LaterRulesPlan& r) {
             r.techs = 0;
             r.bldgs = 0;
         },
         "technologies 0 (save 83), buildings 0 (save 83)"},
    };
    const ByteVector save = test::buildLaterSave(reducedSave());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaterRulesPlan file = test::fittingRulesFile(reducedSave().rules, kRaces);
        c.change(file);
        auto doc = test::isolatedDocument();
        ASSERT_TRUE(doc->GiveRulesFile("rules.biq", test::laterRulesBlock(file)).taken);
        CollectingSink sink;
        ASSERT_TRUE(doc->ReadSaveFile(save, sink));
        if (c.refusal.empty()) {
            EXPECT_EQ(doc->GivenRulesRefusal(), "");
            EXPECT_EQ(doc->RulesSourceOfNames(), CMarrowDoc::NamesSource::GivenFile);
            EXPECT_EQ(civNames(*doc), kRaces);
        } else {
            EXPECT_EQ(doc->GivenRulesRefusal(), "rules.biq does not fit this save: " + c.refusal);
            EXPECT_EQ(doc->RulesSourceOfNames(), CMarrowDoc::NamesSource::None);
            EXPECT_EQ(doc->Later()->gameRules(), nullptr);
            EXPECT_EQ(civNames(*doc)[1], "Civilisation 1");
        }
    }
}

TEST(RulesChoiceTest, WhatIsNoRulesFileIsRefusedInPlainWords)
{
    LaterRulesPlan noRaces = test::fittingRulesFile(reducedSave().rules, {});
    ByteVector cut = test::laterRulesBlock(test::fittingRulesFile(reducedSave().rules, kRaces));
    cut.resize(cut.size() - 3);
    test::RulesPlan earlyMapOnly;
    earlyMapOnly.races.clear();
    const std::vector<std::pair<ByteVector, std::string>> cases = {
        {{}, "x.biq is not a rules file of the game: it does not begin with \"BICXVER#\" or \"BIC VER#\" as they do"},
        {{0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0},
         "x.biq is not a rules file of the game: it does not begin with \"BICXVER#\" or \"BIC VER#\" as they do"},
        {test::laterRulesBlock(noRaces), "x.biq holds no races, so it names no civilisation"},
        {test::rulesBlock(earlyMapOnly), "x.biq holds no races, so it names no civilisation"},
    };
    for (const auto& [bytes, refusal] : cases) {
        auto doc = test::isolatedDocument();
        const CMarrowDoc::RulesAnswer answer = doc->GiveRulesFile("x.biq", bytes);
        EXPECT_FALSE(answer.taken) << refusal;
        EXPECT_EQ(answer.refusal, refusal);
        EXPECT_EQ(doc->GivenRulesName(), "");
    }
    auto doc = test::isolatedDocument();
    const CMarrowDoc::RulesAnswer answer = doc->GiveRulesFile("x.biq", cut);
    EXPECT_FALSE(answer.taken);
    EXPECT_EQ(answer.refusal.rfind("x.biq is not a rules file Marrow can read: its tables cannot be read to their end", 0), 0u)
        << answer.refusal;
}

TEST(RulesChoiceTest, TheSavesOwnRulesOutrankAGivenFileWhichOutranksTheGameFolders)
{
    namespace fs = std::filesystem;
    const fs::path install = fs::temp_directory_path() / "marrow-rules-choice-install";
    fs::remove_all(install);
    fs::create_directories(install / "Conquests");
    test::writeFile((install / "Conquests" / "rules.biq").string(),
                    test::laterRulesBlock(test::fittingRulesFile(reducedSave().rules, {"B", "Folder1", "Folder2", "F3"})));
    const InstallFolderFinder finder = [&] { return std::optional<fs::path>(install); };
    const ByteVector save = test::buildLaterSave(reducedSave());
    const ByteVector given = test::laterRulesBlock(test::fittingRulesFile(reducedSave().rules, kRaces));
    LaterRulesPlan otherGame = test::fittingRulesFile(reducedSave().rules, kRaces);
    otherGame.techs = 91;
    const ByteVector misfit = test::laterRulesBlock(otherGame);

    // Given after the save is open: its names at once, no byte of the save changed.
    const auto doc = open(save, finder);
    EXPECT_EQ(doc->RulesSourceOfNames(), CMarrowDoc::NamesSource::GameFolder);
    EXPECT_EQ(civNames(*doc)[1], "Folder1");
    const std::uint64_t revision = doc->Revision();
    EXPECT_EQ(doc->GiveRulesFile("mine.biq", given).refusal, "");
    EXPECT_EQ(doc->RulesSourceOfNames(), CMarrowDoc::NamesSource::GivenFile);
    EXPECT_EQ(civNames(*doc)[1], "Vikings");
    EXPECT_NE(doc->Revision(), revision);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(test::writeSave(*doc), save);

    // Another game's file is refused for this save; the file given before stays.
    const CMarrowDoc::RulesAnswer refused = doc->GiveRulesFile("other.biq", misfit);
    EXPECT_FALSE(refused.taken);
    EXPECT_EQ(refused.refusal, "other.biq does not fit this save: technologies 91 (save 83)");
    EXPECT_EQ(doc->GivenRulesName(), "mine.biq");
    EXPECT_EQ(civNames(*doc)[1], "Vikings");

    // Forgotten, the game folder's names come back.
    doc->ForgetRulesFile();
    EXPECT_EQ(civNames(*doc)[1], "Folder1");

    // A given file that does not fit leaves the game folder's in force.
    auto misfitFirst = test::isolatedDocument();
    misfitFirst->SetInstallFolderFinder(finder);
    ASSERT_TRUE(misfitFirst->GiveRulesFile("other.biq", misfit).taken);
    CollectingSink sink;
    ASSERT_TRUE(misfitFirst->ReadSaveFile(save, sink));
    EXPECT_EQ(misfitFirst->GivenRulesRefusal(), "other.biq does not fit this save: technologies 91 (save 83)");
    EXPECT_EQ(civNames(*misfitFirst)[1], "Folder1");

    // The save's own races name it whatever file is given, and the file is not compared.
    const auto full = open(test::buildLaterSave(LaterSavePlan{}), finder);
    EXPECT_EQ(full->GiveRulesFile("other.biq", misfit).refusal, "");
    EXPECT_EQ(full->RulesSourceOfNames(), CMarrowDoc::NamesSource::Save);
    EXPECT_EQ(civNames(*full)[1], "Romans");
    fs::remove_all(install);
}

// An early save whose rules block is only a header reads a given early rules file as the
// game's default one; given after the open, the save is read again with it.
TEST(RulesChoiceTest, AnEarlySaveWithoutRulesTakesAGivenEarlyRulesFile)
{
    test::SavePlan plan = test::standardSave();
    plan.rules.headerOnly = true;
    const ByteVector save = test::buildSave(plan);
    test::RulesPlan defaults = plan.rules;
    defaults.headerOnly = false;
    defaults.races = {"Barbarians", "Aztecs", "Incas", "Mayans", "Olmecs", "Toltecs", "Zapotecs", "Mixtecs", "Huastecs"};
    test::RulesPlan wrongCounts = defaults;
    wrongCounts.techs += 5;

    const auto doc = open(save);
    EXPECT_EQ(doc->RulesSourceOfNames(), CMarrowDoc::NamesSource::None);
    EXPECT_EQ(doc->GiveRulesFile("civ3mod.bic", test::rulesBlock(defaults)).refusal, "");
    EXPECT_EQ(doc->RulesSourceOfNames(), CMarrowDoc::NamesSource::GivenFile);
    EXPECT_EQ(doc->GetLoadLoss().droppedBytes, 0u);
    EXPECT_EQ(civNames(*doc)[1], "Aztecs");
    EXPECT_EQ(test::writeSave(*doc), save);

    // Counts that do not read the records whole: refused, and the file before stays.
    const CMarrowDoc::RulesAnswer refused = doc->GiveRulesFile("big.bic", test::rulesBlock(wrongCounts));
    EXPECT_FALSE(refused.taken);
    EXPECT_EQ(refused.refusal.rfind("big.bic does not fit this save", 0), 0u) << refused.refusal;
    EXPECT_EQ(civNames(*doc)[1], "Aztecs");
    EXPECT_EQ(doc->GetLoadLoss().droppedBytes, 0u);

    // A later rules file names no early save.
    const ByteVector later = test::laterRulesBlock(test::fittingRulesFile(reducedSave().rules, kRaces));
    EXPECT_EQ(doc->GiveRulesFile("rules.biq", later).refusal,
              "rules.biq is a rules file of the later generation, and this save is of the early one");
}

} // namespace
} // namespace marrow
