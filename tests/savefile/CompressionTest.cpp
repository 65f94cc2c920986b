// The game's compressed files: they open as the same document as their plain twins, are
// written back the way the game writes them, and a damaged or hostile stream is refused
// like any other bad file. Also what a load could not keep, on a file of a later format.

#include "savefile/DclCodec.h"
#include "savefile/ImageFile.h"
#include "document/SaveDocument.h"
#include "reference/LibstormDcl.h"
#include "support/DocTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <unistd.h>

namespace marrow {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// A folder of the test's own, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder()
        : path_(fs::temp_directory_path()
                / ("marrow-compression-" + std::to_string(::getpid()) + "-"
                   + testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] fs::path file(const std::string& name, const ByteVector& bytes) const
    {
        const fs::path path = path_ / name;
        writeFile(path.string(), bytes);
        return path;
    }
    [[nodiscard]] const fs::path& path() const noexcept { return path_; }

private:
    fs::path path_;
};

fs::path realFile(const char* name)
{
    return fs::path(MARROW_REALDATA_DIR) / name;
}

// The densest stream DCL allows: after one literal byte, repetitions of the longest
// length (518 bytes) at the nearest distance with the smallest dictionary, 22 bits each.
ByteVector densestStream(std::size_t repetitions)
{
    ByteVector stream{0x00, 0x04};
    std::uint32_t pending = 0;
    unsigned bits = 0;
    const auto put = [&](std::uint32_t value, unsigned count) {  // least significant bit first
        for (unsigned i = 0; i < count; ++i) {
            pending |= ((value >> i) & 1u) << bits;
            if (++bits == 8) {
                stream.push_back(static_cast<std::uint8_t>(pending));
                pending = 0;
                bits = 0;
            }
        }
    };
    put(0, 1);  // a literal, for the repetitions to repeat
    put(0x43, 8);
    for (std::size_t i = 0; i < repetitions; ++i) {
        put(1, 1);     // a repetition
        put(0, 7);     // length code 15
        put(0xFE, 8);  // its largest extra value: 518
        put(3, 2);     // distance code 0
        put(0, 4);     // low distance bits: distance 1
    }
    put(1, 1);  // end marker: length code 15 with extra value 0xFF
    put(0, 7);
    put(0xFF, 8);
    if (bits > 0)
        stream.push_back(static_cast<std::uint8_t>(pending));
    return stream;
}

ByteVector randomBytes(std::size_t n)
{
    std::mt19937 random(12345);
    ByteVector bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Runs of every length from 1 to 600 of changing bytes, each separated by a few random
// ones: repetitions of every length code and extra value, near and far.
ByteVector runsOfEveryLength()
{
    std::mt19937 random(777);
    ByteVector bytes;
    for (std::size_t length = 1; length <= 600; ++length) {
        bytes.insert(bytes.end(), length, static_cast<std::uint8_t>(length * 7));
        for (int i = 0; i < 3; ++i)
            bytes.push_back(static_cast<std::uint8_t>(random()));
    }
    return bytes;
}

// Stretches of zeros and of a two-byte pattern, 1 to 700 bytes long and often equally
// long, between a byte or two from a few: like a save's records, and what the search steps
// through a stretch at a time, so its choices among many equally good ones are pinned.
// Below 32 KB, on chains that pairs share; from there, on a chain per pair.
ByteVector stretchesOfOneByteAndTwo(std::size_t n)
{
    std::mt19937 random(static_cast<unsigned>(n));
    ByteVector bytes;
    while (bytes.size() < n) {
        const std::size_t length = random() % 3 == 0 ? 1 + random() % 700 : 1 + random() % 12;
        const bool pattern = random() % 2 == 0;
        for (std::size_t i = 0; i < length; ++i)
            bytes.push_back(pattern ? (i % 2 == 0 ? 'a' : 0x1C) : 0);
        for (unsigned i = 1 + random() % 2; i > 0; --i)
            bytes.push_back(static_cast<std::uint8_t>(1 + random() % 3));
    }
    return bytes;
}

// Text-like input: words drawn from a small vocabulary, repeated at every distance.
ByteVector repetitiveText(std::size_t n)
{
    static const char* const words[] = {"Rome ", "Carthage ", "settler ", "worker ", "the ", "gold ", "city ",
                                        "\0\0\0\x01", "turn ", "river "};
    std::mt19937 random(99);
    ByteVector bytes;
    while (bytes.size() < n) {
        const std::string word = words[random() % std::size(words)];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    bytes.resize(n);
    return bytes;
}

// Ends with two bytes whose longest earlier match lies beyond the reach of a 2-byte
// repetition (256 bytes) and is longer only past the end of the input.
ByteVector farTwoByteRepeatAtTheEnd()
{
    std::mt19937 random(3);
    ByteVector bytes(5000);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(20 + random() % 200);
    for (std::size_t k = 0; k < 600; ++k)
        bytes[bytes.size() - 4096 + k] = k % 2 == 0 ? 'a' : 'b';
    bytes[bytes.size() - 2] = 'a';
    bytes[bytes.size() - 1] = 'b';
    return bytes;
}

// Random bytes of about the square root of n values: about as many pairs as bytes, most
// of them recurring, so repetitions of 2 to 4 bytes abound. Below 32 KB the coder chains
// pairs in a table sized to the input, where such pairs often hash alike; the search must
// still find exactly what a chain per pair finds.
ByteVector pairsAsManyAsBytes(std::size_t n)
{
    std::mt19937 random(static_cast<unsigned>(n));
    const auto values = static_cast<unsigned>(std::sqrt(static_cast<double>(n)));
    ByteVector bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random() % values);
    return bytes;
}

// The game's dictionary for a stream, from its header.
DclDictionary dictionaryOf(const ByteVector& stream)
{
    return static_cast<DclDictionary>(stream.at(1));
}

// --- The codec --------------------------------------------------------------------------

struct PlainCase {
    const char* name;
    ByteVector bytes;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

std::vector<PlainCase> plainCases()
{
    return {
        {"Empty", {}},
        {"OneByte", {0x43}},
        {"JustPastTheLargestDictionary", patternBody(4097)},
        {"Random", randomBytes(100'000)},
        {"LongRunsOfZeros", ByteVector(1 << 20, 0)},
        {"RunsOfEveryLength", runsOfEveryLength()},
        {"StretchesOfOneByteAndTwo20000", stretchesOfOneByteAndTwo(20'000)},
        {"StretchesOfOneByteAndTwo60000", stretchesOfOneByteAndTwo(60'000)},
        {"RepetitiveText", repetitiveText(300'000)},
        {"FarTwoByteRepeatAtTheEnd", farTwoByteRepeatAtTheEnd()},
        {"PairsAsManyAsBytes200", pairsAsManyAsBytes(200)},
        {"PairsAsManyAsBytes300", pairsAsManyAsBytes(300)},
        {"PairsAsManyAsBytes5000", pairsAsManyAsBytes(5000)},
        {"PairsAsManyAsBytes20000", pairsAsManyAsBytes(20'000)},
        {"Save", buildSave(standardSave())},
    };
}

class DclRoundTripTest : public testing::TestWithParam<std::tuple<DclDictionary, PlainCase>> {};

TEST_P(DclRoundTripTest, ExpandsToTheBytesCompressed)
{
    const auto& [dictionary, plain] = GetParam();
    const ByteVector stream = implodeDcl(plain.bytes, dictionary);
    ASSERT_GE(stream.size(), 2u);
    EXPECT_EQ(stream[0], 0x00);
    EXPECT_EQ(stream[1], static_cast<std::uint8_t>(dictionary));
    EXPECT_TRUE(isDclStream(stream));

    const auto expanded = explodeDcl(stream, dclOutputLimit(stream.size(), kNoLimit));
    ASSERT_TRUE(expanded.has_value());
    EXPECT_EQ(*expanded, plain.bytes);
}

// The reference coder reads what we write, and we read what it writes.
TEST_P(DclRoundTripTest, AgreesWithTheReferenceCoderBothWays)
{
    const auto& [dictionary, plain] = GetParam();
    const ByteVector ours = implodeDcl(plain.bytes, dictionary);
    EXPECT_EQ(libstorm::explode(ours, kNoLimit), plain.bytes);

    const ByteVector theirs = libstorm::implode(plain.bytes, dictionary);
    EXPECT_EQ(ours, theirs) << "not the reference's choices";
    std::size_t streamSize = 0;
    EXPECT_EQ(explodeDcl(theirs, kNoLimit, &streamSize), plain.bytes);
    EXPECT_EQ(streamSize, theirs.size());
}

INSTANTIATE_TEST_SUITE_P(DclCodecTest, DclRoundTripTest,
                         testing::Combine(testing::Values(DclDictionary::Size1024, DclDictionary::Size2048,
                                                          DclDictionary::Size4096),
                                          testing::ValuesIn(plainCases())),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param).name) + "Dictionary"
                                 + std::to_string(64 << static_cast<int>(std::get<0>(info.param)));
                         });

TEST(DclCodecTest, GameFileExpandsToItsPlainTwinAndCompressesBackIdentically)
{
    const fs::path compressedPath = realFile("rules-v4-map-only.dcl.bic");
    const fs::path plainPath = realFile("rules-v4-map-only.bic");
    if (!fs::exists(compressedPath) || !fs::exists(plainPath))
        GTEST_SKIP() << "no real files in " << MARROW_REALDATA_DIR;
    const ByteVector plain = readFile(plainPath.string());

    const FileImage image = readFileImage(compressedPath);
    EXPECT_TRUE(image.compressed);
    EXPECT_EQ(image.bytes, plain);
    const FileImage plainImage = readFileImage(plainPath);
    EXPECT_FALSE(plainImage.compressed);
    EXPECT_TRUE(std::ranges::equal(plainImage.view(), plain));
    // What we write is what the game writes.
    EXPECT_EQ(implodeDcl(plain), readFile(compressedPath.string()));
}

// Every compressed file the game wrote expands as the reference expands it, and each
// coder expands the other's compression of it; the plain saves, compressed with the
// game's dictionary, likewise.
TEST(DclCodecTest, RealFilesAgreeWithTheReferenceCoder)
{
    if (!fs::is_directory(MARROW_REALDATA_DIR))
        GTEST_SKIP() << "no real files in " << MARROW_REALDATA_DIR;
    int compressedFiles = 0;
    for (const auto& entry : fs::directory_iterator(MARROW_REALDATA_DIR)) {
        const ByteVector file = readFile(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        ByteVector plain = file;
        DclDictionary dictionary = DclDictionary::Size4096;
        if (isDclStream(file)) {
            ++compressedFiles;
            std::size_t streamSize = 0;
            std::size_t referenceSize = 0;
            const auto expanded = explodeDcl(file, kNoLimit, &streamSize);
            ASSERT_TRUE(expanded.has_value());
            EXPECT_EQ(expanded, libstorm::explode(file, kNoLimit, &referenceSize));
            EXPECT_EQ(streamSize, referenceSize);
            plain = *expanded;
            dictionary = dictionaryOf(file);
        } else if (entry.path().extension() != ".sav") {
            continue;
        }
        const ByteVector ours = implodeDcl(plain, dictionary);
        EXPECT_EQ(libstorm::explode(ours, kNoLimit), plain);
        EXPECT_EQ(explodeDcl(libstorm::implode(plain, dictionary), kNoLimit), plain);
    }
    EXPECT_GT(compressedFiles, 0);
}

TEST(DclCodecTest, DensestStreamFitsItsLimit)
{
    // A limit tighter than the real best ratio would refuse genuine files.
    const ByteVector stream = densestStream(20'000);
    const auto expanded = explodeDcl(stream, dclOutputLimit(stream.size(), kNoLimit));
    ASSERT_TRUE(expanded.has_value());
    EXPECT_EQ(expanded->size(), 1 + 518u * 20'000);
}

TEST(DclCodecTest, LimitNeverExceedsTheImageSize)
{
    // Streams of 8.4 MB and more could expand past what an image may hold.
    EXPECT_EQ(dclOutputLimit(9'000'000, kMaxImageSize), kMaxImageSize);
    EXPECT_EQ(dclOutputLimit(kNoLimit, kMaxImageSize), kMaxImageSize);
}

TEST(DclCodecTest, OutputPastTheGivenMaximumIsRefused)
{
    for (const ByteVector& plain : {buildSave(standardSave()), ByteVector(518u * 300, 0)}) {
        const ByteVector stream = implodeDcl(plain);
        EXPECT_TRUE(explodeDcl(stream, plain.size()).has_value());
        EXPECT_FALSE(explodeDcl(stream, plain.size() - 1).has_value());
        EXPECT_FALSE(explodeDcl(stream, 0).has_value());
    }
}

// Whatever follows a stream is not its own: the stream's size is where its end marker
// is, whether the bytes after it are few or fill blocks of their own, and they change
// nothing that expands.
TEST(DclCodecTest, StreamEndsAtItsEndMarkerWhateverFollows)
{
    for (const PlainCase& plain : plainCases()) {
        const ByteVector stream = implodeDcl(plain.bytes);
        for (const std::size_t appended : {0u, 1u, 2u, 12u, 2047u, 2048u, 5000u}) {
            for (const std::uint8_t fill : {std::uint8_t(0x00), std::uint8_t(0xFF), std::uint8_t(0x5A)}) {
                ByteVector file = stream;
                file.insert(file.end(), appended, fill);
                std::size_t streamSize = 0;
                const auto expanded = explodeDcl(file, kNoLimit, &streamSize);
                ASSERT_TRUE(expanded.has_value()) << plain.name << " + " << appended;
                EXPECT_EQ(*expanded, plain.bytes) << plain.name << " + " << appended;
                EXPECT_EQ(streamSize, stream.size()) << plain.name << " + " << appended << " x " << int(fill);
            }
        }
    }
}

TEST(DclCodecTest, TruncatedStreamIsRefusedAtEveryLength)
{
    const ByteVector stream = implodeDcl(buildSave(standardSave()));
    for (std::size_t n = 0; n < stream.size(); ++n)
        EXPECT_FALSE(explodeDcl(std::span(stream).first(n), kNoLimit).has_value()) << "cut at " << n;
}

// A repetition must repeat bytes already written: the first item cannot be one, and no
// distance may reach before the start.
TEST(DclCodecTest, RepetitionBeforeTheStartIsRefused)
{
    ByteVector stream = densestStream(3);
    // Clear the literal's flag bit and byte: the stream then starts with a repetition
    // of distance 1, one bit earlier, and what follows still decodes.
    ByteVector early{0x00, 0x04};
    std::uint32_t pending = 0;
    unsigned bits = 0;
    for (std::size_t bit = 2 * 8 + 9; bit < stream.size() * 8; ++bit) {
        pending |= ((stream[bit / 8] >> (bit % 8)) & 1u) << bits;
        if (++bits == 8) {
            early.push_back(static_cast<std::uint8_t>(pending));
            pending = 0;
            bits = 0;
        }
    }
    early.push_back(static_cast<std::uint8_t>(pending));
    EXPECT_TRUE(explodeDcl(stream, kNoLimit).has_value());
    EXPECT_FALSE(explodeDcl(early, kNoLimit).has_value());
}

TEST(DclCodecTest, HeaderOtherThanBinaryWithAKnownDictionaryIsRefused)
{
    const ByteVector stream = implodeDcl(buildSave(standardSave()));
    const std::pair<std::uint8_t, std::uint8_t> headers[] = {
        {0x00, 0x03}, {0x00, 0x07}, {0x00, 0xFF}, {0x01, 0x06}, {0x02, 0x06}, {0x43, 0x49}};
    for (const auto& [mode, dictionary] : headers) {
        ByteVector damaged = stream;
        damaged[0] = mode;
        damaged[1] = dictionary;
        EXPECT_FALSE(isDclStream(damaged)) << int(mode) << " " << int(dictionary);
        EXPECT_FALSE(explodeDcl(damaged, kNoLimit).has_value()) << int(mode) << " " << int(dictionary);
    }
}

// --- Documents from compressed files ----------------------------------------------------

class CompressedFileTest : public testing::Test {
protected:
    [[nodiscard]] std::unique_ptr<CMarrowDoc> open(const fs::path& path, CollectingSink& sink, bool expectOpened = true)
    {
        auto doc = isolatedDocument();
        EXPECT_EQ(doc->OpenFile(path, sink), expectOpened) << path;
        return doc;
    }

    ScratchFolder folder_;
    ByteVector plain_ = buildSave(standardSave());
};

TEST_F(CompressedFileTest, CompressedSaveOpensAsTheSameDocument)
{
    CollectingSink plainSink;
    const auto plainDoc = open(folder_.file("plain.sav", plain_), plainSink);
    CollectingSink sink;
    const auto doc = open(folder_.file("packed.sav", implodeDcl(plain_)), sink);

    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(doc->WasCompressed());
    EXPECT_FALSE(plainDoc->WasCompressed());
    EXPECT_EQ(writeSave(*doc), writeSave(*plainDoc));
    EXPECT_EQ(writeSave(*doc), plain_);
}

struct SaveFormCase {
    const char* name;
    bool openedCompressed;
    Compression compression;
    bool writtenCompressed;
};

void PrintTo(const SaveFormCase& c, std::ostream* os) { *os << c.name; }

class SaveFormTest : public CompressedFileTest, public testing::WithParamInterface<SaveFormCase> {};

TEST_P(SaveFormTest, FollowsTheOpenedFileUnlessTold)
{
    const SaveFormCase& c = GetParam();
    CollectingSink sink;
    const auto doc = open(folder_.file("game.sav", c.openedCompressed ? implodeDcl(plain_) : plain_), sink);
    const fs::path target = folder_.path() / "saved.sav";
    saveDocument(*doc, target, c.compression);

    const ByteVector saved = readFile(target.string());
    if (c.writtenCompressed) {
        ASSERT_GE(saved.size(), 2u);
        EXPECT_EQ(saved[0], 0x00);
        EXPECT_EQ(saved[1], 0x06);
        EXPECT_EQ(explodeDcl(saved, kNoLimit), plain_);
    } else {
        EXPECT_EQ(saved, plain_);
    }
    CollectingSink reopenSink;
    EXPECT_EQ(open(target, reopenSink)->WasCompressed(), c.writtenCompressed);
}

INSTANTIATE_TEST_SUITE_P(CompressedFileTest, SaveFormTest,
                         testing::Values(SaveFormCase{"PlainAsOpened", false, Compression::AsOpened, false},
                                         SaveFormCase{"CompressedAsOpened", true, Compression::AsOpened, true},
                                         SaveFormCase{"PlainToCompressed", false, Compression::Compressed, true},
                                         SaveFormCase{"CompressedToPlain", true, Compression::Uncompressed, false},
                                         SaveFormCase{"CompressedStaysCompressed", true, Compression::Compressed, true},
                                         SaveFormCase{"PlainStaysPlain", false, Compression::Uncompressed, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The game's writer picks a dictionary size per file; a file goes back with the one it had.
TEST_F(CompressedFileTest, CompressedSaveKeepsItsDictionary)
{
    for (const DclDictionary dictionary : {DclDictionary::Size1024, DclDictionary::Size2048, DclDictionary::Size4096}) {
        SCOPED_TRACE(static_cast<int>(dictionary));
        const ByteVector stored = implodeDcl(plain_, dictionary);
        CollectingSink sink;
        const auto doc = open(folder_.file("game.sav", stored), sink);
        const fs::path target = folder_.path() / "saved.sav";
        saveDocument(*doc, target, Compression::AsOpened);
        EXPECT_EQ(readFile(target.string()), stored);
    }
}

// The page hands the core a file's bytes, not a path: they open as the file does.
TEST_F(CompressedFileTest, BytesInMemoryOpenAsTheFileHoldingThem)
{
    ByteVector withTrailing = implodeDcl(plain_, DclDictionary::Size1024);
    withTrailing.insert(withTrailing.end(), {1, 2, 3});
    const struct {
        const char* name;
        ByteVector stored;
    } cases[] = {{"plain", plain_},
                 {"compressed", implodeDcl(plain_, DclDictionary::Size2048)},
                 {"compressed with bytes after the stream", withTrailing},
                 {"no save", ByteVector{'C', 'I', 'V', '3'}},
                 {"empty", ByteVector{}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectingSink fileSink;
        auto fromFile = isolatedDocument();
        const bool fileOpened = fromFile->OpenFile(folder_.file("game.sav", c.stored), fileSink);

        platform::ImageBuffer held(c.stored.size());
        std::copy(c.stored.begin(), c.stored.end(), held.data());
        CollectingSink sink;
        auto fromBytes = isolatedDocument();
        EXPECT_EQ(fromBytes->OpenImage(imageFromStoredBytes(std::move(held), c.stored.size()), sink), fileOpened);

        EXPECT_EQ(sink.messages, fileSink.messages);
        EXPECT_EQ(fromBytes->WasCompressed(), fromFile->WasCompressed());
        EXPECT_EQ(fromBytes->CompressedDictionary(), fromFile->CompressedDictionary());
        EXPECT_EQ(fromBytes->GetLoadLoss().droppedBytes, fromFile->GetLoadLoss().droppedBytes);
        if (fileOpened) {
            EXPECT_EQ(writeSave(*fromBytes), writeSave(*fromFile));
        }
    }
}

struct DamagedCase {
    const char* name;
    ByteVector (*damage)(ByteVector stream);
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedFileTest : public CompressedFileTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, IsRefusedAsAnInvalidSave)
{
    const fs::path path = folder_.file("damaged.sav", GetParam().damage(implodeDcl(plain_)));
    CollectingSink sink;
    const auto doc = open(path, sink, false);
    EXPECT_EQ(sink.messages, std::vector<std::string>{CMarrowDoc::kInvalidSaveMessage});
    EXPECT_FALSE(doc->WasCompressed());
}

INSTANTIATE_TEST_SUITE_P(
    CompressedFileTest, DamagedFileTest,
    testing::Values(DamagedCase{"HeaderOnly", [](ByteVector s) { return ByteVector(s.begin(), s.begin() + 2); }},
                    DamagedCase{"CutInHalf",
                                [](ByteVector s) {
                                    s.resize(s.size() / 2);
                                    return s;
                                }},
                    DamagedCase{"LastByteMissing",
                                [](ByteVector s) {
                                    s.pop_back();
                                    return s;
                                }},
                    DamagedCase{"UnknownDictionary",
                                [](ByteVector s) {
                                    s[1] = 0x07;
                                    return s;
                                }},
                    DamagedCase{"BitsFlippedThroughout",
                                [](ByteVector s) {
                                    for (std::size_t i = 2; i < s.size(); i += 7)
                                        s[i] = static_cast<std::uint8_t>(~s[i]);
                                    return s;
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompressedFileTest, CompressedDefaultRulesStandInForHeaderOnlyRules)
{
    SavePlan plan = standardSave();
    plan.rules.headerOnly = true;
    const ByteVector save = buildSave(plan);
    RulesPlan defaults = plan.rules;
    defaults.headerOnly = false;

    struct Case {
        const char* name;
        ByteVector file;
        RulesSource source;
    };
    ByteVector cut = implodeDcl(rulesBlock(defaults));
    cut.resize(cut.size() - 1);
    const Case cases[] = {{"Intact", implodeDcl(rulesBlock(defaults)), RulesSource::Default},
                          {"Damaged", cut, RulesSource::None}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)folder_.file("civ3mod.bic", c.file);
        auto doc = std::make_unique<CMarrowDoc>();
        doc->SetInstallFolderFinder([this] { return std::optional<fs::path>(folder_.path()); });
        CollectingSink sink;
        ASSERT_TRUE(doc->OpenFile(folder_.file("game.sav", save), sink));
        EXPECT_EQ(doc->Early().Bic.GetRulesSource(), c.source);
        if (c.source == RulesSource::Default) {
            EXPECT_TRUE(sink.messages.empty());
            EXPECT_EQ(doc->Early().TechCount, defaults.techs);
            EXPECT_EQ(writeSave(*doc), save);
        }
    }
}

// --- What a load could not keep ---------------------------------------------------------

TEST(LoadLossTest, BuilderSaveLosesNothing)
{
    const ScratchFolder folder;
    CollectingSink sink;
    const auto doc = isolatedDocument();
    ASSERT_TRUE(doc->OpenFile(folder.file("game.sav", buildSave(standardSave())), sink));
    EXPECT_EQ(doc->GetLoadLoss().droppedBytes, 0u);
    EXPECT_EQ(doc->GetLoadLoss().discardedRecords, 0u);
}

} // namespace
} // namespace marrow
