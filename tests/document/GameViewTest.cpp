// What the game view reads out of a save: on the real saves, its counts agree with the
// copies the player records keep; a hand-altered save shows indices the rules do not
// hold as such; an early save and a save cut short say what they do not hold.

#include "document/FormModel.h"
#include "document/GameTables.h"
#include "document/GameView.h"
#include "later/LaterSave.h"
#include "savefile/ByteOrder.h"
#include "support/DocTesting.h"
#include "support/RealData.h"
#include "support/LaterSaveBuilder.h"
#include "support/SaveBuilder.h"

#include <gtest/gtest.h>

#include <map>

namespace marrow {
namespace {

using test::ByteVector;

// A loaded document with the form and the game contents read from it. The document is declared
// first and so destroyed last, since the form is built on a reference to it. Holding it by pointer
// keeps its address the same when the whole struct is returned or moved.
struct OpenGame {
    std::unique_ptr<CMarrowDoc> doc;
    std::unique_ptr<FormModel> form;
    GameContents game;
};

// Loads the bytes, builds the form on the document and then reads the game through both; each step
// needs the one before. The messages of the load are dropped with the sink, so a test that cares
// must look at the contents.
OpenGame openGame(const ByteVector& bytes)
{
    CollectingSink sink;
    OpenGame open;
    open.doc = test::loadSave(bytes, sink);
    open.form = std::make_unique<FormModel>(*open.doc);
    open.game = readGame(*open.doc, *open.form);
    return open;
}

class RealGameTest : public testing::TestWithParam<const char*> {};

TEST_P(RealGameTest, CountsAgreeWithThePlayerRecords)
{
    // No bytes means that the real save is not there, and the test is skipped, not failed.
    const ByteVector bytes = test::readRealFile(GetParam());
    if (bytes.empty())
        GTEST_SKIP() << "no " << GetParam();
    const OpenGame open = openGame(bytes);
    const later::LaterSave* save = open.doc->Later();
    ASSERT_NE(save, nullptr);
    // The counts can only agree if the reading reached the end, so a stop ends the test here and
    // prints its reason.
    ASSERT_TRUE(open.game.stopped.empty()) << open.game.stopped;
    EXPECT_EQ(open.game.units.size(), save->game()->unitGroups());
    EXPECT_EQ(open.game.cities.size(), save->game()->cityGroups());
    EXPECT_EQ(open.game.techs.size(), static_cast<std::size_t>(save->rules()->techCount));
    ASSERT_FALSE(open.game.civilisations.empty());
    // Slot 0 has a row in this list, placed last and not first.
    EXPECT_EQ(open.game.civilisations.back().slot, 0);
    double shares = 0;
    for (const GameCivilisation& civ : open.game.civilisations) {
        // The record keeps its own totals, while the view's figures come from the lists. Comparing
        // the two finds a unit or city that was skipped, counted twice or given to the wrong
        // owner.
        const auto player = save->player(civ.slot);
        ASSERT_TRUE(player);
        EXPECT_EQ(civ.units, player->unitsOwned()) << "slot " << civ.slot;
        EXPECT_EQ(civ.cities, player->citiesOwned()) << "slot " << civ.slot;
        EXPECT_EQ(civ.techsKnown, player->techsKnown()) << "slot " << civ.slot;
        EXPECT_EQ(civ.gold, save->treasury(civ.slot));
        ASSERT_TRUE(civ.landShare);
        EXPECT_GE(*civ.landShare, 0.0);
        shares += *civ.landShare;
        // Every technology known is listed as known by it, and the other way round.
        for (const GameTech& tech : open.game.techs) {
            const bool listed = std::find(tech.knownBy.begin(), tech.knownBy.end(), civ.slot) != tech.knownBy.end();
            // The binary search relies on the civilisation's technologies being in rising order.
            // The knownBy list is searched from end to end and needs no order.
            const bool known = std::binary_search(civ.techs.begin(), civ.techs.end(), tech.index);
            // Slot 0 is left out of the cross-check between the two lists.
            if (civ.slot != 0) {
                EXPECT_EQ(listed, known) << "slot " << civ.slot << " tech " << tech.index;
            }
        }
    }
    // The shares of land are parts of one whole, so together they may not pass 1; the extra 0.0001
    // allows for rounding in the sum.
    EXPECT_LE(shares, 1.0001);
    // The units of each type a civilisation owns agree with its per-type counts.
    std::map<std::pair<std::int32_t, std::int32_t>, int> perType;
    // Counted by owner and type from the list itself. Only pairs with at least one unit get an
    // entry, so a type the record counts but the list lacks is caught by the totals above and not
    // here.
    for (const GameUnit& unit : open.game.units)
        ++perType[{unit.owner, unit.typeIndex}];
    for (const auto& [key, count] : perType)
        EXPECT_EQ(save->player(key.first)->unitsOfType(static_cast<std::uint32_t>(key.second)), count);
}

INSTANTIATE_TEST_SUITE_P(Files, RealGameTest,
                         testing::ValuesIn(test::kRealLaterSaves),
                         [](const auto& info) { return test::realFileTestName(info.param); });

TEST(RealGameNamesTest, TheContestSaveIsNamedByItsOwnRules)
{
    const ByteVector bytes = test::readRealFile("contest-a-turn238.dcl.sav");
    if (bytes.empty())
        GTEST_SKIP() << "no contest save";
    const OpenGame open = openGame(bytes);
    EXPECT_EQ(open.game.civilisations.front().name, "England");
    EXPECT_EQ(open.game.civilisations.front().government, "Republic");
    EXPECT_EQ(open.game.techs[0].name, "Bronze Working");
    ASSERT_FALSE(open.game.cities.empty());
    EXPECT_EQ(open.game.cities[0].name, "Constantinople");
    // The wonders a city holds are marked as such.
    bool wonder = false;
    // One wonder among the first city's buildings is enough; the other buildings may be ordinary.
    for (const std::int32_t b : open.game.cities[0].buildings)
        wonder = wonder || open.game.isWonder(b);
    EXPECT_TRUE(wonder);
    // Carried units have their carrier's square and owner.
    std::map<std::int32_t, const GameUnit*> byId;
    // All units are entered before any carrier is looked up, because a carrier may come later in
    // the list than what it carries. The pointers lead into the list of units, which must not
    // change while they are used.
    for (const GameUnit& unit : open.game.units)
        byId[unit.id] = &unit;
    int carried = 0;
    for (const GameUnit& unit : open.game.units) {
        if (!unit.carriedBy)
            continue;
        ++carried;
        // This has to come before the lookups below: asking the map for an unknown number would
        // add an empty pointer, which would then be followed.
        ASSERT_TRUE(byId.count(*unit.carriedBy)) << unit.id;
        EXPECT_EQ(byId[*unit.carriedBy]->owner, unit.owner);
        EXPECT_EQ(byId[*unit.carriedBy]->x, unit.x);
    }
    // Without a carried unit the loop would pass with nothing checked.
    EXPECT_GT(carried, 0);
}

// Values no rules hold, put into a copy of a real save: each is shown as what it is.
TEST(RealGameNamesTest, IndicesOutsideTheRulesAreShownAsSuch)
{
    for (const char* name : {"contest-a-turn238.dcl.sav", "later-gen-turn289.sav"}) {
        const ByteVector bytes = test::readRealFile(name);
        if (bytes.empty())
            continue;
        // The contest save is stored compressed: alter its expanded image.
        const OpenGame original = openGame(bytes);
        // A reference into the first document, which must stay open while the offsets are read
        // from its layout.
        const later::LaterSave& save = *original.doc->Later();
        // A copy, so the original stays as it was. The expanded image is itself accepted as a save
        // when it is loaded again below.
        ByteVector altered(save.image().begin(), save.image().end());
        const std::size_t unit = save.layout().units.at(0);
        const std::size_t city = save.layout().cities.at(0).record;
        // The body of the player in slot 1, the same one the first row is checked against below.
        const std::size_t lead = *save.layout().leadBodies[1];
        le::store32(altered.data() + unit + later::UnitRecord::kType, 200);
        le::store32(altered.data() + unit + later::UnitRecord::kOwner, 77);
        le::store32(altered.data() + unit + later::UnitRecord::kExperience, 9);
        // A city's owner is written as a single byte, unlike the four-byte fields around it, so
        // the test value has to stay below 256.
        altered[city + later::CityRecord::kOwner] = 250;
        le::store32(altered.data() + lead + later::PlayerRecord::kResearching, 5000);
        // The largest signed 32-bit number, 2147483647. It must appear unchanged in the text, so
        // the check against the rules may not overflow or wrap.
        le::store32(altered.data() + lead + later::PlayerRecord::kGovernment, 0x7FFFFFFF);
        const OpenGame open = openGame(altered);
        SCOPED_TRACE(name);
        const GameUnit& shown = open.game.units.at(0);
        EXPECT_EQ(open.game.unitTypeName(shown.typeIndex), "Unit type 200 (not in the rules)");
        EXPECT_EQ(shown.typeIndex, 200);
        EXPECT_EQ(shown.owner, 77);
        EXPECT_EQ(open.game.levelName(shown.experienceLevel), "Level 9 (not in the rules)");
        EXPECT_EQ(open.game.cities.at(0).owner, 250);
        const GameCivilisation& first = open.game.civilisations.front();
        // Makes sure that the first row is the player whose record was altered before its texts
        // are compared.
        ASSERT_EQ(first.slot, 1);
        EXPECT_EQ(first.researching, "Technology 5000 (not in the rules)");
        EXPECT_EQ(first.government, "Government 2147483647 (not in the rules)");
    }
}

TEST(GameViewTest, AnEarlySaveHoldsItsCivilisationsAndCities)
{
    CollectingSink sink;
    const auto doc = test::loadSave(test::buildSave(test::standardSave()), sink);
    const FormModel form(*doc);
    const GameContents game = readGame(*doc, form);
    EXPECT_FALSE(game.civilisations.empty());
    EXPECT_FALSE(game.cities.empty());
    EXPECT_TRUE(game.units.empty());
    EXPECT_TRUE(game.techs.empty());
    // An empty list comes with a reason, so a reader can tell "not held by this kind of save" from
    // "none in this game".
    EXPECT_NE(game.unitsMissing.find("early save"), std::string::npos);
    EXPECT_NE(game.techsMissing.find("early save"), std::string::npos);
    // The cities are listed, but their names and squares are left unset and not filled with a
    // blank or a zero.
    for (const GameCity& city : game.cities) {
        EXPECT_FALSE(city.name);
        EXPECT_FALSE(city.x);
    }
}

TEST(GameViewTest, ASaveCutShortListsWhatLiesBeforeTheStop)
{
    test::LaterSavePlan plan;
    plan.cities = 3;
    plan.rules.tables = false;
    const ByteVector whole = test::buildLaterSave(plan);
    const test::LaterOffsets offsets = test::laterOffsets(plan);
    // Cut inside the third city group: two cities and every unit lie before it.
    const ByteVector cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(offsets.cityNames.at(2)));
    const OpenGame open = openGame(cut);
    EXPECT_FALSE(open.game.stopped.empty());
    EXPECT_EQ(open.game.cities.size(), 2u);
    EXPECT_EQ(open.game.units.size(), plan.units);
    // Without rules tables every name is a neutral word.
    EXPECT_EQ(open.game.techs.at(1).name, "Technology 1");
    // A search backwards from position 0 can only match at the very start, so this asks whether
    // the name begins with "Unit type ".
    EXPECT_EQ(open.game.unitTypeName(open.game.units.at(0).typeIndex).rfind("Unit type ", 0), 0u);
}

TEST(GameViewTest, ReadingOnlyOneListGivesItTheRowsOfTheWholeRead)
{
    test::LaterSavePlan plan;
    plan.cities = 3;
    plan.units = 5;
    const OpenGame open = openGame(test::buildLaterSave(plan));
    // Turns a table into plain text, row by row, so that two tables can be compared as they would
    // be shown.
    const auto text = [](const GameTable& table) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : table.rows) {
            rows.emplace_back();
            for (const TableCell& cell : row)
                rows.back().push_back(cellText(cell, ";"));
        }
        return rows;
    };
    for (const GameList list : {GameList::Civilisations, GameList::Cities, GameList::Units, GameList::Technologies}) {
        // Read from the same document and form as the whole game, so a difference can only come
        // from reading a single list.
        const GameContents only = readGame(*open.doc, *open.form, list);
        // No filter first, then slot 1, then slot 0, which must be treated as a real choice and
        // not as "none".
        for (const std::optional<std::int32_t> civ : {std::optional<std::int32_t>(), std::optional<std::int32_t>(1),
                                                      std::optional<std::int32_t>(0)}) {
            // The -1 stands for no filter in the trace.
            SCOPED_TRACE(testing::Message() << "list " << static_cast<int>(list) << ", civ " << civ.value_or(-1));
            const GameTable whole = gameTable(open.game, list, civ);
            // Unfiltered, each list must have rows, or the comparison below would match two empty
            // tables. For a single civilisation an empty table is allowed.
            EXPECT_FALSE(whole.rows.empty() && !civ);
            EXPECT_EQ(text(gameTable(only, list, civ)), text(whole));
        }
    }
}

} // namespace
} // namespace marrow
