// The document's history: every change the form offers undone to the byte and redone to
// the bytes of the change, on saves of both generations (the real ones when present), and
// where the file on disk stands (the clean point) as changes are saved, undone and merged.

#include "document/FormModel.h"
#include "document/SaveDocument.h"
#include "records/DocumentFixture.h"
#include "support/DocTesting.h"
#include "support/LaterSaveBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cctype>
#include <functional>

namespace marrow {
namespace {

namespace fs = std::filesystem;
using test::ByteVector;

// A named way to open a save, not an open document. Each test calls it for itself and starts with
// a document that no other test has changed.
struct SaveSource {
    std::string name;
    std::function<std::unique_ptr<CMarrowDoc>()> open;
};

void PrintTo(const SaveSource& source, std::ostream* out)
{
    *out << source.name;
}

// Runs while the tests are being registered, so it only collects names and paths; the real saves
// are opened later, inside the test. The two built saves are always there, so both generations are
// covered without any real data.
std::vector<SaveSource> saveSources()
{
    std::vector<SaveSource> sources = {
        {"EarlyBuilt", [] { return test::openDocument(test::buildSave(test::standardSave())); }},
        {"LaterBuilt", [] { return test::openDocument(test::buildLaterSave({})); }},
    };
    const fs::path realdata(MARROW_REALDATA_DIR);
    // With an error code a missing folder gives an empty listing in place of an exception, and
    // only the built saves remain.
    std::error_code error;
    std::vector<fs::path> real;
    for (const auto& entry : fs::directory_iterator(realdata, error)) {
        if (entry.path().extension() == ".sav")
            real.push_back(entry.path());
    }
    // A folder is listed in no fixed order; sorting keeps the order of the tests the same
    // everywhere.
    std::sort(real.begin(), real.end());
    for (const fs::path& path : real) {
        // The path is captured by value because the list it comes from is gone by the time the
        // save is opened.
        sources.push_back({path.stem().string(), [path] {
                               auto doc = test::isolatedDocument();
                               CollectingSink sink;
                               // An assertion that returns early cannot be used in a function with
                               // a result, so a save that does not open is reported by an
                               // exception, which fails the test.
                               if (!doc->OpenFile(path, sink))
                                   throw std::runtime_error("a real save did not open");
                               return doc;
                           }});
    }
    return sources;
}

// The control tells the test whether the save at hand offers the edit at all.
struct FormEdit {
    const char* name;
    FormControl control;
    std::function<FormAnswer(FormModel&)> make;
};

const std::vector<FormEdit>& formEdits()
{
    // Each edit works out its new value from the present one, so that it is a real change on
    // whatever save it meets. Gold takes 4321, or 1234 where 4321 is already held, and the seed
    // has some of its bits turned over, which can never give the same number.
    static const std::vector<FormEdit> edits = {
        {"gold", FormControl::Gold,
         [](FormModel& m) {
             const int last = static_cast<int>(m.civilisations().size()) - 1;
             return m.setGold(last, m.civilisations().back().gold == 4321 ? 1234 : 4321);
         }},
        {"victory", FormControl::Cultural,
         [](FormModel& m) { return m.setVictory("cultural", !m.victoryConditions()[2].on); }},
        {"seed", FormControl::ChangeSeed, [](FormModel& m) { return m.changeSeed(m.seed() ^ 0x5A5A5A5Au); }},
        // Both copies of a later save's end turn, as one entry.
        {"retirement", FormControl::RetirementTurn,
         [](FormModel& m) { return m.stepRetirementTurn(m.retirementTurn(), 1); }},
        {"multi", FormControl::Multi, [](FormModel& m) { return m.setMulti(!m.multi()); }},
        {"player", FormControl::Player,
         [](FormModel& m) { return m.choosePlayer(static_cast<int>(m.civilisations().size()) - 1); }},
    };
    return edits;
}

class HistoryBytesTest : public testing::TestWithParam<SaveSource> {};

TEST_P(HistoryBytesTest, EveryEditUndoneToTheByteAndRedone)
{
    const auto doc = GetParam().open();
    FormModel model(*doc);
    ASSERT_FALSE(model.readOnly());
    ASSERT_FALSE(model.civilisations().empty());
    for (const FormEdit& edit : formEdits()) {
        SCOPED_TRACE(edit.name);
        // What a save does not offer is passed over: a later save, for example, has neither the
        // player choice nor the multi setting.
        if (!model.availability(edit.control).enabled)
            continue;
        const ByteVector before = test::writtenSave(*doc);
        ASSERT_TRUE(edit.make(model).accepted);
        ASSERT_TRUE(doc->IsModified());
        const ByteVector after = test::writtenSave(*doc);
        // If the bytes did not differ, the undo check below would pass without proving anything.
        ASSERT_NE(after, before);
        // A later save never changes length.
        if (doc->GetGeneration() == Generation::Later) {
            EXPECT_EQ(after.size(), before.size());
        }

        ASSERT_TRUE(model.undo());
        // The whole written save is compared, not just the field, so an edit that disturbs
        // something else and leaves it so is found too.
        EXPECT_EQ(test::writtenSave(*doc), before);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_FALSE(doc->CanUndo());
        ASSERT_TRUE(model.redo());
        EXPECT_EQ(test::writtenSave(*doc), after);
        // Leaves the document clean for the next edit, which expects that one undo brings it back
        // to having nothing to undo. The entry left for redo does not matter, since a new change
        // drops it.
        ASSERT_TRUE(model.undo());
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, HistoryBytesTest, testing::ValuesIn(saveSources()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so "contest-a-turn238.dcl" becomes "contestaturn238dcl". Two
                             // file names that differ only in the characters dropped would clash.
                             std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                             return name;
                         });

TEST(HistoryTest, TheCleanPointMovesOnlyWhenTheBytesAreWritten)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    FormModel model(*doc);
    std::vector<bool> told;
    doc->SetModifiedCallback([&told](bool modified) { told.push_back(modified); });

    ASSERT_TRUE(model.setGold(0, 500).accepted);
    // Composed, then typed again before the write finished: the file holds the first.
    const History::State composed = doc->SavedState();
    ASSERT_TRUE(model.setGold(0, 600).accepted);
    doc->MarkSaved(composed);
    EXPECT_TRUE(doc->IsModified());

    doc->MarkSaved(doc->SavedState());
    EXPECT_FALSE(doc->IsModified());
    ASSERT_TRUE(model.undo());
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(model.redo());
    EXPECT_FALSE(doc->IsModified());

    // Undone past the save, then another change: no step leads back to what is on disk.
    ASSERT_TRUE(model.undo());
    // The saved state lay ahead, among the changes that could be redone, and this change drops
    // them. The undo after it leads back to the same values as before, but not to the file's, so
    // the document stays modified.
    ASSERT_TRUE(model.changeSeed(model.seed() + 1).accepted);
    EXPECT_FALSE(doc->CanRedo());
    ASSERT_TRUE(model.undo());
    EXPECT_TRUE(doc->IsModified());
    // The callback hears only of a turn from one to the other: true at the 500, false at the
    // second save, true at the undo, false at the redo, true at the next undo. The 600, the late
    // first save and the seed change leave the document modified and call nothing.
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false, true}));
}

