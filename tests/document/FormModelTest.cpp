// The form's rules without any face: what a change is taken as, what it is refused with,
// what every observer is told, and what a commit writes.

#include "document/FormModel.h"
#include "records/DocumentFixture.h"
#include "support/LaterSaveBuilder.h"

#include <gtest/gtest.h>

namespace marrow {
namespace {

using test::ByteVector;

// Every announcement, in order.
struct Recorder {
    explicit Recorder(FormModel& model)
    {
        (void)model.addObserver([this](FormField field) { fields.push_back(field); });
    }
    std::vector<FormField> fields;
};

TEST(FormModelTest, ShowsTheListedCivilisationsAndVictoryConditions)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    FormModel model(*doc);

    // Slot 0 is not listed; slot 8 is not live.
    ASSERT_EQ(model.civilisations().size(), 7u);
    EXPECT_EQ(model.civilisations()[0].slot, 1);
    EXPECT_EQ(model.civilisations()[0].name, "Romans");
    EXPECT_TRUE(model.civilisations()[0].isPlayer);
    EXPECT_EQ(model.civilisations()[2].gold, 330);
    EXPECT_EQ(model.civilisationInSlot(0), -1);
    EXPECT_EQ(model.civilisationInSlot(3), 2);

    std::vector<std::string> keys;
    std::uint32_t shown = 0;
    for (const FormVictory& condition : model.victoryConditions()) {
        keys.push_back(condition.key);
        if (condition.on)
            shown |= condition.bit;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"domination", "diplomatic", "cultural", "spaceRace", "conquest"}));
    EXPECT_EQ(shown, doc->GetVictoryFlags());
}

TEST(FormModelTest, NamesGoThroughTheDecoderAndAreCutToWholeCharacters)
{
    test::SavePlan plan = test::standardSave();
    plan.rules.races[1] = std::string(45, 'e');
    const auto doc = test::openDocument(test::buildSave(plan));
    // A decoder that turns every byte into a two-byte character.
    FormModel model(*doc, [](std::string_view bytes, NameEncoding) {
        std::string text;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            text += "\xc3\xa9";
        return text;
    });
    std::string expected;
    for (int i = 0; i < 39; ++i)
        expected += "\xc3\xa9";
    EXPECT_EQ(model.civilisations()[0].name, expected);
}

struct GoldCase {
    const char* name;
    std::int32_t fileGold;
    const char* typed;
    bool accepted;
    std::int32_t held;  // the row's gold afterwards
    const char* refusal;
};

void PrintTo(const GoldCase& c, std::ostream* os) { *os << c.name; }

class FormModelGoldTest : public testing::TestWithParam<GoldCase> {};

TEST_P(FormModelGoldTest, TypedGold)
{
    const GoldCase& c = GetParam();
    test::SavePlan plan = test::standardSave();
    plan.leads[1].gold2 = c.fileGold - plan.leads[1].gold1;
    const auto doc = test::openDocument(test::buildSave(plan));
    FormModel model(*doc);
    Recorder told(model);

    const FormAnswer answer = model.enterGold(0, c.typed);
    EXPECT_EQ(answer.accepted, c.accepted);
    EXPECT_EQ(answer.refusal, c.refusal);
    EXPECT_EQ(model.civilisations()[0].gold, c.held);
    const bool changed = c.held != c.fileGold;
    EXPECT_EQ(doc->IsModified(), changed);
    EXPECT_EQ(told.fields, changed ? std::vector<FormField>{FormField::Gold} : std::vector<FormField>{});
    // The record itself changes at the commit only.
    EXPECT_EQ(doc->LeadInSlot(1)->GetTreasury(), c.fileGold);
    model.commit();
    EXPECT_EQ(doc->LeadInSlot(1)->GetTreasury(), c.held);
}

const char* const kRange = "Please enter an integer between 0 and 99999999.";

INSTANTIATE_TEST_SUITE_P(Cases, FormModelGoldTest, testing::Values(
    GoldCase{"InRange", 110, "500", true, 500, ""},
    GoldCase{"Highest", 110, " 99999999 ", true, 99999999, ""},
    GoldCase{"NineDigits", 110, "100000000", false, 110, kRange},
    GoldCase{"Empty", 110, "", false, 110, kRange},
    GoldCase{"NotANumber", 110, "12a", false, 110, kRange},
    // A value outside the range that came with the file stays while untouched.
    GoldCase{"FileValueKept", -220, "-220", true, -220, ""},
    GoldCase{"FileValueChanged", -220, "-22", false, -220, kRange}),
    [](const testing::TestParamInfo<GoldCase>& info) { return std::string(info.param.name); });

