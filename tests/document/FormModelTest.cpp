// The form's rules without any face: what a change is taken as, what it is refused with,
// and what the document's observers are told.

#include "document/FormModel.h"
#include "records/DocumentFixture.h"
#include "support/LaterSaveBuilder.h"

#include <gtest/gtest.h>

namespace marrow {
namespace {

using test::ByteVector;

// Every change the document announced, by kind, in order.
struct Recorder {
    // The callback keeps this recorder's address and the observer's number is dropped, so nothing
    // unhooks it. A recorder must therefore not be copied or moved, and no change may be made to
    // the document after it is gone. The tests declare it after the document and keep both to the
    // end of the test.
    explicit Recorder(CMarrowDoc& doc)
    {
        (void)doc.AddChangeObserver([this](const DocumentChange& change) { fields.push_back(change.kind); });
    }
    // Kinds only, so an undo shows up as one more entry of the same kind.
    std::vector<ChangeKind> fields;
};

TEST(FormModelTest, ShowsTheListedCivilisationsAndVictoryConditions)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    FormModel model(*doc);

    // Slot 0 is not listed; slot 8 is not live.
    ASSERT_EQ(model.civilisations().size(), 7u);
    // The rows start at slot 1, so with every slot from 1 to 7 listed a row's number is one less
    // than its slot.
    EXPECT_EQ(model.civilisations()[0].slot, 1);
    EXPECT_EQ(model.civilisations()[0].name, "Romans");
    EXPECT_TRUE(model.civilisations()[0].isPlayer);
    EXPECT_EQ(model.civilisations()[2].gold, 330);
    // The answer is a row number, not a slot: -1 for a slot with no row, and row 2 for slot 3.
    EXPECT_EQ(model.civilisationInSlot(0), -1);
    EXPECT_EQ(model.civilisationInSlot(3), 2);

    std::vector<std::string> keys;
    // The bits of the conditions shown as on are gathered into one word. Comparing it with the
    // document's flags below proves both ways: no condition is shown wrongly, and no flag is set
    // that the form leaves out.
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
    // One letter repeated, longer than the name that is expected to come out.
    plan.rules.races[1] = std::string(45, 'e');
    const auto doc = test::openDocument(test::buildSave(plan));
    // A decoder that turns every byte into a two-byte character.
    FormModel model(*doc, [](std::string_view bytes, NameEncoding) {
        // Each byte in gives two bytes out, so the text grows while it is decoded, and a limit
        // applied only to the bytes from the file would not hold for the result.
        std::string text;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            text += "\xc3\xa9";
        return text;
    });
    // 39 characters of two bytes are 78 bytes. The name must end after a whole character, never on
    // a lone first byte.
    std::string expected;
    for (int i = 0; i < 39; ++i)
        expected += "\xc3\xa9";
    EXPECT_EQ(model.civilisations()[0].name, expected);
}

struct GoldCase {
    const char* name;
    // The treasury the save is built with. It may lie outside the range that can be typed.
    std::int32_t fileGold;
    const char* typed;
    bool accepted;
    std::int32_t held;  // the row's gold afterwards
    // The whole message, compared word for word; empty when the value is accepted.
    const char* refusal;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of its raw
// bytes.
void PrintTo(const GoldCase& c, std::ostream* os) { *os << c.name; }

class FormModelGoldTest : public testing::TestWithParam<GoldCase> {};

TEST_P(FormModelGoldTest, TypedGold)
{
    const GoldCase& c = GetParam();
    test::SavePlan plan = test::standardSave();
    // The treasury is held in two parts that add up, so the second is set to whatever the first
    // leaves over. With -220 wanted, gold2 becomes -220 less gold1, and the sum is -220 again.
    plan.leads[1].gold2 = c.fileGold - plan.leads[1].gold1;
    const auto doc = test::openDocument(test::buildSave(plan));
    FormModel model(*doc);
    Recorder told(*doc);

    const FormAnswer answer = model.enterGold(0, c.typed);
    EXPECT_EQ(answer.accepted, c.accepted);
    EXPECT_EQ(answer.refusal, c.refusal);
    EXPECT_EQ(model.civilisations()[0].gold, c.held);
    // Accepted is not the same as changed. FileValueKept is accepted with -220 on both sides, so
    // the document must stay unmodified, with nothing to undo and nobody told.
    const bool changed = c.held != c.fileGold;
    EXPECT_EQ(doc->IsModified(), changed);
    EXPECT_EQ(doc->CanUndo(), changed);
    EXPECT_EQ(told.fields, changed ? std::vector<ChangeKind>{ChangeKind::Gold} : std::vector<ChangeKind>{});
    // Row 0 stands for slot 1 here, so the record itself is checked as well as the form's row.
    EXPECT_EQ(doc->Early().LeadInSlot(1)->GetTreasury(), c.held);
}

// Eight nines are the highest value, so 100000000, the first number with nine digits, is the first
// one refused above the range.
const char* const kRange = "Please enter an integer between 0 and 99999999.";

// Blanks around a number are allowed, as Highest shows. The last two cases differ by one digit:
// "-220" equals the gold held and passes, while "-22" is a new value and must meet the range. The
// function at the end names each test after its case, so the case names must be distinct and made
// of letters and digits.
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

TEST(FormModelTest, VictoryTakenAtOnceAndSetBackLeavesNoTrace)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    const std::uint32_t original = doc->GetVictoryFlags();
    // 16 is the bit of "cultural". It has to be off at the start, or switching it on below would
    // be no change at all.
    ASSERT_EQ(original & 16u, 0u);
    FormModel model(*doc);
    Recorder told(*doc);

