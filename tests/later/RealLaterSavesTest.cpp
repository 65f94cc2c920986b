// The saves of the later generation that the game itself wrote (read from the shared
// folder, skipped when it is absent). Expected values were read off the files by hand:
// the current turn is the HIST count less one, the year that of the last HIST record.

#include "later/LaterLayout.h"
#include "document/CivRows.h"
#include "savefile/ByteOrder.h"
#include "savefile/ImageFile.h"
#include "support/DocTesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <set>

namespace marrow {
namespace {

namespace fs = std::filesystem;
using test::ByteVector;

// Opens real save files and checks what the document reports against a table of known values, one
// row per file. The parameterised fixture loads a row's file into memory, or skips the test when
// the file is absent, and each test opens its own documents from those bytes. One group of tests
// compares turn, year, section counts, gold and names with the row. The others write the document
// back and compare bytes: unedited, after single edits, after a refused edit. Truncated copies
// must still open, but read-only.
struct RealSave {
    const char* file;
    std::uint32_t subVersion;
    std::int32_t turn;
    std::int32_t year;
    std::uint32_t victory;  // bits 0-4 of GAME +8
    int tiles;
    int cities;
    // Compared with the number of CLNY sections, as cities is with POPD; a section kind that is
    // absent counts as 0.
    int colonies;
    // (slot, gold, in play) of every slot with a race
    std::vector<std::tuple<int, int, bool>> civs;
    const char* slot1Name;  // as stored; nullptr: no names in the file
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RealSave; without it a parameter would be printed as raw bytes.
void PrintTo(const RealSave& save, std::ostream* out)
{
    *out << save.file;
}

const std::vector<RealSave>& realSaves()
{
    static const std::vector<RealSave> saves = {
        {"later-format-save.sav", 10, 0, -4000, 0x1F, 4 * 1800, 0, 0,
         {{0, 10, true}, {1, 10, true}, {2, 10, true}, {3, 10, true}, {4, 10, true}}, "\xd6\xd0\xb9\xfa"},
        {"later-gen-large-map.sav", 10, 0, -4000, 0x06, 4 * 8450, 0, 0,
         {{0, 10, true}, {1, 10, true}, {2, 10, true}, {3, 10, true}, {4, 10, true}, {5, 10, true}, {6, 10, true},
          {7, 10, true}, {8, 10, true}, {9, 10, true}, {10, 10, true}, {11, 10, true}, {12, 10, true}},
         nullptr},
        {"later-gen-subversion8.sav", 8, 0, -4000, 0x1A, 4 * 5000, 0, 0,
         {{0, 10, true}, {1, 10, true}, {2, 10, true}, {3, 10, true}, {4, 10, true}, {5, 10, true}, {6, 10, true},
          {7, 10, true}, {8, 10, true}},
         "\xd0\xee\xf1\xf1\xe8\xff"},
        {"later-gen-turn120-colony.sav", 10, 120, -150, 0x1F, 4 * 5000, 63, 1,
         {{0, 10, true}, {1, 206, true}, {2, 17, true}, {3, 15, true}, {4, 5, true}, {5, 2, true}, {6, 261, true},
          {7, 5, true}, {8, 43, true}},
         nullptr},
        {"later-gen-turn289.sav", 10, 289, 1495, 0x1F, 4 * 5000, 87, 0,
         {{0, 10, true}, {1, 96, true}, {2, 0, true}, {3, 111, true}, {4, 7, true}, {5, 3, true}, {6, 0, false},
          {7, 35, true}, {8, 69, true}},
         nullptr},
        {"later-gen-turn594-victory.sav", 10, 594, 2104, 0x1F, 4 * 5000, 100, 0,
         {{0, 10, true}, {1, 2358, true}, {2, 0, false}, {3, 20, true}, {4, 0, false}, {5, 0, false}, {6, 0, false},
          {7, 71, true}, {8, 0, false}},
         nullptr},
    };
    return saves;
}

fs::path realPath(const char* name)
{
    return fs::path(MARROW_REALDATA_DIR) / name;
}

ByteVector readWhole(const fs::path& path)
{
    // The bytes are copied out while the image is still in scope, so the result does not depend on
    // it.
    const FileImage image = readFileImage(path);
    const auto view = image.view();
    return ByteVector(view.begin(), view.end());
}

// The GAME body follows the header, the "BIC " frame and the rules block of N bytes.
std::size_t gameBodyOf(const ByteVector& bytes)
{
    // With a 30-byte header N is read at offset 38 and the body starts at 570 + N; with a 14-byte
    // one, at offset 22 and 554 + N. Computed from the raw bytes, so the edit test's offsets do
    // not rest on the layout it exercises.
    const std::size_t header = le::load32(bytes.data() + 10) >= 7 ? 30 : 14;
    return header + 532 + le::load32(bytes.data() + header + 8) + 8;
}

class RealLaterSaveTest : public testing::TestWithParam<RealSave> {
protected:
    void SetUp() override
    {
        path_ = realPath(GetParam().file);
        // A skip raised in SetUp also keeps the test body from running, so no test indexes into an
        // empty bytes_.
        if (!fs::exists(path_))
            GTEST_SKIP() << "no " << path_;
        bytes_ = readWhole(path_);
    }
    // A refused load is recorded as a failure but does not stop the test. Messages of successive
    // opens go to the same sink_.
    std::unique_ptr<CMarrowDoc> open(const ByteVector& bytes)
    {
        bool accepted = false;
        auto doc = test::loadSave(bytes, sink_, &accepted);
        EXPECT_TRUE(accepted);
        return doc;
    }

