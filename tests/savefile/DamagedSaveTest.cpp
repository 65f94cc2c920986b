// Whole saves with one damaged or stray piece: the document keeps all that is sound,
// reports the damage, counts what it will not write, and a second open-and-save gives
// the bytes of the first.

#include "records/RecordTestSupport.h"
#include "rules/RulesTestSupport.h"
#include "document/SaveDocument.h"
#include "savefile/DclCodec.h"
#include "support/DocTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace marrow {
namespace {

using namespace test;

// Yields the sound save that each case damages. The cases depend on its counts: two cities with
// two citizens each, one CLNY, two PALV sections and one replay group with two entries. Change a
// number here and the sizes and counts expected in damageCases() must follow.
SavePlan smallSave()
{
    SavePlan plan;
    plan.rules.races = {"Barbarians", "Romans"};
    LeadPlan first;
    first.playerNumber = 0;
    LeadPlan second;
    second.playerNumber = 1;
    plan.leads = {first, second};
    CityPlan city;
    city.citizens = 2;
    plan.cities = {city, city};
    plan.clnys = {clnySection(0)};
    plan.palvs = 2;
    plan.histCounts = {1, -1};
    plan.rpls = RplsPlan{{{"x", "yz"}}};
    return plan;
}

// Takes bytes by value, so the caller's save stays intact. The offset at may equal the size, which
// appends, but must not exceed it.
ByteVector inserted(ByteVector bytes, std::size_t at, const ByteVector& piece)
{
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
    return bytes;
}

// Overwrites exactly four bytes and leaves out the string's terminating zero. The length stays the
// same, so only the tag is wrong and every other offset still holds. The tag needs at least four
// characters, and at + 4 must lie within bytes.
ByteVector withTag(ByteVector bytes, std::size_t at, const char* tag)
{
    std::memcpy(bytes.data() + at, tag, 4);
    return bytes;
}

// One damage and its expected outcome. The messages must match in full and in order. The kept
// check runs twice, on the damaged save and on the save written from it, so it may only test what
// survives writing.
struct DamageCase {
    const char* name;
    std::function<ByteVector(const ByteVector&)> damage;
    std::vector<std::string> messages;
    std::uint64_t droppedBytes;
    std::uint64_t discardedRecords;
    std::function<void(const CMarrowDoc&)> kept;  // what survives the damage
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in its output instead
// of a dump of the struct's bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

std::vector<DamageCase> damageCases()
{
    const SavePlan plan = smallSave();
    const auto unchangedGame = [](const CMarrowDoc& doc) {
        EXPECT_EQ(doc.GetCurrentTurn(), 120);
        EXPECT_EQ(doc.GetCurrentYear(), 450);
        EXPECT_EQ(doc.Early().ContCount, 2);
    };
    // The cases capture this by value because their lambdas outlive this function's locals.
    const auto yearsKept = [](const CMarrowDoc& doc) {
        EXPECT_EQ(doc.Early().StartYear, -4000);
        EXPECT_EQ(doc.Early().RetirementYear, 2050);
    };
    // Dropped bytes are given as the 8 bytes of tag and length plus the body, so a BITM with 6
    // body bytes counts 14. To reach the second CITY or RPLE, the search restarts 4 bytes past the
    // first match, just behind its tag.
    return {
        {"DamagedLastBlockOfACity",
         [](const ByteVector& b) { return withTag(b, findTag(b, "BITM"), "BITX"); },
         {"BITM load error"}, 8 + 6, 1,
         [](const CMarrowDoc& doc) {
             // The second city must still be there, so the damage may not end the reading of the
             // list. The size is asserted first because the next lines index into it.
             ASSERT_EQ(doc.Early().CityList.size(), 2u);
             EXPECT_EQ(doc.Early().CityList[0].Bitm.Length(), 0u);
             EXPECT_EQ(doc.Early().CityList[0].Citizens.size(), 2u);
         }},
        {"DamagedMiddleBlockOfACity",
         [](const ByteVector& b) { return withTag(b, findTag(b, "CITY", findTag(b, "CITY") + 4), "CITX"); },
         {"CITY load error"}, 8 + 12, 1,
         [](const CMarrowDoc& doc) {
             // Only the second CITY block comes out empty; the BITM behind it is still read with
             // its 6 bytes.
             ASSERT_EQ(doc.Early().CityList.size(), 2u);
             EXPECT_EQ(doc.Early().CityList[0].Cities[1].Length(), 0u);
             EXPECT_EQ(doc.Early().CityList[0].Bitm.Length(), 6u);
         }},
        {"StrayGameAfterTheRealOne",
         [](const ByteVector& b) { return inserted(b, findTag(b, "TUTR"), plainSection("GAME", patternBody(10))); },
         {"GAME load error"}, 18, 1, unchangedGame},
        {"StrayHistWithALyingCount",
         [](const ByteVector& b) {
             // The length of 8 is honest, but the first body word claims 0x7FFFFFFF with only four
             // bytes after it. Tag, length and body make the 16 dropped bytes.
             return inserted(b, findTag(b, "TUTR"), Bytes().tag("HIST").u32(8).i32(0x7FFFFFFF).u32(0).data);
         },
         {"HIST load error"}, 16, 1,
         [](const CMarrowDoc& doc) { EXPECT_EQ(doc.Early().Hist.TurnCount, 2); }},
        {"ColonyWithinTheLooseWordsBeforePalv",
         [](const ByteVector& b) {
             // The loose words shrink to 200 bytes: the CLNY ends 64 bytes into their span.
             ByteVector out = b;
             // 264 is 200 + 64. Once 64 bytes are erased, PALV stands at wordsAt + 200, so a
             // 264-byte span counted back from it starts at wordsAt - 64, before the words.
             const std::size_t wordsAt = findTag(b, "PALV") - 264;
             out.erase(out.begin() + static_cast<std::ptrdiff_t>(wordsAt), out.begin() + static_cast<std::ptrdiff_t>(wordsAt + 64));
             return out;
         },
         {}, 0, 0,
         [yearsKept](const CMarrowDoc& doc) {
             yearsKept(doc);
             EXPECT_EQ(doc.Early().ClnyList.size(), 1u);
             // The words that lie inside the CLNY are not taken a second time.
             EXPECT_EQ(doc.Early().PalvPrefixWords[0], 0u);
         }},
        {"DamagedFirstPalv",
         [](const ByteVector& b) { return withWord(b, findTag(b, "PALV") + 4, 0x7FFFFFFF); },
         {"PALV load error"}, 8 + 16, 1,
         [yearsKept](const CMarrowDoc& doc) {
             // The word after the tag is the section's length. With 0x7FFFFFFF there, the first
             // PALV is lost with its 8 + 16 bytes, yet the second is still found.
             yearsKept(doc);
             EXPECT_EQ(doc.Early().PalvList.size(), 1u);
         }},
        {"ReplayEntryWithADamagedTag",
         [](const ByteVector& b) { return withTag(b, findTag(b, "RPLE", findTag(b, "RPLE") + 4), "RPLX"); },
         // The failed entry takes one byte; the rest of it lies after the replay section.
         {"RPLE load error"}, 8 + 2 + 3, 1,
         [](const CMarrowDoc& doc) {
             // The list may hold empty slots for entries that were not read, so the check counts
             // null pointers instead of fixing a size: all but the first must be null.
             ASSERT_EQ(doc.Early().Rpls.Entries.size(), 1u);
             const auto& entries = doc.Early().Rpls.Entries[0]->Entries;
             ASSERT_FALSE(entries.empty());
             ASSERT_NE(entries[0], nullptr);
             EXPECT_EQ(entries[0]->Text, "x");
             EXPECT_EQ(std::count(entries.begin(), entries.end(), nullptr), static_cast<std::ptrdiff_t>(entries.size() - 1));
         }},
    };
}

class DamagedSaveTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedSaveTest, KeepsWhatIsSoundAndSavesStably)
{
    const DamageCase& c = GetParam();
    const ByteVector bytes = c.damage(buildSave(smallSave()));
    CollectingSink sink;
    const auto doc = loadSave(bytes, sink);
    EXPECT_EQ(sink.messages, c.messages);
    EXPECT_EQ(doc->GetLoadLoss().droppedBytes, c.droppedBytes);
    EXPECT_EQ(doc->GetLoadLoss().discardedRecords, c.discardedRecords);
    // A failed ASSERT inside kept leaves only that lambda; the rest of this test still runs.
    c.kept(*doc);