    ASSERT_TRUE(model.setVictory("cultural", true).accepted);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetVictoryFlags(), original | 16u);
    // Another condition between does not keep the first from being taken back.
    ASSERT_TRUE(model.setVictory("domination", (original & 1u) == 0).accepted);
    // Cultural is taken back while the domination change still stands on top of it, so the two
    // must be matched by condition and not by being last in the history.
    ASSERT_TRUE(model.setVictory("cultural", false).accepted);
    ASSERT_TRUE(model.setVictory("domination", (original & 1u) != 0).accepted);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_EQ(doc->GetVictoryFlags(), original);
    // Four accepted calls give four notices. Those that take a change back are told as well,
    // although they leave no entry behind.
    EXPECT_EQ(told.fields, std::vector<ChangeKind>(4, ChangeKind::Victory));

    // Once saved, setting it back is a change of its own.
    ASSERT_TRUE(model.setVictory("cultural", true).accepted);
    // The clean point now lies after the switch to on. Taking that entry away would lose the saved
    // state, so switching off has to be added as a new entry, and one undo leads back to clean.
    doc->MarkSaved(doc->SavedState());
    ASSERT_TRUE(model.setVictory("cultural", false).accepted);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->Undo());
    EXPECT_FALSE(doc->IsModified());

    // A key that is not offered is refused with the list of the keys that are, in the order the
    // form shows them.
    const FormAnswer unknown = model.setVictory("timeLimit", true);
    EXPECT_FALSE(unknown.accepted);
    EXPECT_NE(unknown.refusal.find("domination, diplomatic, cultural, spaceRace, conquest"), std::string::npos);
}

TEST(FormModelTest, PlayerChoiceMovesTheRecordAtOnceAndChoosingBackTakesItBack)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    // The bytes the save would be written with before any change, for the comparison at the end.
    const ByteVector original = test::writtenSave(*doc);
    FormModel model(*doc);
    Recorder told(*doc);

    ASSERT_TRUE(model.choosePlayer(2).accepted);  // Egyptians, slot 3
    EXPECT_TRUE(doc->IsModified());
    // The chosen civilisation's record now stands in slot 1, and the former player's has moved to
    // slot 3. It is an exchange, so the row numbers stay while the slots behind them swap.
    EXPECT_EQ(doc->Early().LeadInSlot(1)->GetRaceIndex(), 3);
    // The list keeps its order; its rows name where the records now stand.
    EXPECT_EQ(model.civilisations()[2].slot, 1);
    EXPECT_TRUE(model.civilisations()[2].isPlayer);
    EXPECT_EQ(model.civilisations()[0].slot, 3);
    EXPECT_FALSE(model.civilisations()[0].isPlayer);

    // The gold of a row reaches its own civilisation wherever its record stands.
    ASSERT_TRUE(model.setGold(0, 999).accepted);
    // Row 0 is still the Romans, whose record is now in slot 3. A caller that took the row number
    // plus one as the slot would write to the wrong civilisation.
    EXPECT_EQ(doc->Early().LeadInSlot(3)->GetTreasury(), 999);
    // The gold is taken back so that only the exchange is left for the next choice to cancel, and
    // so that the bytes can match the original.
    ASSERT_TRUE(doc->Undo());

    // Choosing the first player's civilisation again: no exchange left, nothing to save.
    ASSERT_TRUE(model.choosePlayer(0).accepted);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_EQ(test::writtenSave(*doc), original);
    EXPECT_TRUE(model.civilisations()[0].isPlayer);
    // The second Gold is the undo. Both choices of a player are told, though together they leave
    // nothing in the history.
    EXPECT_EQ(told.fields, (std::vector<ChangeKind>{ChangeKind::Player, ChangeKind::Gold, ChangeKind::Gold,
                                                     ChangeKind::Player}));
    // The player's own civilisation: no change.
    ASSERT_TRUE(model.choosePlayer(0).accepted);
    EXPECT_FALSE(doc->CanUndo());
}

