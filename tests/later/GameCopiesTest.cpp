// The copies of the game's facts: every real save agrees; random edits keep them agreeing,
// undo back to the original bytes and save a file that reopens the same; each refusal the
// evidence calls for is made; a copy altered by hand is named by the check.

#include "document/FormModel.h"
#include "document/GameView.h"
#include "document/SaveDocument.h"
#include "later/copies/GameCopies.h"
#include "savefile/ByteOrder.h"
#include "support/DocTesting.h"
#include "support/RealData.h"

#include <gtest/gtest.h>

#include <random>

namespace marrow {
namespace {

using test::ByteVector;

// The image as the document holds it (the contest save is stored compressed).
ByteVector imageOf(const CMarrowDoc& doc)
{
    // Works only on a later-generation document, since Later() is dereferenced unchecked. The two
    // image() calls must view the same bytes, because one supplies the beginning of the range and
    // the other its end.
    return ByteVector(doc.Later()->image().begin(), doc.Later()->image().end());
}

// Joins the disagreements into one line for a failure message, each as fact, kind of subject and
// number, closed by "; ". An empty list gives an empty string, so it can be streamed whether or
// not something was found.
std::string describe(const std::vector<later::Disagreement>& found)
{
    std::string text;
    for (const auto& d : found)
        text += d.fact + " " + d.subjectKind + " " + std::to_string(d.subject) + "; ";
    return text;
}

// The parameter is the name of a real save file, which readRealFile turns into bytes.
class RealCopiesTest : public testing::TestWithParam<const char*> {};

// Makes up to sixty random edits through the planners and checks every copy after each one. The
// edited game must then survive a save and reopen, and undoing everything must bring back the
// first image.
TEST_P(RealCopiesTest, RandomEditsKeepEveryCopyInStep)
{
    // An empty result stands for a file this machine does not have, so the test is skipped rather
    // than failed.
    const ByteVector bytes = test::readRealFile(GetParam());
    if (bytes.empty())
        GTEST_SKIP() << "no " << GetParam();
    CollectingSink sink;
    const auto doc = test::loadSave(bytes, sink);
    // A reference into the document, not a snapshot: the planners and checkGame below read through
    // it and so see each edit already made. The document must outlive it.
    const later::LaterSave& save = *doc->Later();
    // The untouched save has to agree first, otherwise a disagreement found later could not be put
    // down to an edit.
    ASSERT_TRUE(later::checkGame(save).empty()) << describe(later::checkGame(save));
    const ByteVector original = imageOf(*doc);

    // Only slots the planners would accept are kept, so the steps are not wasted on refusals of
    // the civilisation itself. Slot 0 is left out because it is the barbarians', which the refusal
    // test below covers.
    std::vector<std::int32_t> slots;
    for (std::int32_t slot = 1; slot < 32; ++slot)
        if (later::civilisationRefusal(save, slot).empty())
            slots.push_back(slot);
    ASSERT_FALSE(slots.empty());
    // The seed is fixed so that a failing step comes up again on the next run with the same
    // standard library.
    std::mt19937 random(20261214);
    // Gives an index from 0 to n - 1. With n zero the upper bound would wrap to the largest
    // size_t, which is why cities and units are picked only after their counts are checked.
    const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const std::int32_t techs = save.rules()->techCount;
    const std::int32_t buildings = save.rules()->bldgCount;
    int applied = 0;
    for (int step = 0; step < 60; ++step) {
        const std::int32_t slot = slots[pick(slots.size())];
        // A fresh plan starts with no stores. If the case below finds no city or unit to pick, it
        // stays that way and the step is passed over.
        later::EditPlan plan;
        switch (pick(6)) {
        case 0:
            plan = later::TechnologyCopies(save).grant(slot, {static_cast<std::int32_t>(pick(static_cast<std::size_t>(techs)))});
            break;
        case 1:
            plan = later::TechnologyCopies(save).revoke(slot, {static_cast<std::int32_t>(pick(static_cast<std::size_t>(techs)))});
            break;
        case 2:
            if (save.cityCount() != 0)
                plan = later::BuildingCopies(save).set(save.city(pick(save.cityCount())).id(),
                                                        static_cast<std::int32_t>(pick(static_cast<std::size_t>(buildings))), pick(2) == 0);
            break;
        case 3:
            if (save.unitCount() != 0) {
                const later::UnitRecord unit = save.unit(pick(save.unitCount()));
                const later::UnitCopies units(save);
                switch (pick(4)) {
                case 0: plan = units.setExperience(unit.id(), static_cast<std::int32_t>(pick(4))); break;
                // Small damages only, 0 to 2: damage that reaches the unit's hit points is
                // refused, and a refused step tests nothing here.
                case 1: plan = units.setDamage(unit.id(), static_cast<std::int32_t>(pick(3))); break;
                case 2: plan = units.setType(unit.id(), static_cast<std::int32_t>(pick(static_cast<std::size_t>(save.rules()->prtoCount)))); break;
                // The new owner is the slot drawn at the top of the step, so it is one of those
                // found in play. A unit in a city or carried by another is still refused.
                default: plan = units.setOwner(unit.id(), slot); break;
                }
            }
            break;
        case 4:
            plan = later::MapCopies(save).reveal(slot);
            break;
        default:
            // Grants a whole era, numbered 0 to 3, in one plan, so that many technologies change
            // together and not just one as in case 0.
            plan = later::TechnologyCopies(save).grant(slot, later::TechnologyCopies(save).ofEra(static_cast<std::int32_t>(pick(4))));
            break;
        }
        // Refused, a no-change, or nothing to pick (a save with no cities or units yet).
        if (plan.refused() || !plan.noChange.empty() || plan.stores.empty())
            continue;
        // The plan was worked out from the save as the previous edit left it, and is applied
        // before anything else changes. Its stores would not fit an image altered in between.
        ASSERT_TRUE(doc->EditGame(plan.stores)) << "step " << step << ": " << (plan.changes.empty() ? "" : plan.changes[0].what);
        ++applied;
        // Checked after every edit, not once at the end, so that the message gives the step that
        // broke a copy.
        const auto found = later::checkGame(save);
        ASSERT_TRUE(found.empty()) << "step " << step << ": " << describe(found);
    }
    // Without rules tables only owners and the map may change, and this save may offer neither.
    if (later::factRules(save) != nullptr) {
        // Guards against a run in which every plan was refused or changed nothing, which would
        // pass without testing an edit.
        EXPECT_GT(applied, 0);
    }
    // The document keeps its own account of disagreements that edits caused; it must come out as
    // empty as the direct checks did.
    EXPECT_TRUE(doc->DisagreementsCausedByEdits().empty());

    // Saved, the file walks to its end and reopens with the same contents.
    const ByteVector saved = test::writeSave(*doc);
    // The images are compared, not the files, because a save stored compressed need not have the
    // same bytes on disk as in the document.
    CollectingSink again;
    const auto reopened = test::loadSave(saved, again);
    ASSERT_NE(reopened->Later(), nullptr);
    EXPECT_TRUE(reopened->Later()->layout().complete);
    EXPECT_EQ(imageOf(*reopened), imageOf(*doc));

    // Goes back through all the edits, however many were applied, so the number of undo steps need
    // not match the count above.
    while (doc->CanUndo())
        ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(imageOf(*doc), original);
}

// Raises one stored copy by one, without the planners that would change the others with it, and
// expects the check to report that copy alone, with its fact, its civilisation and its place.
TEST_P(RealCopiesTest, ACopyAlteredByHandIsNamed)
{
    const ByteVector bytes = test::readRealFile(GetParam());
    if (bytes.empty())
        GTEST_SKIP() << "no " << GetParam();
    CollectingSink sink;
    const auto opened = test::loadSave(bytes, sink);
    const later::LaterSave& save = *opened->Later();
    const ByteVector image = imageOf(*opened);
    // The body of slot 1's LEAD section. The offsets planted below are relative to it, and it is
    // why the subject expected of each finding is 1.
    const std::size_t lead = *save.layout().leadBodies[1];
    // The name the check must use for the fact, and the absolute offset in the image of the word
    // to alter.
    struct Plant {
        const char* fact;
        std::size_t at;
    };
    std::vector<Plant> plants = {
        {"technologies known", lead + later::PlayerRecord::kTechsKnown},
        {"squares seen", lead + later::PlayerRecord::kSquaresSeen},
        {"units", lead + later::PlayerRecord::kUnitsOwned},
        {"cities", lead + later::PlayerRecord::kCitiesOwned},
    };
    for (const Plant& plant : plants) {
        // Each round alters a new copy of the image, so one plant never adds its disagreement to
        // the next.
        ByteVector altered = image;
        // Adding one makes the word wrong whatever it held: a stored 12 would become 13 while the
        // other copies still say 12.
        le::store32(altered.data() + plant.at, le::load32(altered.data() + plant.at) + 1);
        CollectingSink again;
        const auto doc = test::loadSave(altered, again);
        const auto found = later::checkGame(*doc->Later());
        // Exactly one finding: an altered copy must not make other facts look wrong too.
        ASSERT_EQ(found.size(), 1u) << plant.fact << ": " << describe(found);
        EXPECT_EQ(found[0].fact, plant.fact);
        EXPECT_EQ(found[0].subject, 1);
        EXPECT_EQ(found[0].offset, plant.at);
    }
}

// The names are converted because a file name with dots and hyphens is not a valid test name.
INSTANTIATE_TEST_SUITE_P(Files, RealCopiesTest, testing::ValuesIn(test::kRealLaterSaves),
                         [](const auto& info) { return test::realFileTestName(info.param); });

// Each refusal of the evidence, once, on the contest save (its rules name everything).
TEST(CopiesRefusalTest, EachRefusalIsMade)
{
    const ByteVector bytes = test::readRealFile("contest-a-turn238.dcl.sav");
    if (bytes.empty())
        GTEST_SKIP() << "no contest save";
    CollectingSink sink;
    const auto doc = test::loadSave(bytes, sink);
    const later::LaterSave& save = *doc->Later();
    // Find the units each refusal needs.
    std::int32_t army = -1, carried = -1, carrier = -1, inCity = -1;
    // The ids start at -1 and stay there when no unit fits, which the assertions after the search
    // catch. The first army found is the one used.
    for (std::size_t i = 0; i < save.unitCount(); ++i) {
        const later::UnitRecord unit = save.unit(i);
        if (unit.isArmy() && army < 0)
            army = unit.id();
        // A carrier of zero or more is the id of the unit that carries this one; below zero, it
        // travels alone.
        if (unit.carrier() >= 0 && !unit.isArmy() && carried < 0) {
            // A transport's load, not an army's member: the carrier's own refusal is then its load.
            for (std::size_t j = 0; j < save.unitCount(); ++j) {
                if (save.unit(j).id() == unit.carrier() && !save.unit(j).isArmy()) {
                    carried = unit.id();
                    carrier = unit.carrier();
                }
            }
        }
    }
    // Looks for a unit of slot 1 standing on a city's square, neither carried nor an army, so that
    // the owner change is refused for the city and for no other reason.
    for (std::size_t c = 0; c < save.cityCount() && inCity < 0; ++c) {
        const later::CityRecord city = save.city(c);
        for (std::size_t i = 0; i < save.unitCount() && inCity < 0; ++i) {
            const later::UnitRecord unit = save.unit(i);
            if (unit.x() == city.x() && unit.y() == city.y() && unit.carrier() < 0 && !unit.isArmy() && unit.owner() == 1)
                inCity = unit.id();
        }
    }
    ASSERT_GE(army, 0);
    ASSERT_GE(carried, 0);
    ASSERT_GE(inCity, 0);
    const later::UnitCopies units(save);
    const later::TechnologyCopies techs(save);
    // A great wonder some city holds, asked for in another city.
    const auto arrays = save.gameArrays();
    std::int32_t wonder = -1;
    // There is no break, so the last matching building is kept. Wonders held by city 1 are left
    // out, because the plan below asks for the wonder in that very city and must meet a refusal,
    // not a no-change.
    for (std::uint32_t b = 0; b < static_cast<std::uint32_t>(save.rules()->bldgCount); ++b)
        if (save.rules()->buildings[b].greatWonder() && arrays->wonderHolder(b) >= 0 && arrays->wonderHolder(b) != save.city(1).id())
            wonder = static_cast<std::int32_t>(b);
    ASSERT_GE(wonder, 0);

    // The text in says has to occur somewhere in the refusal, so the rest of the wording can
    // change freely.
    struct Case {
        const char* name;
        later::EditPlan plan;
        const char* says;
    };
    // All the plans are made from the same unedited save and none is applied, so their order does
    // not matter.
    const std::vector<Case> cases = {
        {"barbarians", techs.grant(0, {1}), "barbarians"},
        {"no such slot", techs.grant(40, {1}), "no civilisation"},
        {"no such tech", techs.grant(1, {500}), "no technology 500"},
        {"army experience", units.setExperience(army, 1), "army"},
        {"army damage", units.setDamage(army, 0), "army"},
        {"damage at hit points", units.setDamage(carried, 99), "below the hit points"},
        {"negative damage", units.setDamage(carried, -1), "below the hit points"},
        {"carried type", units.setType(carried, 1), "carried"},
        {"carrier type", units.setType(carrier, 1), "carries"},
        {"type outside rules", units.setType(inCity, 9999), "no unit type"},
        {"carried owner", units.setOwner(carried, 3), "carried"},
        {"owner in a city", units.setOwner(inCity, 3), "in a city"},
        {"owner not listed", units.setOwner(inCity, 2), "not in play"},
        {"no such unit", units.setExperience(-5, 1), "no unit"},
        {"great wonder elsewhere", later::BuildingCopies(save).set(save.city(1).id(), wonder, true), "great wonder"},
        {"no such city", later::BuildingCopies(save).set(-7, 1, true), "no city"},
    };
    // A refused plan carries its reason and no stores, so a caller that applied it by mistake
    // would have nothing to write.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.plan.refused());
        EXPECT_NE(c.plan.refusal.find(c.says), std::string::npos) << c.plan.refusal;
        EXPECT_TRUE(c.plan.stores.empty());
    }
    // A no-change says so and stores nothing.
    const later::EditPlan known = techs.grant(1, {0});
    EXPECT_FALSE(known.refused());
    EXPECT_FALSE(known.noChange.empty());
    EXPECT_TRUE(known.stores.empty());
}

// This save's rules name no technologies, buildings or experience levels. Each planner that needs
// such a table must say which one it lacks, while revealing the map needs none and still yields
// stores.
TEST(CopiesRefusalTest, WithoutRulesTablesOnlyOwnersAndTheMapChange)
{
    const ByteVector bytes = test::readRealFile("later-gen-turn289.sav");
    if (bytes.empty())
        GTEST_SKIP() << "no turn 289 save";
    CollectingSink sink;
    const auto doc = test::loadSave(bytes, sink);
    const later::LaterSave& save = *doc->Later();
    EXPECT_NE(later::TechnologyCopies(save).grant(1, {1}).refusal.find("no technology table"), std::string::npos);
    EXPECT_NE(later::BuildingCopies(save).set(save.city(0).id(), 1, true).refusal.find("no building table"), std::string::npos);
    EXPECT_NE(later::UnitCopies(save).setExperience(save.unit(0).id(), 1).refusal.find("no experience levels"), std::string::npos);
    const later::EditPlan reveal = later::MapCopies(save).reveal(1);
    EXPECT_FALSE(reveal.refused());
    EXPECT_FALSE(reveal.stores.empty());
}

} // namespace
} // namespace marrow
