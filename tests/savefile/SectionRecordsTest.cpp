/*
 * Checks that section records load from an image and save back byte for byte, and that damaged
 * input is refused with one message and a fixed result. The plain kinds share one parameterized
 * suite, in which a factory makes a fresh record of each kind behind a common interface. Owner
 * fields and the nested RPLS, RPLT and RPLE records have tests of their own. The usual path is to
 * build a section, load it with a collecting sink, save it to memory and compare.
 */
#include "savefile/MessageSink.h"
#include "savefile/Output.h"
#include "savefile/SectionRecords.h"
#include "support/SaveBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace marrow {
namespace {

using test::ByteVector;
using test::Bytes;
using test::plainSection;

// The record kinds differ in their tag only; each case makes its kind behind this face.
class AnyPlainRecord {
public:
    // make() hands records out as pointers to this base, so deleting them needs a virtual
    // destructor.
    virtual ~AnyPlainRecord() = default;
    virtual std::int32_t Load(Image image, std::size_t at, MessageSink& sink) = 0;
    [[nodiscard]] virtual ByteVector saved() const = 0;
    [[nodiscard]] virtual const CSectionRecord& record() const = 0;
};

template <typename Record>
class PlainRecordOf final : public AnyPlainRecord {
public:
    std::int32_t Load(Image image, std::size_t at, MessageSink& sink) override { return record_.Load(image, at, sink); }
    [[nodiscard]] ByteVector saved() const override
    {
        MemoryOutput out;
        record_.Save(out);
        return out.bytes;
    }
    [[nodiscard]] const CSectionRecord& record() const override { return record_; }

private:
    Record record_;
};

struct PlainCase {
    const char* tag;
    // What Load returns for a refused section. It depends on the kind: 1 for BITM, CNSL, FAXX and
    // TUTR, 0 for the others in the table.
    std::int32_t mismatchResult;
    std::function<std::unique_ptr<AnyPlainRecord>()> make;
};

template <typename Record>
PlainCase plain(const char* tag, std::int32_t mismatchResult)
{
    return {tag, mismatchResult, [] { return std::make_unique<PlainRecordOf<Record>>(); }};
}

// The type, tag and result in a row must belong together: the input is built from the tag, while
// the record that reads it comes from the type.
const PlainCase kPlainCases[] = {
    plain<CBITM>("BITM", 1), plain<CCITY>("CITY", 0), plain<CCLNY>("CLNY", 0), plain<CCNSL>("CNSL", 1),
    plain<CCONT>("CONT", 0), plain<CCTZN>("CTZN", 0), plain<CCULT>("CULT", 0), plain<CESPN>("ESPN", 0),
    plain<CFAXX>("FAXX", 1), plain<CPALV>("PALV", 0), plain<CTILE>("TILE", 0), plain<CTUTR>("TUTR", 1),
    plain<CUNIT>("UNIT", 0), plain<CWRLD>("WRLD", 0),
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.tag; }

class PlainRecordTest : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainRecordTest, RoundTripsBodiesOfEveryLength)
{
    for (const std::size_t length : {0u, 1u, 28u, 118u, 300u}) {
        const ByteVector section = plainSection(GetParam().tag, test::patternBody(length));
        ByteVector image = section;
        image.insert(image.end(), {0xEE, 0xEE});  // bytes after the section are not taken
        auto record = GetParam().make();
        CollectingSink sink;
        // Load returns the bytes it consumed: the body plus 4 for the tag and 4 for the length, so
        // 36 for a body of 28. The two trailing bytes do not count.
        EXPECT_EQ(record->Load(image, 0, sink), static_cast<std::int32_t>(length + 8));
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(record->saved(), section);
    }
}

TEST_P(PlainRecordTest, NeverLoadedSavesTagAndZeroLength)
{
    Bytes expected;
    expected.tag(GetParam().tag).u32(0);
    EXPECT_EQ(GetParam().make()->saved(), expected.data);
}

