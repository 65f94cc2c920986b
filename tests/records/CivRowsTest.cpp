#include "DocumentFixture.h"
#include "document/CivRows.h"

#include <gtest/gtest.h>

namespace marrow {
namespace {

using test::ByteVector;

std::vector<std::int32_t> racesBySlot(const CMarrowDoc& doc)
{
    std::vector<std::int32_t> races;
    for (const auto& lead : doc.Early().LeadSlots)
        races.push_back(lead ? lead->GetRaceIndex() : -1);
    return races;
}

CVCI* rowOfSlot(std::vector<CVCI>& rows, std::int32_t slot)
{
    for (auto& row : rows) {
        if (row.Slot == slot)
            return &row;
    }
    return nullptr;
}

// What the form does when the user ticks "Player" for a civilisation.
void choosePlayer(std::vector<CVCI>& rows, std::int32_t slot)
{
    for (auto& row : rows)
        row.IsPlayer = row.Slot == slot;
}

// The treasury of the civilisation of race r, wherever its record now stands.
std::int32_t goldOfRace(const CMarrowDoc& doc, std::int32_t race)
{
    for (const auto& lead : doc.Early().LeadSlots) {
        if (lead && lead->GetRaceIndex() == race)
            return lead->GetTreasury();
    }
    throw std::runtime_error("no record of that race");
}

TEST(CivRowsTest, OneRowPerLiveRecordInSlotOrder)
{
    const auto plan = test::standardSave();
    const auto doc = test::openDocument(test::buildSave(plan));
    std::vector<CVCI> rows(3);  // whatever the form held is replaced

    ASSERT_EQ(doc->FillCivRows(rows), 8);  // slot 8 holds a record that is not live
    ASSERT_EQ(rows.size(), 8u);
    for (std::int32_t k = 0; k < 8; ++k) {
        const CVCI& row = rows[static_cast<std::size_t>(k)];
        EXPECT_EQ(row.Slot, k);
        EXPECT_EQ(row.PlayerNumber, k);
        EXPECT_EQ(row.RaceIndex, k);
        EXPECT_EQ(row.Name, plan.rules.races[static_cast<std::size_t>(k)]);
        EXPECT_EQ(row.Gold, 110 * k);
        EXPECT_EQ(row.IsPlayer, k == 1);
        EXPECT_EQ(row.ListIndex, k - 1);
    }
    EXPECT_EQ(doc->HumanSlot(), 1);
}

TEST(CivRowsTest, RaceNamesAreKeptWhole)
{
    // The rows keep the name's bytes to its NUL; the form cuts characters, which only the
    // code page tells apart.
    auto plan = test::standardSave();
    const std::string longName(45, 'x');
    plan.rules.races[2] = longName;
    const auto doc = test::openDocument(test::buildSave(plan));
    std::vector<CVCI> rows;
    (void)doc->FillCivRows(rows);
    EXPECT_EQ(rows[2].Name, longName);
}

TEST(CivRowsTest, NoHumanSlotWithFewerThanTwoLiveRecords)
{
    auto plan = test::standardSave();
    plan.leads.resize(2);
    plan.leads[1].live = false;
    const auto doc = test::openDocument(test::buildSave(plan));
    std::vector<CVCI> rows;
    EXPECT_EQ(doc->FillCivRows(rows), 1);
    EXPECT_EQ(doc->HumanSlot(), -1);
}

// Applied rows are commands: rows as filled change nothing; a gold and a choice are
// undone to the byte.
TEST(CivRowsTest, AppliedRowsAreCommandsUndoneToTheByte)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    std::vector<CVCI> rows;
    (void)doc->FillCivRows(rows);
    const ByteVector before = test::writtenSave(*doc);
    doc->ApplyCivRows(rows);
    EXPECT_FALSE(doc->CanUndo());