    fs::path path_;
    ByteVector bytes_;
    CollectingSink sink_;
};

TEST_P(RealLaterSaveTest, WalksToItsEndAndShowsTheGame)
{
    const RealSave& save = GetParam();
    const auto doc = open(bytes_);
    // Fatal on mismatch, because the lines below dereference Later().
    ASSERT_EQ(doc->GetGeneration(), Generation::Later);
    EXPECT_FALSE(doc->IsReadOnly()) << doc->ReadOnlyReason();
    EXPECT_TRUE(sink_.messages.empty());
    const later::Layout& layout = doc->Later()->layout();
    EXPECT_EQ(layout.subVersion, save.subVersion);
    EXPECT_EQ(doc->GetCurrentTurn(), save.turn);
    EXPECT_EQ(doc->GetCurrentYear(), save.year);
    EXPECT_EQ(doc->GetRetirementTurn(), 540);
    EXPECT_EQ(doc->GetRetirementYear(), 2050);
    EXPECT_EQ(doc->GetVictoryFlags(), save.victory);
    EXPECT_EQ(doc->HumanSlot(), 1);
    ASSERT_TRUE(layout.hist.has_value());
    // HIST counts the starting turn too: at turn 120 the stored count is 121.
    EXPECT_EQ(le::load32(bytes_.data() + *layout.hist + 4), static_cast<std::uint32_t>(save.turn + 1));
    EXPECT_EQ(layout.sections.at("TILE"), save.tiles);
    EXPECT_EQ(layout.sections.count("CLNY") ? layout.sections.at("CLNY") : 0, save.colonies);
    EXPECT_EQ(layout.sections.count("POPD") ? layout.sections.at("POPD") : 0, save.cities);

    std::vector<std::tuple<int, int, bool>> civs;
    // Slots are gathered in ascending order and compared as a whole list, so a surplus or missing
    // slot fails too. A slot that is out of play but still has a race is listed, with false.
    for (int slot = 0; slot < 32; ++slot)
        if (doc->Later()->raceIndex(slot) >= 0)
            civs.emplace_back(slot, doc->Later()->treasury(slot), doc->Later()->inPlay(slot));
    EXPECT_EQ(civs, save.civs);

    std::vector<CVCI> rows;
    (void)doc->FillCivRows(rows);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].Slot, 1);
    EXPECT_TRUE(rows[1].IsPlayer);
    // Names are compared as stored bytes, with no conversion; a save without names must show the
    // numbered placeholder.
    if (save.slot1Name != nullptr)
        EXPECT_EQ(rows[1].Name, save.slot1Name);
    else
        EXPECT_EQ(rows[1].Name, "Civilisation 1");
}

TEST_P(RealLaterSaveTest, OpenAndSaveGivesTheSameBytes)
{
    const auto doc = open(bytes_);
    EXPECT_EQ(test::writeSave(*doc), bytes_);
}

TEST_P(RealLaterSaveTest, EachSupportedEditChangesExactlyItsBytes)
{
    const std::size_t gameBody = gameBodyOf(bytes_);
    // Each edit gets a freshly opened document, so edits do not add up. The sizes must match for
    // offsets in the two byte vectors to correspond.
    const auto changedOffsets = [&](const std::function<void(CMarrowDoc&)>& edit) {
        const auto doc = open(bytes_);
        edit(*doc);
        const ByteVector written = test::writeSave(*doc);
        EXPECT_EQ(written.size(), bytes_.size());
        return test::changedOffsets(bytes_, written);
    };
    // The set is sorted, so its first and last elements bound the rest. An empty set fails, which
    // catches an edit that wrote nothing.
    const auto within = [](const std::set<std::size_t>& changed, std::size_t from, std::size_t to) {
        return !changed.empty() && *changed.begin() >= from && *changed.rbegin() < to;
    };

    EXPECT_TRUE(within(changedOffsets([](CMarrowDoc& d) { d.EditSeed(0xA5A5A5A5); }), gameBody + 64, gameBody + 68));
    // Flips the five low bits, for example 0x06 to 0x19, so just one byte may differ.
    const auto victory = changedOffsets([](CMarrowDoc& d) { test::setVictoryFlags(d, d.GetVictoryFlags() ^ 0x1F); });
    EXPECT_EQ(victory, std::set<std::size_t>{gameBody + 8});

    // The end turn, and the rules block's turn limit with it (both 540 before).
    const auto endTurn = changedOffsets([](CMarrowDoc& d) { EXPECT_TRUE(d.EditRetirementTurn(1000)); });
    // 540 is 0x021C and 1000 is 0x03E8: both low bytes differ and the upper ones stay zero, so two
    // stored copies give four changed bytes.
    ASSERT_EQ(endTurn.size(), 4u);
    EXPECT_TRUE(endTurn.count(gameBody + 592) && endTurn.count(gameBody + 593));
    // The smallest offset lies before the GAME body, which shows that the copy in the rules block
    // changed as well.
    EXPECT_LT(*endTurn.begin(), gameBody);
    const auto reopened = [&] {
        const auto doc = open(bytes_);
        (void)doc->EditRetirementTurn(1000);
        return open(test::writeSave(*doc));
    }();
    EXPECT_EQ(reopened->GetRetirementTurn(), 1000);

    // Gold: the second treasury word of slot 1's LEAD body only.
    const auto doc = open(bytes_);
    const std::size_t lead = *doc->Later()->layout().leadBodies[1];
    // The body starts with its slot number, which confirms the offset before the gold check relies
    // on it.
    EXPECT_EQ(le::load32(bytes_.data() + lead), 1u);
    EXPECT_TRUE(within(changedOffsets([](CMarrowDoc& d) { EXPECT_TRUE(d.EditGold(1, 99999999)); }), lead + 44, lead + 48));
}

TEST_P(RealLaterSaveTest, PlayerAndMultiAreNotOffered)
{
    const auto doc = open(bytes_);
    EXPECT_FALSE(doc->SupportsPlayerChoice());
    EXPECT_FALSE(doc->SupportsMulti());
    EXPECT_FALSE(doc->EditHumanPlayer(2));
    // The refused edit must also leave no trace in what is written.
    EXPECT_EQ(test::writeSave(*doc), bytes_);
}

TEST_P(RealLaterSaveTest, ACopyCutShortOpensReadOnly)
{
    for (const std::size_t keep : {bytes_.size() - 1, bytes_.size() / 2, std::size_t{2000}}) {
        const ByteVector cut(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(keep));
        // The sink is shared by the rounds of this loop; without clearing, the count below would
        // grow to 2 and 3.
        sink_.messages.clear();
        const auto doc = open(cut);
        EXPECT_TRUE(doc->IsReadOnly()) << keep;
        EXPECT_EQ(sink_.messages.size(), 1u);
    }
}

TEST(RealCyrillicSaveTest, NamesAreGuessedAsWindows1251)
{
    const fs::path path = realPath("later-gen-subversion8.sav");
    if (!fs::exists(path))
        GTEST_SKIP() << "no " << path;
    CollectingSink sink;
    const auto doc = test::loadSave(readWhole(path), sink);
    ASSERT_NE(doc->RaceNames(), nullptr);
    EXPECT_EQ(doc->RaceNames()->size(), 32u);
    // The same bytes that the table expects as the name of slot 1.
    EXPECT_EQ(doc->RaceNames()->at(6), "\xd0\xee\xf1\xf1\xe8\xff");  // "Россия"
    EXPECT_EQ(doc->RaceNameEncoding(), NameEncoding::Windows1251);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique:
// "later-gen-turn289.sav" becomes "later_gen_turn289".
INSTANTIATE_TEST_SUITE_P(Files, RealLaterSaveTest, testing::ValuesIn(realSaves()), [](const auto& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

} // namespace
} // namespace marrow