TEST(FormModelTest, VictoryWaitsForTheCommitAndOnlyADifferenceCounts)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    const std::uint32_t original = doc->GetVictoryFlags();
    FormModel model(*doc);
    Recorder told(model);

    ASSERT_TRUE(model.setVictory("cultural", true).accepted);
    ASSERT_TRUE(model.setVictory("cultural", false).accepted);
    model.commit();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetVictoryFlags(), original);

    ASSERT_TRUE(model.setVictory("cultural", true).accepted);
    EXPECT_EQ(doc->GetVictoryFlags(), original);
    model.commit();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetVictoryFlags(), original | 16u);
    EXPECT_EQ(told.fields, std::vector<FormField>(3, FormField::Victory));

    const FormAnswer unknown = model.setVictory("timeLimit", true);
    EXPECT_FALSE(unknown.accepted);
    EXPECT_NE(unknown.refusal.find("domination, diplomatic, cultural, spaceRace, conquest"), std::string::npos);
}

TEST(FormModelTest, PlayerChoiceMovesTheRecordOnceAcrossCommits)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    FormModel model(*doc);
    Recorder told(model);

    ASSERT_TRUE(model.choosePlayer(2).accepted);  // Egyptians, slot 3
    EXPECT_FALSE(doc->IsModified());
    model.commit();
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->LeadInSlot(1)->GetRaceIndex(), 3);
    // The list keeps its order; its rows name where the records now stand.
    EXPECT_EQ(model.civilisations()[2].slot, 1);
    EXPECT_EQ(model.civilisations()[0].slot, 3);
    EXPECT_EQ(told.fields, (std::vector<FormField>{FormField::Player, FormField::Civilisations}));

    ASSERT_TRUE(model.setGold(0, 999).accepted);
    model.commit();
    EXPECT_EQ(doc->LeadInSlot(1)->GetRaceIndex(), 3);
    EXPECT_EQ(doc->LeadInSlot(3)->GetTreasury(), 999);
}

TEST(FormModelTest, RetirementStepsWrapAndEveryStepCounts)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    FormModel model(*doc);
    EXPECT_EQ(model.steppedRetirementTurn(2500, 1), 0);
    EXPECT_EQ(model.steppedRetirementTurn(0, -1), 2500);

    // The turn shown, typed again, is no change; a step onto it is one.
    const std::int32_t shown = model.retirementTurn();
    ASSERT_TRUE(model.enterRetirementTurn(std::to_string(shown)).accepted);
    EXPECT_FALSE(doc->IsModified());
    ASSERT_TRUE(model.stepRetirementTurn(shown - 1, 1).accepted);
    EXPECT_TRUE(doc->IsModified());

    const FormAnswer refused = model.enterRetirementTurn("2501");
    EXPECT_EQ(refused.refusal, "Please enter an integer between 0 and 2500.");
    EXPECT_EQ(refused.value, shown);
}

TEST(FormModelTest, WhatTheLaterGenerationOffers)
{
    const auto doc = test::openDocument(test::buildLaterSave({}));
    FormModel model(*doc);
    Recorder told(model);

    EXPECT_FALSE(model.availability(FormControl::Player).enabled);
    EXPECT_FALSE(model.availability(FormControl::Player).reason.empty());
    EXPECT_FALSE(model.availability(FormControl::Multi).enabled);
    EXPECT_TRUE(model.availability(FormControl::Gold).enabled);
    EXPECT_FALSE(model.choosePlayer(1).accepted);
    EXPECT_FALSE(model.setMulti(true).accepted);
    EXPECT_EQ(model.enterRetirementTurn("0").refusal, "Please enter an integer between 1 and 1000.");
    EXPECT_TRUE(told.fields.empty());
    EXPECT_FALSE(doc->IsModified());
}

TEST(FormModelTest, AReadOnlySaveTakesNoChange)
{
    ByteVector cut = test::buildLaterSave({});
    cut.resize(cut.size() - 10);
    auto doc = std::make_unique<CMarrowDoc>();
    doc->SetInstallFolderFinder([] { return std::optional<std::filesystem::path>{}; });
    CollectingSink sink;
    ASSERT_TRUE(doc->ReadSaveFile(cut, sink));
    ASSERT_TRUE(doc->IsReadOnly());
    FormModel model(*doc);
    Recorder told(model);

    for (const FormControl control : {FormControl::RetirementTurn, FormControl::Gold, FormControl::Player,
                                      FormControl::Domination, FormControl::ChangeSeed, FormControl::Multi}) {
        EXPECT_FALSE(model.availability(control).enabled);
        EXPECT_EQ(model.availability(control).reason, doc->ReadOnlyReason());
    }
    EXPECT_FALSE(model.setGold(0, 5).accepted);
    EXPECT_FALSE(model.setVictory(0, true).accepted);
    EXPECT_FALSE(model.changeSeed(7).accepted);
    EXPECT_FALSE(model.setRetirementTurn(600).accepted);
    model.commit();
    EXPECT_TRUE(told.fields.empty());
    EXPECT_FALSE(doc->IsModified());
}

TEST(FormModelTest, AnObserverRemovedWhileBeingToldIsToldNoMore)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    FormModel model(*doc);
    int second = 0;
    int secondCalls = 0;
    const int first = model.addObserver([&](FormField) { model.removeObserver(second); });
    second = model.addObserver([&](FormField) { ++secondCalls; });
    (void)first;

    ASSERT_TRUE(model.setMulti(true).accepted);
    EXPECT_EQ(secondCalls, 0);
}

} // namespace
} // namespace marrow