TEST_P(PlainRecordTest, RefusesWrongTagAndTruncatedSections)
{
    const std::string message = std::string(GetParam().tag) + " load error";
    std::string lowerTag = GetParam().tag;
    // Only the last letter changes, so "TILE" becomes "TILe" and a comparison of fewer than four
    // bytes would miss it.
    lowerTag[3] = static_cast<char>(lowerTag[3] + ('a' - 'A'));
    const ByteVector full = plainSection(GetParam().tag, test::patternBody(20));
    // The full section has 28 bytes, so the cuts leave 3, 6 and 27. In the last image, adding the
    // 8 frame bytes to 0xFFFFFFFF in 32 bits would wrap to 7, which would seem to fit.
    const std::vector<ByteVector> refused = {
        plainSection(lowerTag.c_str(), test::patternBody(20)),  // letter case counts
        ByteVector(full.begin(), full.begin() + 3),             // tag cut
        ByteVector(full.begin(), full.begin() + 6),             // length cut
        ByteVector(full.begin(), full.end() - 1),               // body one byte short
        Bytes().tag(GetParam().tag).u32(0xFFFFFFFF).data,      // length lies
    };
    for (const auto& image : refused) {
        auto record = GetParam().make();
        CollectingSink sink;
        EXPECT_EQ(record->Load(image, 0, sink), GetParam().mismatchResult);
        EXPECT_EQ(sink.messages, std::vector<std::string>{message});
        // A refused record must look as if never loaded, with neither the claimed length nor part
        // of a body kept.
        EXPECT_EQ(record->record().Length(), 0u);
        EXPECT_TRUE(record->record().Data.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(AllPlainKinds, PlainRecordTest, testing::ValuesIn(kPlainCases),
                         [](const auto& info) { return std::string(info.param.tag); });

TEST(OwnerFieldTest, TileOwnerIsUnsignedAndShortBodiesAreLeftAlone)
{
    CollectingSink sink;
    CTILE tile;
    ASSERT_EQ(tile.Load(test::tileOwnerSection(0xFF), 0, sink), 36);
    // Read as a signed byte, 0xFF would come out as -1, the result a unit gives below when its
    // body has no room for the owner.
    EXPECT_EQ(tile.GetOwner(), 255);

    CUNIT shortUnit;
    ASSERT_EQ(shortUnit.Load(plainSection("UNIT", ByteVector(22, 0)), 0, sink), 30);
    shortUnit.SetOwner(3);  // the field at 20..23 does not fit in 22 bytes
    EXPECT_EQ(shortUnit.Data, ByteVector(22, 0));
    EXPECT_EQ(shortUnit.GetOwner(), -1);
}

// --- Nested records -----------------------------------------------------------------

ByteVector rple(const std::string& text, std::uint32_t length = 2)
{
    return Bytes().tag("RPLE").u32(length).raw(test::patternBody(length)).text(text).data;
}

TEST(NestedRecordTest, RpleTakesItsTextAndItsZeroByte)
{
    for (const std::string text : {"", "x", "Caesar crossed"}) {
        const ByteVector image = rple(text);
        CRPLE record;
        CollectingSink sink;
        // The 9 is tag, length and the terminating zero (4 + 4 + 1), and the 2 is the body. Text
        // "x" therefore takes 12 bytes and an empty text 11.
        EXPECT_EQ(record.Load(image, 0, sink), static_cast<std::int32_t>(2 + text.size() + 9));
        EXPECT_EQ(record.Text, text);
        MemoryOutput out;
        record.Save(out);
        EXPECT_EQ(out.bytes, image);
    }
}

TEST(NestedRecordTest, RpleWithoutTerminatingZeroIsRefused)
{
    ByteVector image = rple("abc");
    // Drops the zero byte, so the text runs up to the end of the image and the search for its end
    // must stop there.
    image.pop_back();
    CRPLE record;
    CollectingSink sink;
    EXPECT_EQ(record.Load(image, 0, sink), 0);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"RPLE load error"});
}

TEST(NestedRecordTest, RplsRoundTripsNestedTurns)
{
    for (const test::RplsPlan& plan : {test::RplsPlan{{}}, test::RplsPlan{{{}}}, test::RplsPlan{{{"a", ""}, {}, {"long text"}}}}) {
        const ByteVector image = test::rplsSection(plan);
        CRPLS record;
        CollectingSink sink;
        EXPECT_EQ(record.Load(image, 0, sink), static_cast<std::int32_t>(image.size()));
        MemoryOutput out;
        record.Save(out);
        EXPECT_EQ(out.bytes, image);
        EXPECT_TRUE(sink.messages.empty());
    }
}

TEST(NestedRecordTest, EmptyCountsConsumeTheirFramesOnly)
{
    CollectingSink sink;
    CRPLT rplt;
    // An RPLT frame is tag, length and count, 4 bytes each, with the body standing between length
    // and count. RPLS has no length word, which makes its frame 8 bytes.
    EXPECT_EQ(rplt.Load(Bytes().tag("RPLT").u32(3).zeros(3).i32(0).data, 0, sink), 3 + 12);
    CRPLS rpls;
    EXPECT_EQ(rpls.Load(Bytes().tag("RPLS").i32(0).data, 0, sink), 8);
}

TEST(NestedRecordTest, FailedEntryIsDroppedAndTheCountWrittenMatchesWhatIsHeld)
{
    // Second entry has a wrong tag: it is discarded, the parent moves one byte on.
    const ByteVector good = rple("ok");
    ByteVector image = Bytes().tag("RPLT").u32(0).i32(2).raw(good).data;
    const ByteVector bad = {'X', 'P', 'L', 'E', 0, 0, 0, 0, 0, 0};  // room enough for the count
    image.insert(image.end(), bad.begin(), bad.end());
    CRPLT record;
    CollectingSink sink;
    // The good entry has 13 bytes (4 + 4 + 2 for its body, 2 for "ok", 1 for the zero), so the
    // result is 12 + 13 + 1 = 26.
    EXPECT_EQ(record.Load(image, 0, sink), static_cast<std::int32_t>(12 + good.size() + 1));
    EXPECT_EQ(sink.messages, std::vector<std::string>{"RPLE load error"});
    EXPECT_EQ(record.discardedEntries(), 1);
    MemoryOutput out;
    record.Save(out);
    // The count goes out as 1, not the 2 that was read; otherwise the next load would look for an
    // entry that is not there.
    EXPECT_EQ(out.bytes, Bytes().tag("RPLT").u32(0).i32(1).raw(good).data);
}

TEST(NestedRecordTest, LyingCountsAllocateNothingAndAreRefused)
{
    // Both counts are positive as signed 32-bit numbers, so they claim real entries, yet only 16
    // bytes follow them.
    for (const std::uint32_t count : {0x7FFFFFFFu, 0x10000000u}) {
        CollectingSink sink;
        CRPLS rpls;
        EXPECT_EQ(rpls.Load(Bytes().tag("RPLS").u32(count).zeros(16).data, 0, sink), 1);
        CRPLT rplt;
        EXPECT_EQ(rplt.Load(Bytes().tag("RPLT").u32(0).u32(count).zeros(16).data, 0, sink), 0);
        EXPECT_EQ(sink.messages, (std::vector<std::string>{"RPLS load error", "RPLT load error"}));
    }
    // A negative count reads no entries and round-trips as it was.
    CollectingSink sink;
    CRPLS rpls;
    // No entries are held here, so writing the number held would turn -3 into 0 and change the
    // file.
    const ByteVector negative = Bytes().tag("RPLS").i32(-3).data;
    EXPECT_EQ(rpls.Load(negative, 0, sink), 8);
    MemoryOutput out;
    rpls.Save(out);
    EXPECT_EQ(out.bytes, negative);
}

} // namespace
} // namespace marrow