TEST(HistoryTest, ARefusedOrEmptyChangeLeavesNoEntryAndKeepsRedo)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    FormModel model(*doc);
    // A change made and undone puts an entry up for redo, which the calls below must not lose.
    ASSERT_TRUE(model.setGold(0, 500).accepted);
    ASSERT_TRUE(model.undo());

    EXPECT_FALSE(model.enterGold(0, "100000000").accepted);
    // Giving a value that is already held is accepted, not refused, but adds no entry. Were it
    // pushed as a change, it would clear the redo.
    EXPECT_TRUE(model.setGold(0, model.civilisations()[0].gold).accepted);
    EXPECT_TRUE(model.setVictory(0, model.victoryConditions()[0].on).accepted);
    EXPECT_TRUE(model.changeSeed(model.seed()).accepted);
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_TRUE(doc->CanRedo());
    EXPECT_FALSE(doc->IsModified());
}

TEST(HistoryTest, EachChangeIsToldOnceToEveryObserver)
{
    const auto doc = test::openDocument(test::buildSave(test::standardSave()));
    FormModel model(*doc);
    std::vector<DocumentChange> first;
    std::vector<DocumentChange> second;
    (void)doc->AddChangeObserver([&first](const DocumentChange& change) { first.push_back(change); });
    (void)doc->AddChangeObserver([&second](const DocumentChange& change) { second.push_back(change); });

    ASSERT_TRUE(model.setGold(2, 77).accepted);
    ASSERT_TRUE(model.undo());
    ASSERT_TRUE(model.redo());
    // One notice each for the change, the undo and the redo.
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    const std::vector<ChangeDirection> directions = {ChangeDirection::Executed, ChangeDirection::Undone,
                                                     ChangeDirection::Redone};
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].kind, ChangeKind::Gold);
        // The notice names the slot and not the row: row 2 was changed, and its record stands in
        // slot 3. Undo and redo name the same slot as the change itself, and only the direction
        // tells them apart.
        EXPECT_EQ(first[i].slot, 3);
        EXPECT_EQ(first[i].direction, directions[i]);
    }
}

} // namespace
} // namespace marrow