    // The comparison at the end is with this first written save, not with the damaged input, since
    // the dropped pieces are absent from it. Reopening it must raise no message at all.
    const ByteVector first = writeSave(*doc);
    CollectingSink again;
    const auto reopened = loadSave(first, again);
    EXPECT_TRUE(again.messages.empty());
    c.kept(*reopened);
    EXPECT_EQ(writeSave(*reopened), first);
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique,
// which binds the name field of every case.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedSaveTest, ::testing::ValuesIn(damageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes after a compressed stream follow the new stream as they were; only a save written
// uncompressed leaves them out, and says so.
TEST(DamagedSaveTest, BytesAfterACompressedStreamAreKeptWhenWrittenCompressed)
{
    const ByteVector plain = buildSave(smallSave());
    ByteVector file = implodeDcl(plain);
    const ByteVector appended(12, 0x5A);
    file.insert(file.end(), appended.begin(), appended.end());
    TempDir dir;
    const auto path = dir.path() / "appended.sav";
    writeFile(path.string(), file);

    auto doc = isolatedDocument();
    CollectingSink sink;
    ASSERT_TRUE(doc->OpenFile(path, sink));
    EXPECT_TRUE(doc->WasCompressed());
    EXPECT_EQ(doc->GetLoadLoss().droppedBytes, 0u);
    EXPECT_EQ(writeSave(*doc), plain);

    // The edit changes the content, so the tail has to follow a stream that differs from the one
    // opened.
    ASSERT_TRUE(doc->EditSeed(doc->GetRandomSeed() + 1));
    const ByteVector written = composeSaveFile(*doc);
    // Guards the iterator arithmetic below, which steps back 12 bytes from the end.
    ASSERT_GE(written.size(), appended.size());
    EXPECT_TRUE(std::equal(appended.begin(), appended.end(), written.end() - static_cast<std::ptrdiff_t>(appended.size())));
    std::size_t streamSize = 0;
    const auto expanded = explodeDcl(written, plain.size() * 2, &streamSize);
    ASSERT_TRUE(expanded.has_value());
    // The stream must end exactly where the 12 appended bytes begin, with nothing between them.
    EXPECT_EQ(streamSize, written.size() - appended.size());
    EXPECT_EQ(bytesLostInWriting(*doc, Compression::AsOpened), 0u);
    EXPECT_EQ(bytesLostInWriting(*doc, Compression::Uncompressed), appended.size());
}

} // namespace
} // namespace marrow