    rows[3].Gold = 999;
    choosePlayer(rows, 4);
    doc->ApplyCivRows(rows);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NE(test::writtenSave(*doc), before);
    while (doc->Undo()) {
    }
    EXPECT_EQ(test::writtenSave(*doc), before);
    EXPECT_FALSE(doc->IsModified());
}

class ApplyCivRowsTest : public ::testing::TestWithParam<std::int32_t> {};

// Choose the civilisation in slot 4, apply, change every gold, apply again: one exchange
// only, and every gold reaches its own civilisation both times.
TEST_P(ApplyCivRowsTest, ChosenCivilisationIsExchangedOnceAndGoldFollowsTheRows)
{
    const std::int32_t offset = GetParam();
    const auto doc = test::openDocument(test::buildSave(test::saveWithNumbersOffset(offset)));
    std::vector<CVCI> rows;
    ASSERT_EQ(doc->FillCivRows(rows), 8);
    doc->SetModifiedFlag(true);

    for (auto& row : rows)
        row.Gold = 5000 + row.RaceIndex;
    choosePlayer(rows, 4);
    doc->ApplyCivRows(rows);

    std::vector<std::int32_t> expectedRaces = {0, 4, 2, 3, 1, 5, 6, 7, 8};
    expectedRaces.resize(doc->Early().LeadSlots.size(), -1);
    EXPECT_EQ(racesBySlot(*doc), expectedRaces);
    for (std::int32_t race = 1; race < 8; ++race)
        EXPECT_EQ(goldOfRace(*doc, race), 5000 + race) << race;
    EXPECT_EQ(goldOfRace(*doc, 0), 0);  // row 0 is not listed and keeps its gold

    // Every row names the slot and number of its own civilisation's record.
    for (const auto& row : rows) {
        ASSERT_NE(doc->Early().LeadSlots[static_cast<std::size_t>(row.Slot)], nullptr);
        EXPECT_EQ(doc->Early().LeadSlots[static_cast<std::size_t>(row.Slot)]->GetRaceIndex(), row.RaceIndex);
        EXPECT_EQ(row.PlayerNumber, row.Slot + offset);
    }
    EXPECT_EQ(rowOfSlot(rows, 1)->RaceIndex, 4);
    EXPECT_TRUE(rowOfSlot(rows, 1)->IsPlayer);

    for (auto& row : rows)
        row.Gold = 7000 + row.RaceIndex;
    doc->ApplyCivRows(rows);
    EXPECT_EQ(racesBySlot(*doc), expectedRaces);
    for (std::int32_t race = 1; race < 8; ++race)
        EXPECT_EQ(goldOfRace(*doc, race), 7000 + race) << race;
}

INSTANTIATE_TEST_SUITE_P(PlayerNumbers, ApplyCivRowsTest, ::testing::Values(0, 8),
                         [](const auto& info) { return info.param == 0 ? "EqualToSlots" : "DifferentFromSlots"; });

TEST(ApplyCivRowsTest, FirstLiveSlotNotZeroMovesTheChoiceIntoSlotOne)
{
    auto plan = test::standardSave();
    plan.leads[0].live = false;
    const auto doc = test::openDocument(test::buildSave(plan));
    std::vector<CVCI> rows;
    ASSERT_EQ(doc->FillCivRows(rows), 7);
    EXPECT_EQ(doc->HumanSlot(), 2);
    doc->SetModifiedFlag(true);

    const ByteVector before = test::writtenSave(*doc);
    doc->ApplyCivRows(rows);
    EXPECT_EQ(test::writtenSave(*doc), before);

    // The chosen civilisation moves into slot 1, the game's human slot, as marrow-cli
    // edit --player moves it.
    choosePlayer(rows, 5);
    doc->ApplyCivRows(rows);
    std::vector<std::int32_t> expectedRaces = {0, 5, 2, 3, 4, 1, 6, 7, 8};
    expectedRaces.resize(doc->Early().LeadSlots.size(), -1);
    EXPECT_EQ(racesBySlot(*doc), expectedRaces);
    EXPECT_EQ(rowOfSlot(rows, 1)->RaceIndex, 5);
    EXPECT_EQ(rowOfSlot(rows, 5)->RaceIndex, 1);

    // The choice is applied once.
    const ByteVector applied = test::writtenSave(*doc);
    doc->ApplyCivRows(rows);
    EXPECT_EQ(test::writtenSave(*doc), applied);
}

} // namespace
} // namespace marrow