// Gold differs from the victory conditions here: 110 to 500 and back to 110 stays in the history
// as one merged entry, and the document counts as modified until that entry is undone.
TEST(FormModelTest, GoldTypedAgainMergesAndCountsEvenWhereItEndsAsItBegan)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    FormModel model(*doc);
    ASSERT_TRUE(model.enterGold(0, "500").accepted);
    ASSERT_TRUE(model.enterGold(0, "110").accepted);  // its gold as opened
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(model.undoTitle(), "Undo gold of Romans");
    ASSERT_TRUE(model.undo());
    // One undo was enough for two typed values, which shows that they were merged.
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_EQ(model.undoTitle(), "Nothing to undo");
    EXPECT_EQ(model.redoTitle(), "Redo gold of Romans");
    EXPECT_FALSE(doc->IsModified());

    // Another civilisation between: two entries.
    ASSERT_TRUE(model.redo());
    ASSERT_TRUE(model.enterGold(1, "7").accepted);
    ASSERT_TRUE(model.enterGold(0, "8").accepted);
    ASSERT_TRUE(model.undo());
    // The 8 is an entry of its own because row 1 was changed in between. Undoing it brings row 0
    // back to the 110 left by the redone entry and does not touch the 7 in row 1.
    EXPECT_EQ(model.civilisations()[0].gold, 110);
    EXPECT_EQ(model.civilisations()[1].gold, 7);
}

// Two clicks bring the setting back to where it began, yet they are neither merged nor cancelled.
// Each needs its own undo before the document is clean again.
TEST(FormModelTest, MultiClickedTwiceCounts)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    FormModel model(*doc);
    const bool held = model.multi();
    ASSERT_TRUE(model.setMulti(!held).accepted);
    ASSERT_TRUE(model.setMulti(held).accepted);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(model.undo());
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(model.undo());
    EXPECT_FALSE(doc->IsModified());
}

TEST(FormModelTest, RetirementStepsWrapAndEveryStepCounts)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    FormModel model(*doc);
    // Past 2500 the step goes on at 0, and below 0 at 2500. Working out the step changes nothing
    // in the document, as the check for no modification further down confirms.
    EXPECT_EQ(model.steppedRetirementTurn(2500, 1), 0);
    EXPECT_EQ(model.steppedRetirementTurn(0, -1), 2500);

    // The turn shown, typed again, is no change; a step onto it is one.
    const std::int32_t shown = model.retirementTurn();
    ASSERT_TRUE(model.enterRetirementTurn(std::to_string(shown)).accepted);
    EXPECT_FALSE(doc->IsModified());
    // One step up from shown - 1 lands on the turn already held. The result is the same number as
    // the typed one above, but here it counts as a change.
    ASSERT_TRUE(model.stepRetirementTurn(shown - 1, 1).accepted);
    EXPECT_TRUE(doc->IsModified());

    const FormAnswer refused = model.enterRetirementTurn("2501");
    EXPECT_EQ(refused.refusal, "Please enter an integer between 0 and 2500.");
    // A refusal carries the turn that still holds, so a face can put it back in the field.
    EXPECT_EQ(refused.value, shown);
}

// A control that is switched off gives a reason, and its setter refuses as well. The range of the
// end turn also differs: 0 is allowed in the early save of the test above but refused here.
TEST(FormModelTest, WhatTheLaterGenerationOffers)
{
    const auto doc = test::openDocument(test::buildLaterSave({}));
    FormModel model(*doc);
    Recorder told(*doc);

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
    // Losing its last ten bytes leaves the save readable but read-only, and the two assertions
    // below hold that as the condition for the rest.
    cut.resize(cut.size() - 10);
    auto doc = std::make_unique<CMarrowDoc>();
    // The finder reports no install folder, so the result does not depend on what the machine has
    // installed.
    doc->SetInstallFolderFinder([] { return std::optional<std::filesystem::path>{}; });
    CollectingSink sink;
    ASSERT_TRUE(doc->ReadSaveFile(cut, sink));
    ASSERT_TRUE(doc->IsReadOnly());
    FormModel model(*doc);
    Recorder told(*doc);

    // Each control must give the document's own reason, before any reason of its own for being
    // off.
    for (const FormControl control : {FormControl::RetirementTurn, FormControl::Gold, FormControl::Player,
                                      FormControl::Domination, FormControl::ChangeSeed, FormControl::Multi}) {
        EXPECT_FALSE(model.availability(control).enabled);
        EXPECT_EQ(model.availability(control).reason, doc->ReadOnlyReason());
    }
    // The setters are called directly, because a face may call them without asking for
    // availability first.
    EXPECT_FALSE(model.setGold(0, 5).accepted);
    EXPECT_FALSE(model.setVictory(0, true).accepted);
    EXPECT_FALSE(model.changeSeed(7).accepted);
    EXPECT_FALSE(model.setRetirementTurn(600).accepted);
    EXPECT_TRUE(told.fields.empty());
    EXPECT_FALSE(doc->IsModified());
}

TEST(FormModelTest, AnObserverRemovedWhileBeingToldIsToldNoMore)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    FormModel model(*doc);
    // Declared before the first observer so that its callback can refer to it. The real number is
    // filled in when the second observer is added, before any change is told.
    int second = 0;
    int secondCalls = 0;
    const int first = doc->AddChangeObserver([&](const DocumentChange&) { doc->RemoveChangeObserver(second); });
    second = doc->AddChangeObserver([&](const DocumentChange&) { ++secondCalls; });
    (void)first;

    ASSERT_TRUE(model.setMulti(!model.multi()).accepted);
    // The first observer is called first and removes the second during the same change. The second
    // was still registered when the change began, so the telling must look at removals as it goes
    // and not only at the start.
    EXPECT_EQ(secondCalls, 0);
}

} // namespace
} // namespace marrow
