/*
 * Exchanges player slots of a composed save and checks that each kind of data follows the right
 * key. SetUp opens the save and keeps copies of the leads, one city and one tile, and the tests
 * compare the exchanged document with these or with values known from the fixture. Leads, their
 * lists and mask bits go by slot, while owner fields, per-player bytes and words, and city values
 * go by player number.
 */
#include "DocumentFixture.h"

#include <gtest/gtest.h>

namespace marrow {
namespace {

using test::ByteVector;

// The lists are kept apart because their expected value is a rearrangement; the saved bytes serve
// records that must not change at all.
struct LeadSnapshot {
    std::vector<std::vector<std::uint32_t>> lists;
    ByteVector saved;
};

// Exchanging slots 1 and 3 of the standard save; with offset 8 every player number
// differs from its slot, so owner fields (player numbers) and masks and lists (slots)
// must not be confused.
class PlayerSlotExchangeTest : public ::testing::TestWithParam<std::int32_t> {
protected:
    // Copies the state before the exchange, which changes the document in place. before_ is filled
    // in slot order so that tests can index it by slot, and the loop needs a lead in each of slots
    // 0 to 8.
    void SetUp() override
    {
        offset_ = GetParam();
        doc_ = test::openDocument(test::buildSave(test::saveWithNumbersOffset(offset_)));
        for (std::size_t slot = 0; slot < 9; ++slot) {
            const CLEAD& lead = *doc_->Early().LeadSlots[slot];
            before_.push_back({lead.PlayerLists, saveLead(lead)});
        }
        otherCity_ = test::savedBytes(doc_->Early().CityList[2]);
        opaqueTile_ = test::savedBytes(doc_->Early().TileList[3]);
    }

    // Takes the counts from the document, so a snapshot and a later save compare only while the
    // exchange leaves those counts alone.
    [[nodiscard]] ByteVector saveLead(const CLEAD& lead) const
    {
        return test::savedBytes(lead, doc_->Early().FormatVersion, doc_->Early().LeadSlotCount, doc_->Early().BldgCount, doc_->Early().PrtoCount,
                                doc_->Early().RuleWord, doc_->Early().GoodCount);
    }
    // Slot 1 gives player number 1 with offset 0 and 9 with offset 8.
    [[nodiscard]] std::int32_t number(std::int32_t slot) const { return slot + offset_; }

