// Saves of the later generation composed by the builder: the walk's branches, the values
// the form shows, edits that change exactly their bytes, and saves Marrow cannot walk.

#include "later/LaterLayout.h"
#include "document/CivRows.h"
#include "document/SaveDocument.h"
#include "savefile/DclCodec.h"
#include "support/DocTesting.h"
#include "support/LaterSaveBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

namespace marrow {
namespace {

using test::ByteVector;
using test::LaterSavePlan;

// The acceptance check does not stop the test, so the document is handed back even when the save
// was turned down, and the caller's own checks then show what state it is in.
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
    // Edits here change bytes in place, so a different length is a failure of its own, reported
    // before the offsets are compared.
    EXPECT_EQ(a.size(), b.size());
    return test::changedOffsets(a, b);
}

// The offsets of the bytes of a four-byte word that are expected to change. A byte that keeps its
// value must be left out: word(100, {0, 1}) gives 100 and 101 and says that the two high bytes
// stay.
std::set<std::size_t> word(std::size_t at, std::initializer_list<std::size_t> bytes = {0, 1, 2, 3})
{
    std::set<std::size_t> out;
    for (const std::size_t b : bytes)
        out.insert(at + b);
    return out;
}

// Stores the value low byte first, over the bytes already there: 0x01020304 becomes 04 03 02 01.
// The caller must make sure that four bytes exist at the offset.
void put(ByteVector& bytes, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

using Kind = later::ReadOnlyReason::Kind;

// What a reason names, for the tables below: the kind, the field and, where the case
// knows them, the place and the value.
struct ExpectedReason {
    // The kind and the piece are always compared; an empty offset or value is not checked.
    Kind kind;
    std::string piece;
    std::optional<std::size_t> offset;
    std::optional<std::int64_t> value;
};

// The ASSERT lines leave only this helper, not the test that called it. They come first because
// the comparisons below dereference the reason.
void expectReason(const CMarrowDoc& doc, const ExpectedReason& expected)
{
    ASSERT_TRUE(doc.IsReadOnly());
    const auto& reason = doc.Later()->readOnlyReason();
    ASSERT_TRUE(reason.has_value());
    SCOPED_TRACE(doc.ReadOnlyReason());
    EXPECT_EQ(reason->kind, expected.kind);
    EXPECT_EQ(reason->piece, expected.piece);
    if (expected.offset) {
        EXPECT_EQ(reason->offset, *expected.offset);
    }
    if (expected.value) {
        EXPECT_EQ(reason->value, *expected.value);
    }
}

struct WalkCase {
    const char* name;
    LaterSavePlan plan;
};

std::vector<WalkCase> walkCases()
{
    // Each plan changes one thing or a few from the default, so that a failing variant points at
    // the branch of the walk it was made for.
    std::vector<WalkCase> cases;
    cases.push_back({"SubVersion10WithTables", {}});
    LaterSavePlan reduced;
    // Leaves the rules block with its game table only, so no civilisation names can come from the
    // save.
    reduced.rules.tables = false;
    cases.push_back({"SubVersion10GameTableOnly", reduced});
    LaterSavePlan sub8;
    sub8.subVersion = 8;
    cases.push_back({"SubVersion8PlayersBeforeMap", sub8});
    LaterSavePlan sub8Reduced = sub8;
    sub8Reduced.rules.tables = false;
    cases.push_back({"SubVersion8GameTableOnly", sub8Reduced});
    // The citizens follow the version, 0, 1 and 2, so the walk meets a city without citizens as
    // well as cities that have them.
    for (std::uint32_t version : {1u, 2u, 3u}) {
        LaterSavePlan city;
        city.cityVersion = version;
        city.citizens = version - 1;
        cases.push_back({version == 1 ? "CityVersion1NoCitizens" : version == 2 ? "CityVersion2" : "CityVersion3", city});
    }
    // With every count at zero the walk must go straight from one group to the next, without
    // expecting a first section of any.
    LaterSavePlan empty;
    empty.units = 0;
    empty.cities = 0;
    empty.colonies = 0;
    empty.replayTexts.clear();
    cases.push_back({"NoUnitsCitiesColoniesOrReplays", empty});
    LaterSavePlan fiveArrays;
    // Gives 0x4A1DF. The added bit lies above the five victory bits, so the flags the document
    // shows are the same as in the other cases.
    fiveArrays.flags = 0x481DF | 0x2000;
    fiveArrays.turn = 130;
    cases.push_back({"VictoryPointsGiveHistFiveArrays", fiveArrays});
    return cases;
}

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it a failure would show the raw bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* out)
{
    *out << c.name;
}

class LaterWalkTest : public testing::TestWithParam<WalkCase> {};

// The common check for every variant: the walk reaches the end, the form shows the values put into
// the plan, and saving without an edit gives back the same bytes.
TEST_P(LaterWalkTest, WalksToTheEndShowsTheGameAndSavesTheSameBytes)
{
    const LaterSavePlan& plan = GetParam().plan;
    const ByteVector bytes = test::buildLaterSave(plan);
    CollectingSink sink;
    const auto doc = openLater(bytes, sink);

    // The streamed message is evaluated only if the check fails, and then there is at least one
    // message, so front() is not called on an empty list.
    EXPECT_TRUE(sink.messages.empty()) << sink.messages.front();
    ASSERT_EQ(doc->GetGeneration(), Generation::Later);
    EXPECT_FALSE(doc->IsReadOnly()) << doc->ReadOnlyReason();
    EXPECT_EQ(doc->GetCurrentTurn(), plan.turn);
    // The year is not taken from the plan directly: it follows from the start year in the rules
    // and the turn, here and for the retirement year below.
    EXPECT_EQ(doc->GetCurrentYear(), test::defaultCalendarYear(plan.rules.startYear, plan.turn));
    EXPECT_EQ(doc->GetRetirementTurn(), plan.endTurn);
    EXPECT_EQ(doc->GetRetirementYear(), test::defaultCalendarYear(plan.rules.startYear, plan.endTurn));
    // Only the low five bits are victory conditions; the plan's other flag bits must not show
    // through.
    EXPECT_EQ(doc->GetVictoryFlags(), plan.flags & 0x1F);
    EXPECT_EQ(doc->HumanSlot(), 1);

    std::vector<CVCI> rows;
    EXPECT_EQ(doc->FillCivRows(rows), 3);  // slots 0-2 in play; slot 3 in use but out of play
    ASSERT_EQ(rows.size(), 3u);
    // Rows can be indexed by slot here only because the slots in play are 0, 1 and 2, without a
    // gap.
    EXPECT_EQ(rows[1].Gold, 75);
    EXPECT_TRUE(rows[1].IsPlayer);
    EXPECT_EQ(rows[2].Gold, 300);
    // Without the tables the save holds no names, and the row falls back on one made from the slot
    // number.
    EXPECT_EQ(rows[2].Name, plan.rules.tables ? "Greeks" : "Civilisation 2");

    // The save was not edited, so any difference is something the reading or writing did by
    // itself.
    EXPECT_EQ(test::writeSave(*doc), bytes);
}

// The variants are built when the tests are registered, and each becomes a test named after its
// case.
INSTANTIATE_TEST_SUITE_P(Variants, LaterWalkTest, testing::ValuesIn(walkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the number of sections the walk passed with what the plan asked for, so a walk that
// reached the end by skipping sections would be caught.
TEST(LaterWalkTest, SectionCountsAreWhatTheWalkMet)
{
    const LaterSavePlan plan;
    const auto layout = later::walkSave(test::buildLaterSave(plan));
    ASSERT_TRUE(layout.complete) << later::describeReadOnlyReason(layout.stop.value_or(later::ReadOnlyReason{}));
    // A tag the walk never met counts as zero, so its absence fails the comparison instead of
    // throwing from at().
    const auto count = [&](const char* tag) { return layout.sections.count(tag) ? layout.sections.at(tag) : 0; };
    // Four sections for each square, with half as many squares as width times height: a map of 10
    // by 10 would have 200.
    EXPECT_EQ(count("TILE"), 4 * plan.width * plan.height / 2);
    EXPECT_EQ(count("LEAD"), 32);
    EXPECT_EQ(count("UNIT"), 2);
    EXPECT_EQ(count("IDLS"), 2);
    EXPECT_EQ(count("CLNY"), 1);
    EXPECT_EQ(count("PALV"), 32);
    EXPECT_EQ(count("CTPG"), 2);
    EXPECT_EQ(count("RPLE"), 2);
}

// One edit, and the function that works out from the builder's offsets which bytes may differ
// afterwards.
struct EditCase {
    const char* name;
    std::function<void(CMarrowDoc&)> edit;
    std::function<std::set<std::size_t>(const test::LaterOffsets&)> changed;
};

// Compares the written save with the original byte by byte, so it catches a change that is missing
// and equally one that spilled into a neighbouring byte.
TEST(LaterEditTest, EachEditChangesExactlyItsBytes)
{
    const LaterSavePlan plan;
    const ByteVector original = test::buildLaterSave(plan);
    const test::LaterOffsets at = test::laterOffsets(plan);
    // Only bytes whose value really changes are listed. Gold 75 is 0x004B and 5000 is 0x1388, so
    // two bytes of the word differ and the two high ones stay zero.
    const std::vector<EditCase> cases = {
        // Gold 75 -> 5000 moves the second treasury word only; the first stays.
        {"gold", [](CMarrowDoc& d) { EXPECT_TRUE(d.EditGold(1, 5000)); },
         [](const auto& o) { return word(o.leadBodies[1] + 44, {0, 1}); }},
        // Conquest (bit 3) off: 0x481DF -> 0x481D7.
        {"victory", [](CMarrowDoc& d) { test::setVictoryFlags(d, d.GetVictoryFlags() & ~8u); },
         [](const auto& o) { return word(o.gameBody + 8, {0}); }},
        // All five off: the bits above 4 (0x481C0) stay.
        {"victory keeps other bits", [](CMarrowDoc& d) { test::setVictoryFlags(d, 0); },
         [](const auto& o) { return word(o.gameBody + 8, {0}); }},
        {"seed", [](CMarrowDoc& d) { d.EditSeed(0x01020304); }, [](const auto& o) { return word(o.gameBody + 64); }},
        // End turn 540 -> 1000 in GAME and in the rules block's turn limit.
        {"end turn", [](CMarrowDoc& d) { EXPECT_TRUE(d.EditRetirementTurn(1000)); },
         [](const auto& o) {
             // 540 is 0x021C and 1000 is 0x03E8, so the two low bytes change in each copy. The
             // sets are joined because an edit that reached one copy alone would leave the save at
             // odds with itself.
             auto both = word(o.gameBody + 592, {0, 1});
             both.merge(word(o.turnLimit, {0, 1}));
             return both;
         }},
        {"end turn out of range", [](CMarrowDoc& d) { EXPECT_FALSE(d.EditRetirementTurn(1001)); EXPECT_FALSE(d.EditRetirementTurn(0)); },
         [](const auto&) { return std::set<std::size_t>{}; }},
        {"multi is not in this generation", [](CMarrowDoc& d) { d.EditMulti(true); }, [](const auto&) { return std::set<std::size_t>{}; }},
        {"no exchange of slots", [](CMarrowDoc& d) { EXPECT_FALSE(d.EditHumanPlayer(2)); },
         [](const auto&) { return std::set<std::size_t>{}; }},
    };
    // Every case opens the original again, so no edit builds on an earlier one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectingSink sink;
        const auto doc = openLater(original, sink);
        c.edit(*doc);
        const ByteVector written = test::writeSave(*doc);
        // The sets must be equal. For an edit that is refused the expected set is empty, which
        // means the written save is the original.
        EXPECT_EQ(differences(original, written), c.changed(at));
    }
}

// Hands all the rows back with one amount changed. The rows whose gold is as it was must cause no
// write of their own.
TEST(LaterEditTest, GoldFromTheRowsReachesOnlyChangedCivilisations)
{
    const ByteVector original = test::buildLaterSave({});
    CollectingSink sink;
    const auto doc = openLater(original, sink);
    std::vector<CVCI> rows;
    (void)doc->FillCivRows(rows);
    // 300 is 0x012C and 301 is 0x012D, so a single byte of the word differs, the lowest.
    rows[2].Gold = 301;
    doc->SetModifiedFlag(true);
    doc->ApplyCivRows(rows);
    const auto at = test::laterOffsets({});
    EXPECT_EQ(differences(original, test::writeSave(*doc)), word(at.leadBodies[2] + 44, {0}));
    EXPECT_EQ(doc->Later()->treasury(2), 301);
}

// Cutting the save at many lengths shows that the walk notices the missing end wherever it falls,
// and that the document then refuses to write at all.
TEST(LaterReadOnlyTest, EveryCutShortCopyOpensReadOnlyAndIsNeverWritten)
{
    const ByteVector full = test::buildLaterSave({});
    // The walk at every length from just past the header's "BIC " frame: it never lands
    // on the end of a copy cut short.
    for (std::size_t length = 40; length < full.size(); length += 7) {
        const auto layout = later::walkSave(std::span(full).first(length));
        ASSERT_FALSE(layout.complete) << length;
        ASSERT_TRUE(layout.stop.has_value()) << length;
    }
    // The document at a few of them: read-only, said once, never written.
    const std::filesystem::path target = std::filesystem::temp_directory_path() / "marrow-later-cut.sav";
    // From a cut inside the first sections to a save that lacks only its last byte, which must be
    // refused just as firmly.
    for (const std::size_t length : {std::size_t{40}, std::size_t{5000}, full.size() / 2, full.size() - 1}) {
        CollectingSink sink;
        const auto doc = openLater(ByteVector(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)), sink);
        ASSERT_EQ(doc->GetGeneration(), Generation::Later) << length;
        EXPECT_TRUE(doc->IsReadOnly()) << length;
        // Said once: a second message for the same cause would fail here, and the one given must
        // be the reason the document keeps.
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0], doc->ReadOnlyReason());
        // The refusal must come before the target is created, so no file may be there after the
        // throw.
        EXPECT_THROW(saveDocument(*doc, target), std::logic_error);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

// Damages one thing at a time and checks that the reason names the piece and, where the case gives
// them, the offset and the value that stopped the walk.
TEST(LaterReadOnlyTest, NamesWhatDidNotFitAndWhere)
{
    const LaterSavePlan plan;
    const auto at = test::laterOffsets(plan);
    const std::size_t size = test::buildLaterSave(plan).size();
    // The arrays begin 848 bytes into the GAME body and take 8 + 24 + 26 + 16 = 74 bytes with the
    // default plan, so the first DATE section stands 922 bytes into the body. A change to the
    // default plan's counts must be followed here.
    const std::size_t firstDate = at.gameBody + 848 + 4 * 2 + 8 * 3 + 13 * 2 + 8 * 2;
    struct Case {
        const char* name;
        std::function<void(ByteVector&)> damage;
        ExpectedReason reason;
    };
    // Apart from the appended bytes, each damage overwrites in place, so the offsets taken from
    // the intact plan still hold in the damaged save.
    const std::vector<Case> cases = {
        {"bytes after the end", [](ByteVector& b) { b.insert(b.end(), 12, 0); }, {Kind::BytesAfterEnd, "the last section", size, 12}},
        {"a lying unit count", [&](ByteVector& b) { put(b, at.gameBody + 24, 0x7FFFFFFF); }, {Kind::FileEnds, "the units' data", {}, {}}},
        {"a lying continent count", [&](ByteVector& b) { put(b, at.gameBody + 292, 0xFFFFFFFF); },
         {Kind::FileEnds, "the GAME arrays", at.gameBody + 848, {}}},
        {"an unknown player-block version", [&](ByteVector& b) { put(b, at.leadBodies[0] + 5524, 5); },
         {Kind::ValueNotFollowed, "the player-block version of a LEAD section", at.leadBodies[0] + 5524, 5}},
        {"a damaged rules table", [&](ByteVector& b) { put(b, at.rulesBlock + 736, 0x01020304); },
         {Kind::UnexpectedContent, "a rules table", at.rulesBlock + 736, {}}},
        {"a stray tag", [&](ByteVector& b) { std::copy_n("XXXX", 4, b.begin() + static_cast<std::ptrdiff_t>(firstDate)); },
         {Kind::UnexpectedContent, "a DATE section", firstDate, {}}},
        {"a section shorter than its fields", [&](ByteVector& b) { put(b, at.gameBody - 4, 12); },
         {Kind::ValueNotFollowed, "the length of a GAME section", at.gameBody - 4, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteVector bytes = test::buildLaterSave(plan);
        c.damage(bytes);
        CollectingSink sink;
        // The document is a temporary that lives until the end of this statement, long enough for
        // the check that takes it by reference.
        expectReason(*openLater(bytes, sink), c.reason);
    }

    // A negative RULE word is that word's fault, not a player block of some billions of
    // bytes that the file ends inside.
    ByteVector negativeRule = test::buildLaterSave(plan);
    // The search starts within the rules block and compares four characters, leaving out the
    // string's closing zero, which the file does not have after the tag.
    const char* ruleTag = "RULE";
    const auto rule = std::search(negativeRule.begin() + static_cast<std::ptrdiff_t>(at.rulesBlock + 736), negativeRule.end(),
                                  ruleTag, ruleTag + 4);
    ASSERT_NE(rule, negativeRule.end());
    // 12 bytes of tag, count and length, then 96 into the record: the word lies 108 bytes after
    // the start of the tag.
    const std::size_t ruleWord = static_cast<std::size_t>(rule - negativeRule.begin()) + 12 + 96;  // tag, count, length
    put(negativeRule, ruleWord, static_cast<std::uint32_t>(-5));
    CollectingSink sink;
    const auto doc = openLater(negativeRule, sink);
    // The value is expected as -5, so the word must be read as signed; read unsigned it would be
    // 4294967291.
    expectReason(*doc, {Kind::ValueNotFollowed, "the RULE word of the rules", ruleWord, -5});
    EXPECT_NE(doc->ReadOnlyReason().find("-5"), std::string::npos);
}

// Works on a reason made by hand, without a save, so only the wording is tested here.
TEST(LaterReadOnlyTest, TheReasonLeadsWithWhatItMeansThenThePlace)
{
    const later::ReadOnlyReason units{Kind::FileEnds, 1499777, "the units' data", {}, 0};
    const std::string text = later::describeReadOnlyReason(units);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the sentence.
    EXPECT_EQ(text.rfind("Marrow cannot follow this save to its end, so it will not change it.", 0), 0u) << text;
    EXPECT_NE(text.find("at byte 1499777, inside the units' data"), std::string::npos) << text;
}

// Overwrites one word at a time with all ones, which reads as -1 or as 4294967295, and walks the
// save each time. Whether the walk finishes does not matter, only that it ends with a result.
TEST(LaterReadOnlyTest, ALyingWordAnywhereNeverReadsOutsideTheFile)
{
    // Under the sanitizers this proves every count is checked before it is used.
    ByteVector bytes = test::buildLaterSave({});
    // Most of the file is LEAD bodies whose words the walk never reads; inside them only
    // the words that size the group are tried. Elsewhere every other position.
    const auto offsets = test::laterOffsets({});
    // True from 17 to 5515 bytes into a LEAD body. The positions at either end are still tried,
    // since a word there touches the edge of the body, where the walk goes on to the next piece.
    const auto inLeadBody = [&](std::size_t at) {
        return std::any_of(offsets.leadBodies.begin(), offsets.leadBodies.end(),
                           [at](std::size_t body) { return at > body + 16 && at + 16 < body + 5532; });
    };
    std::vector<std::size_t> positions;
    // The bound leaves room for four whole bytes, so the overwriting below stays inside the
    // buffer.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 2)
        if (!inLeadBody(at))
            positions.push_back(at);
    // Puts back the words inside the bodies that do size something. One that the loop above
    // already took is tried twice, which does no harm.
    for (const std::size_t body : offsets.leadBodies)
        positions.insert(positions.end(), {body + 384, body + 4504, body + 5524});
    for (const std::size_t at : positions) {
        // The four bytes are kept and put back after the walk, so exactly one word is wrong at a
        // time and the save need not be built again for each position.
        std::array<std::uint8_t, 4> kept{};
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 4, kept.begin());
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 4, std::uint8_t{0xFF});
        const auto layout = later::walkSave(bytes);
        ASSERT_TRUE(layout.complete || layout.stop.has_value());
        std::copy(kept.begin(), kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

// Opens a compressed save, edits it and writes it over itself. The document has to remember how
// the file was stored, because its image is the expanded one.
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
    doc->EditSeed(0x01020304);
    saveDocument(*doc, path);

    const ByteVector stored = test::readFile(path.string());
    ASSERT_GE(stored.size(), 2u);
    // The two bytes that begin the compressed stream show that the file was not written back
    // plain.
    EXPECT_EQ(stored[0], 0x00);
    EXPECT_EQ(stored[1], 0x06);
    const auto expanded = explodeDcl(stored, std::size_t{1} << 24);
    ASSERT_TRUE(expanded.has_value());
    ByteVector expected = plain;
    const std::size_t seed = test::laterOffsets({}).gameBody + 64;
    // The seed 0x01020304 as it is stored, low byte first. The temporary array lives until the end
    // of this statement, so its iterator is valid for the copy.
    std::copy_n(std::array<std::uint8_t, 4>{4, 3, 2, 1}.begin(), 4, expected.begin() + static_cast<std::ptrdiff_t>(seed));
    // Compared after expanding, so the test asks for the right contents and not for one particular
    // way of compressing them.
    EXPECT_EQ(*expanded, expected);
    fs::remove(path);
}

TEST(LaterGenerationTest, RecognisedByItsFormatVersionOnly)
{
    ByteVector later = test::buildLaterSave({});
    EXPECT_TRUE(later::isLaterGeneration(later));
    ByteVector otherVersion = later;
    // Byte 6 belongs to the format version. Going from 24 to 23 is enough for the save not to be
    // taken for the later generation, though the rest is unchanged.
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
    // Both sources must have the same header layout, because the variants below alter fixed
    // offsets such as 10, 30, 34 and 562 in whichever save is returned.
    const std::filesystem::path real = std::filesystem::path(MARROW_REALDATA_DIR) / "later-gen-turn120-colony.sav";
    if (std::filesystem::exists(real))
        return test::readFile(real.string());
    return test::buildLaterSave({});
}

// Variants of a save's header and rules marker. A file of format version 24 is never
// handed to the early reader (which would write it back as an early save without most of
// the game): it is refused when it ends before saying its format version, and otherwise
// opens read-only with what did not fit, unless its layout is one Marrow knows.
TEST(LaterGenerationTest, HeaderVariantsAreReadOnlyOrRefusedAndNeverWritten)
{
    const ByteVector original = laterSaveForHeaderTests();
    // A case ends in one of three ways: refused outright, opened read-only with the given reason,
    // or, with neither set, opened and written back as it was.
    struct Case {
        std::string name;
        ByteVector bytes;
        std::optional<ExpectedReason> reason;  // none: written as any known save
        bool refused = false;
    };
    std::vector<Case> cases;
    // Changes a copy, so the original is the same for every variant. The refused flag keeps its
    // default of false; only the cuts below set it.
    const auto variant = [&](std::string name, std::optional<ExpectedReason> reason, const std::function<void(ByteVector&)>& change) {
        ByteVector bytes = original;
        change(bytes);
        cases.push_back({std::move(name), std::move(bytes), std::move(reason)});
    };
    // Shared by the cases in which the walk looks for this section and does not find it as it
    // should be.
    const std::string bic = "the \"BIC \" section";
    // These sub-versions are below 7 and so have the 14-byte header. The section is looked for at
    // byte 14, where this save still has the rest of its longer header.
    for (const std::uint32_t sub : {0u, 6u})
        variant("sub-version " + std::to_string(sub), ExpectedReason{Kind::HeaderNotFollowed, bic, 14, sub},
                [sub](ByteVector& b) { put(b, 10, sub); });
    // The sub-version itself is the fault, so its own offset is reported. The largest one must
    // come back as 4294967295 and not as -1.
    for (const std::uint32_t sub : {7u, 11u, 0xFFFFFFFFu})
        variant("sub-version " + std::to_string(sub), ExpectedReason{Kind::SubVersionNotKnown, "the sub-version", 10, sub},
                [sub](ByteVector& b) { put(b, 10, sub); });
    // Sub-version 9 differs from 10 in none of the layout's gates.
    variant("sub-version 9", std::nullopt, [](ByteVector& b) { put(b, 10, 9); });
    variant("BIC length 523", ExpectedReason{Kind::HeaderNotFollowed, bic, 30, 10}, [](ByteVector& b) { put(b, 34, 523); });
    variant("altered BIC tag", ExpectedReason{Kind::HeaderNotFollowed, bic, 30, 10}, [](ByteVector& b) { b[30] = 'X'; });
    // The 14-byte header of the sub-versions below 7, with a sub-version that needs 30.
    variant("14-byte header", ExpectedReason{Kind::HeaderNotFollowed, bic, 30, 10},
            [](ByteVector& b) { b.erase(b.begin() + 14, b.begin() + 30); });
    // The stand-alone rules file's marker.
    variant("BICX marker", ExpectedReason{Kind::RulesMarkerNotKnown, "the rules block's marker", 562, {}},
            [](ByteVector& b) { b[562 + 3] = 'X'; });
    // Three ranges meet here. Nine bytes end inside the format version and the file is refused;
    // from 10 to 29 it is known to be a later save but its header is cut; from 30 on the header is
    // whole and the section after it is cut.
    for (std::size_t length = 0; length <= 64; ++length) {
        ByteVector cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length));
        if (length < 10)
            cases.push_back({"cut to " + std::to_string(length), std::move(cut), std::nullopt, true});
        else if (length < 30)
            cases.push_back({"cut to " + std::to_string(length), std::move(cut), ExpectedReason{Kind::FileEnds, "the header", 0, {}}});
        else
            cases.push_back({"cut to " + std::to_string(length), std::move(cut), ExpectedReason{Kind::FileEnds, bic, 30, {}}});
    }

    const std::filesystem::path target = std::filesystem::temp_directory_path() / "marrow-later-header.sav";
    // Removes what an earlier run may have left, so that finding the file later can only mean that
    // this test wrote it.
    std::filesystem::remove(target);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The walk itself stays inside any buffer, however short.
        (void)later::walkSave(c.bytes);
        CollectingSink sink;
        bool accepted = false;
        const auto doc = test::loadSave(c.bytes, sink, &accepted);
        // Nothing was opened, so the document is not looked at any further.
        if (c.refused) {
            EXPECT_FALSE(accepted);
            continue;
        }
        ASSERT_TRUE(accepted);
        ASSERT_EQ(doc->GetGeneration(), Generation::Later);
        // No reason expected means the layout is followed: the save can be edited and an unedited
        // one is written back byte for byte.
        if (!c.reason) {
            EXPECT_FALSE(doc->IsReadOnly()) << doc->ReadOnlyReason();
            EXPECT_EQ(test::writeSave(*doc), c.bytes);
            continue;
        }
        expectReason(*doc, *c.reason);
        // Comparing whole lists checks two things at once, that there is one message only and that
        // it is the document's reason.
        EXPECT_EQ(sink.messages, std::vector<std::string>{doc->ReadOnlyReason()});
        EXPECT_THROW(saveDocument(*doc, target), std::logic_error);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

// The extra bytes are found by different steps, the expanding of the stream or the walk of the
// image, and must stop the writing in both, since a rewritten file would lose them.
TEST(LaterGenerationTest, BytesAfterTheSaveMakeItReadOnlyStoredEitherWay)
{
    namespace fs = std::filesystem;
    const ByteVector plain = test::buildLaterSave({});
    const fs::path path = fs::temp_directory_path() / "marrow-later-appended.sav";
    ByteVector compressed = implodeDcl(plain);
    const ByteVector appended = {1, 2, 3, 4, 5};
    compressed.insert(compressed.end(), appended.begin(), appended.end());
    ByteVector uncompressed = plain;
    uncompressed.insert(uncompressed.end(), appended.begin(), appended.end());
    // The same path serves both rounds, so each writes its own file before opening it.
    for (const auto& [name, stored, kind, piece] :
         {std::tuple{"compressed", compressed, Kind::BytesAfterStream, "the save's compressed data"},
          std::tuple{"uncompressed", uncompressed, Kind::BytesAfterEnd, "the last section"}}) {
        SCOPED_TRACE(name);
        test::writeFile(path.string(), stored);
        const auto doc = test::isolatedDocument();
        CollectingSink sink;
        ASSERT_TRUE(doc->OpenFile(path, sink));
        // Both cases expect the same place and count. For the compressed file the offset is
        // therefore the length of the expanded save, not a position in the file on disk.
        expectReason(*doc, {kind, piece, plain.size(), 5});
        EXPECT_THROW(saveDocument(*doc, path), std::logic_error);
        // The save goes to the very file that was opened, so this shows that the refusal came
        // before anything was overwritten.
        EXPECT_EQ(test::readFile(path.string()), stored);
    }
    fs::remove(path);
}

// The end turn is kept twice; a save whose rules give no place for the second copy keeps
// both as they are, and its years come from the default calendar, which is said.
TEST(LaterEditTest, TheEndTurnChangesInBothCopiesOrInNeither)
{
    // Damages the calendar word count in the rules, so that the place of the second copy can no
    // longer be worked out from it.
    const LaterSavePlan plan;
    const auto at = test::laterOffsets(plan);
    ByteVector bytes = test::buildLaterSave(plan);
    // The rules GAME record's calendar word count, 4 * N + 12 + 44 bytes before the turn limit.
    put(bytes, at.turnLimit - 44 - 12 - 4 * static_cast<std::size_t>(plan.rules.calendarWords) + 8, 0x7FFFFFFF);
    CollectingSink sink;
    const auto doc = openLater(bytes, sink);
    // The walk still reaches the end, so the rest of the save stays editable. Only the end turn is
    // locked.
    ASSERT_FALSE(doc->IsReadOnly()) << doc->ReadOnlyReason();
    EXPECT_FALSE(doc->RetirementTurnLockedReason().empty());
    EXPECT_EQ(doc->YearCalendar(), CMarrowDoc::CalendarSource::Default);
    // 600 lies within the accepted range of 1 to 1000, so the refusal is due to the missing second
    // copy and not to the value.
    EXPECT_FALSE(doc->EditRetirementTurn(600));
    EXPECT_EQ(test::writeSave(*doc), bytes);

    // The same plan without the damage, to show that the lock and the default calendar above come
    // from the altered word alone.
    const auto intact = openLater(test::buildLaterSave(plan), sink);
    EXPECT_TRUE(intact->RetirementTurnLockedReason().empty());
    EXPECT_EQ(intact->YearCalendar(), CMarrowDoc::CalendarSource::Save);
}

// Covers a save without names of its own: they are read from a rules file found in the install
// folder, if that file fits the save's rules.
TEST(LaterRulesTest, NamesComeFromTheGamesRulesFileWhenTheSaveHasNone)
{
    namespace fs = std::filesystem;
    const fs::path install = fs::temp_directory_path() / "marrow-later-install";
    // Clears the folder first, since a rules file left from an earlier run could be found in place
    // of these.
    fs::remove_all(install);
    fs::create_directories(install / "Aaa");
    fs::create_directories(install / "Conquests");
    // A file that is no rules file does not qualify; the next one does.
    test::writeFile((install / "Aaa" / "broken.BIQ").string(), ByteVector(100, 1));
    LaterSavePlan plan;
    plan.rules.tables = false;
    // The stand-alone file is made to fit the save's rules and gives four names, one for each slot
    // in use, with slot 0 the barbarians.
    const test::LaterRulesPlan standAlone =
        test::fittingRulesFile(plan.rules, {"Barbarians", "Vikings", "Zulus", "Celts"});
    test::writeFile((install / "Conquests" / "rules.biq").string(), test::laterRulesBlock(standAlone));

    const ByteVector bytes = test::buildLaterSave(plan);
    CMarrowDoc doc;
    // The finder holds the folder by reference. The folder is declared before the document and so
    // outlives it. It is set before the save is read, because the names are wanted from then on.
    doc.SetInstallFolderFinder([&] { return std::optional<fs::path>(install); });
    CollectingSink sink;
    ASSERT_TRUE(doc.ReadSaveFile(bytes, sink));
    std::vector<CVCI> rows;
    (void)doc.FillCivRows(rows);
    // Three rows for four names: slot 3 is out of play, so its name is not shown.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].Name, "Vikings");
    EXPECT_EQ(rows[2].Name, "Zulus");
    fs::remove_all(install);
}

// First the default calendar alone, then a save whose rules begin in another year.
TEST(LaterRulesTest, CalendarFollowsTheRulesBlock)
{
    later::Calendar calendar;
    // The step shrinks as the game goes on. The first 25 turns take 50 years each, -4000 + 25 * 50
    // = -2750, and after turn 540 each takes one, so turn 594 is 2104. A negative turn gives the
    // first year.
    const std::vector<std::pair<std::int32_t, std::int32_t>> turnsAndYears = {
        {0, -4000}, {1, -3950}, {25, -2750}, {120, -150}, {289, 1495}, {440, 1950}, {540, 2050}, {594, 2104}, {-5, -4000}};
    for (const auto& [turn, year] : turnsAndYears)
        EXPECT_EQ(calendar.yearOfTurn(turn), year) << turn;
    LaterSavePlan plan;
    plan.rules.startYear = -3000;
    CollectingSink sink;
    const auto doc = openLater(test::buildLaterSave(plan), sink);
    // Turn 3 at 50 years a turn: -3000 + 150 = -2850.
    EXPECT_EQ(doc->GetCurrentYear(), -3000 + 3 * 50);
}

TEST(NameEncodingTest, GuessesFromWhatTheNamesReadAs)
{
    // The names of a case are judged together, so one name can rule out an encoding that another
    // would allow. The bytes D6 D0 B9 FA pair up as two GBK characters, while D6 D0 B9 leaves the
    // last byte without a partner.
    const std::vector<std::pair<std::vector<std::string>, NameEncoding>> cases = {
        {{"Romans", "Greeks"}, NameEncoding::Windows1252},
        {{"\xd6\xd0\xb9\xfa", "\xc2\xde\xc2\xed"}, NameEncoding::Gbk},
        {{"Barbarians", "\xd6\xd0\xb9\xfa"}, NameEncoding::Gbk},
        // An accented Latin letter followed by ASCII is no double-byte character.
        {{"Fran\xe7" "ais", "\xd6\xd0\xb9\xfa"}, NameEncoding::Windows1252},
        // A lone high byte at a name's end; 0xB9 is no Cyrillic letter.
        {{"\xd6\xd0\xb9"}, NameEncoding::Windows1252},
        // Cyrillic letters alone in their words: "Рим", "Россия" ("Ðîññèÿ" in Windows-1252).
        {{"\xd0\xe8\xec"}, NameEncoding::Windows1251},
        {{"Barbarians", "\xd0\xee\xf1\xf1\xe8\xff", "\xa8\xeb\xea\xe0"}, NameEncoding::Windows1251},
        // "Египет" pairs up as GBK too; Cyrillic is the stricter reading.
        {{"\xc5\xe3\xe8\xef\xe5\xf2"}, NameEncoding::Windows1251},
        // Accented letters among Latin ones, even where every high byte is a Cyrillic
        // letter in Windows-1251: "Français", "Ærø".
        {{"Fran\xe7" "ais", "\xd0\xee\xf1\xf1\xe8\xff"}, NameEncoding::Windows1252},
        {{"\xc6r\xf8"}, NameEncoding::Windows1252},
        {{}, NameEncoding::Windows1252},
    };
    // The last case has no names at all, so the message must not call front() on it.
    for (const auto& [names, expected] : cases)
        EXPECT_EQ(detectNameEncoding(names), expected) << (names.empty() ? "" : names.front());
}

// A label has to lead back to its encoding, so two encodings may not share one; insert reports
// false for a label already in the set.
TEST(NameEncodingTest, WebLabelsNameEveryEncodingOnce)
{
    std::set<std::string_view> labels;
    for (const NameEncoding encoding : kNameEncodings) {
        EXPECT_TRUE(labels.insert(webLabel(encoding)).second) << webLabel(encoding);
        // There and back: the label given out for an encoding must be read as the same encoding.
        EXPECT_EQ(nameEncodingFromWebLabel(webLabel(encoding)), encoding);
        EXPECT_FALSE(menuLabel(encoding).empty());
    }
    EXPECT_EQ(nameEncodingFromWebLabel("Shift_JIS"), NameEncoding::ShiftJis);
    // The near misses are one character too short and one too long, so a match on the beginning of
    // a label would fail here.
    for (const std::string_view unknown : {"", "utf-8", "windows-125", "windows-12511", "cp1251"})
        EXPECT_EQ(nameEncodingFromWebLabel(unknown), std::nullopt) << unknown;
}

// Keeps the guess and the user's choice apart: choosing changes what is used, not what was
// guessed, and lasts only as long as the loaded save.
TEST(NameEncodingTest, TheDocumentsChoiceOverridesTheGuessUntilTheNextLoad)
{
    LaterSavePlan plan;
    // The first name is plain ASCII and fits every encoding here. The other two are Cyrillic
    // letters in Windows-1251 and decide the guess.
    plan.rules.races = {"Barbarians", "\xd0\xe8\xec", "\xc0\xf4\xe8\xed\xfb"};
    const ByteVector bytes = test::buildLaterSave(plan);
    CollectingSink sink;
    const auto doc = openLater(bytes, sink);
    EXPECT_EQ(doc->GuessedRaceNameEncoding(), NameEncoding::Windows1251);
    doc->SetRaceNameEncoding(NameEncoding::Windows1250);
    EXPECT_EQ(doc->RaceNameEncoding(), NameEncoding::Windows1250);
    EXPECT_EQ(doc->GuessedRaceNameEncoding(), NameEncoding::Windows1251);
    // Only how names are shown changes: the save is unmodified and writes the same bytes.
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(test::writeSave(*doc), bytes);
    // Reading the same bytes into the same document again drops the choice, and the encoding used
    // is the guess once more.
    ASSERT_TRUE(doc->ReadSaveFile(bytes, sink));
    EXPECT_EQ(doc->RaceNameEncoding(), NameEncoding::Windows1251);
}

} // namespace
} // namespace marrow