    std::int32_t offset_ = 0;
    std::unique_ptr<CMarrowDoc> doc_;
    std::vector<LeadSnapshot> before_;
    ByteVector otherCity_;
    ByteVector opaqueTile_;
};

TEST_P(PlayerSlotExchangeTest, RecordsChangePlacesAndNumbers)
{
    const std::int32_t pa = number(1);
    const std::int32_t pb = number(3);
    ASSERT_TRUE(doc_->Early().ExchangePlayerSlots(1, 3));

    const CLEAD& inSlot1 = *doc_->Early().LeadSlots[1];
    const CLEAD& inSlot3 = *doc_->Early().LeadSlots[3];
    // The race index equals the slot at first, so finding 3 in slot 1 shows that the record itself
    // moved.
    EXPECT_EQ(inSlot1.GetRaceIndex(), 3);
    EXPECT_EQ(inSlot3.GetRaceIndex(), 1);
    // Player numbers stay with the slots: the record arriving in slot 1 takes the number pa, in
    // its own field and in its three embedded copies.
    for (const auto& [lead, expected] : {std::pair{&inSlot1, pa}, std::pair{&inSlot3, pb}}) {
        EXPECT_EQ(lead->GetPlayerNumber(), expected);
        EXPECT_EQ(test::wordAt(lead->Cult.Data, 12), static_cast<std::uint32_t>(expected));
        EXPECT_EQ(test::wordAt(lead->Espn1.Data, 0), static_cast<std::uint32_t>(expected));
        EXPECT_EQ(test::wordAt(lead->Espn2.Data, 0), static_cast<std::uint32_t>(expected));
    }
}

TEST_P(PlayerSlotExchangeTest, PerPlayerDataOfTheTwoRecordsIsExchanged)
{
    const std::int32_t pa = number(1);
    const std::int32_t pb = number(3);
    ASSERT_TRUE(doc_->Early().ExchangePlayerSlots(1, 3));

    // Lists by slot index.
    const auto expectListsExchanged = [](const CLEAD& lead, std::vector<std::vector<std::uint32_t>> lists) {
        std::swap(lists[1], lists[3]);
        EXPECT_EQ(lead.PlayerLists, lists);
    };
    // The record now in slot 1 came from slot 3, so its lists are compared with that snapshot
    // after entries 1 and 3 are exchanged.
    expectListsExchanged(*doc_->Early().LeadSlots[1], before_[3].lists);
    expectListsExchanged(*doc_->Early().LeadSlots[3], before_[1].lists);

    // Bytes and words by player number (the fixture stores p + 1 and 0x10000 * (slot + 1) + p).
    for (const auto& [slotNow, formerSlot] : {std::pair{1u, 3u}, std::pair{3u, 1u}}) {
        const CLEAD& lead = *doc_->Early().LeadSlots[slotNow];
        const auto byteOf = [&](std::int32_t p) { return lead.Data[CLEAD::kPlayerBytesOffset + std::size_t(p)]; };
        const auto wordOf = [&](std::int32_t p) {
            return test::wordAt(lead.Data, CLEAD::kPlayerWordsOffset + 4 * std::size_t(p));
        };
        // The base tells which slot the record came from. With offset 8 the record now in slot 1
        // has base 0x40000, and its word for player 9 must be 0x4000B, formerly kept for player
        // 11.
        const std::uint32_t base = 0x10000u * (formerSlot + 1);
        EXPECT_EQ(byteOf(pa), pb + 1) << slotNow;
        EXPECT_EQ(byteOf(pb), pa + 1) << slotNow;
        EXPECT_EQ(byteOf(number(2)), number(2) + 1) << slotNow;
        EXPECT_EQ(wordOf(pa), base + static_cast<std::uint32_t>(pb)) << slotNow;
        EXPECT_EQ(wordOf(pb), base + static_cast<std::uint32_t>(pa)) << slotNow;
        EXPECT_EQ(wordOf(number(2)), base + static_cast<std::uint32_t>(number(2))) << slotNow;
    }

    // Every other record, live or not, is untouched.
    for (const std::size_t slot : {0u, 2u, 4u, 5u, 6u, 7u, 8u})
        EXPECT_EQ(saveLead(*doc_->Early().LeadSlots[slot]), before_[slot].saved) << "slot " << slot;
}

TEST_P(PlayerSlotExchangeTest, OwnerFieldsFollowThePlayerNumbers)
{
    const std::int32_t pa = number(1);
    const std::int32_t pb = number(3);
    ASSERT_TRUE(doc_->Early().ExchangePlayerSlots(1, 3));

    // Units keep their order and only owner fields change: with offset 8 the expected owners are
    // 11, 9 and 8, the last belonging to neither player.
    std::vector<std::int32_t> unitOwners;
    for (const auto& unit : doc_->Early().UnitList)
        unitOwners.push_back(unit.GetOwner());
    EXPECT_EQ(unitOwners, (std::vector<std::int32_t>{pb, pa, number(0)}));

    std::vector<std::int32_t> colonyOwners;
    for (const auto& colony : doc_->Early().ClnyList)
        colonyOwners.push_back(colony.GetOwner());
    EXPECT_EQ(colonyOwners, (std::vector<std::int32_t>{pa, pb}));

    EXPECT_EQ(doc_->Early().TileList[0].GetOwner(), pb);
    EXPECT_EQ(doc_->Early().TileList[1].GetOwner(), pa);
    // 0xFF matches neither player number, so this owner must survive the exchange.
    EXPECT_EQ(doc_->Early().TileList[4].GetOwner(), 0xFF);
    EXPECT_EQ(test::savedBytes(doc_->Early().TileList[3]), opaqueTile_);
}

TEST_P(PlayerSlotExchangeTest, CitiesMoveWithTheirEntriesAndPerPlayerValues)
{
    const std::int32_t pa = number(1);
    const std::int32_t pb = number(3);
    ASSERT_TRUE(doc_->Early().ExchangePlayerSlots(1, 3));

    const auto binfPlayers = [](const CCITYGROUP& city) {
        std::vector<std::int32_t> players;
        for (std::int32_t i = 0; i < city.Binf.GetEntryCount(); ++i)
            players.push_back(city.Binf.GetEntryPlayer(i));
        return players;
    };
    // The values start at byte 4, so player 9 is at 4 + 4 * 9 = 40. The fixture stores 1000 plus
    // the player number, so after the exchange player 9 reads 1011.
    const auto valueOf = [](const CCITYGROUP& city, std::int32_t player) {
        return test::wordAt(city.Cities[3].Data, 4 + 4 * std::size_t(player));
    };

    const CCITYGROUP& capital = doc_->Early().CityList[0];
    EXPECT_EQ(capital.GetOwner(), pb);
    // Only the entries that named the old owner follow it.
    EXPECT_EQ(binfPlayers(capital), (std::vector<std::int32_t>{pb, pb, pb}));
    EXPECT_EQ(valueOf(capital, pa), 1000u + static_cast<std::uint32_t>(pb));
    EXPECT_EQ(valueOf(capital, pb), 1000u + static_cast<std::uint32_t>(pa));

    const CCITYGROUP& rival = doc_->Early().CityList[1];
    EXPECT_EQ(rival.GetOwner(), pa);
    EXPECT_EQ(binfPlayers(rival), (std::vector<std::int32_t>{pa}));
    EXPECT_EQ(valueOf(rival, pa), 1000u + static_cast<std::uint32_t>(pb));

    EXPECT_EQ(test::savedBytes(doc_->Early().CityList[2]), otherCity_);
}

TEST_P(PlayerSlotExchangeTest, MasksExchangeTheBitsOfTheTwoSlots)
{
    ASSERT_TRUE(doc_->Early().ExchangePlayerSlots(1, 3));
    // Mask bits go by slot, so the expected values are the same for both offsets. Masks with bits
    // 1 and 3 both set, such as 0b1010, come out unchanged, while 0b0010 and 0b1000 turn into each
    // other.
    const auto& masks = doc_->Early().TileList[2].Data;
    EXPECT_EQ(test::wordAt(masks, 0), 0b1010u);
    EXPECT_EQ(test::wordAt(masks, 4), 0b1000u);
    EXPECT_EQ(test::wordAt(masks, 8), 0b0010u);
    EXPECT_EQ(test::wordAt(masks, 12), 0xFFFFFFFFu);
    EXPECT_EQ(doc_->Early().Game.TechOwnerMasks, (std::vector<std::uint32_t>{0b0010, 0b1010, 0b1000}));
}

TEST_P(PlayerSlotExchangeTest, ResultSavesAndReopensStably)
{
    ASSERT_TRUE(doc_->Early().ExchangePlayerSlots(1, 3));
    const ByteVector written = test::writtenSave(*doc_);
    // Loading and writing once more must give the same bytes, so the exchange may leave nothing
    // that a load would drop or alter.
    const auto reopened = test::openDocument(written);
    EXPECT_EQ(test::writtenSave(*reopened), written);
    EXPECT_EQ(reopened->Early().LeadSlots[1]->GetRaceIndex(), 3);
}

TEST_P(PlayerSlotExchangeTest, SlotWithItselfChangesNothing)
{
    const ByteVector before = test::writtenSave(*doc_);
    EXPECT_TRUE(doc_->Early().ExchangePlayerSlots(3, 3));
    EXPECT_EQ(test::writtenSave(*doc_), before);
}

TEST_P(PlayerSlotExchangeTest, EmptyOrOutOfRangeSlotsAreRefused)
{
    const ByteVector before = test::writtenSave(*doc_);
    // The unusable slot appears on either side, so both arguments must be checked before anything
    // changes. The equal pairs must fail too, although a filled slot exchanged with itself
    // succeeds.
    for (const auto& [a, b] : {std::pair{1, 20}, std::pair{20, 1}, std::pair{1, 32}, std::pair{-1, 1},
                               std::pair{40, 40}, std::pair{20, 20}})
        EXPECT_FALSE(doc_->Early().ExchangePlayerSlots(a, b)) << a << ", " << b;
    EXPECT_EQ(test::writtenSave(*doc_), before);
}

INSTANTIATE_TEST_SUITE_P(PlayerNumbers, PlayerSlotExchangeTest, ::testing::Values(0, 8),
                         [](const auto& info) { return info.param == 0 ? "EqualToSlots" : "DifferentFromSlots"; });

} // namespace
} // namespace marrow
