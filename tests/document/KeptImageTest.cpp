// The document keeps the file image and plain records view their bytes in it: an edit
// copies the record's bytes first, and never changes the image.

#include "records/DocumentFixture.h"
#include "support/DocTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace marrow {
namespace {

namespace fs = std::filesystem;
using namespace test;

ByteVector imageOf(const CMarrowDoc& doc)
{
    const Image image = doc.KeptImageBytes();
    return ByteVector(image.begin(), image.end());
}

// A save file of the test's own, removed afterwards.
class ScratchSave {
public:
    explicit ScratchSave(const ByteVector& bytes)
        : path_(fs::temp_directory_path()
                / ("marrow-keptimage-" + std::to_string(::getpid()) + "-"
                   + testing::UnitTest::GetInstance()->current_test_info()->name() + ".sav"))
    {
        writeFile(path_.string(), bytes);
    }
    ~ScratchSave()
    {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    ScratchSave(const ScratchSave&) = delete;
    ScratchSave& operator=(const ScratchSave&) = delete;

    [[nodiscard]] const fs::path& path() const noexcept { return path_; }
    [[nodiscard]] std::unique_ptr<CMarrowDoc> open() const
    {
        auto doc = isolatedDocument();
        CollectingSink sink;
        if (!doc->OpenFile(path_, sink))
            throw std::runtime_error("scratch save did not open");
        return doc;
    }

private:
    fs::path path_;
};

TEST(KeptImageTest, EditsNeverChangeTheImage)
{
    const ByteVector original = buildSave(standardSave());
    const auto doc = openDocument(original);
    ASSERT_EQ(imageOf(*doc), original);
    ASSERT_TRUE(doc->Early().TileList[0].Data.viewsImage());

    struct Edit {
        const char* what;
        std::function<void(CMarrowDoc&)> apply;
    };
    const std::vector<Edit> edits = {
        {"tile owner", [](CMarrowDoc& d) { d.Early().TileList[0].SetOwner(5); }},
        {"the same tile owner again", [](CMarrowDoc& d) { d.Early().TileList[0].SetOwner(6); }},
        {"tile masks", [](CMarrowDoc& d) { d.Early().TileList[2].ExchangeSlotBits(1, 3); }},
        {"unit owner", [](CMarrowDoc& d) { d.Early().UnitList[0].SetOwner(4); }},
        {"the same unit owner again", [](CMarrowDoc& d) { d.Early().UnitList[0].SetOwner(2); }},
        {"colony owner", [](CMarrowDoc& d) { d.Early().ClnyList[0].SetOwner(7); }},
        {"treasury", [](CMarrowDoc& d) { d.EditGold(1, 12345); }},
        {"exchange of two slots", [](CMarrowDoc& d) { d.Early().ExchangePlayerSlots(3, 4); }},
    };
    for (const auto& edit : edits) {
        edit.apply(*doc);
        EXPECT_EQ(imageOf(*doc), original) << edit.what;
    }
    // The second edit of a field edits the record's own copy, not the image's bytes again.
    EXPECT_EQ(doc->Early().TileList[0].GetOwner(), 6);
    EXPECT_EQ(doc->Early().UnitList[0].GetOwner(), 2);
    EXPECT_FALSE(doc->Early().TileList[0].Data.viewsImage());
    EXPECT_EQ(savedBytes(doc->Early().TileList[0]), tileOwnerSection(6));
    // Records no edit reached still view the image.
    EXPECT_TRUE(doc->Early().TileList[4].Data.viewsImage());
}

TEST(KeptImageTest, CopiesOfARecordEditIndependently)
{
    const auto doc = openDocument(buildSave(standardSave()));
    doc->Early().TileList[0].SetOwner(5);
    CTILE copy = doc->Early().TileList[0];   // shares the edited bytes until one of them is edited
    CTILE viewing = doc->Early().TileList[1];  // shares the image
    doc->Early().TileList[0].SetOwner(6);
    copy.SetOwner(9);
    viewing.SetOwner(8);
    EXPECT_EQ(doc->Early().TileList[0].GetOwner(), 6);
    EXPECT_EQ(copy.GetOwner(), 9);
    EXPECT_EQ(viewing.GetOwner(), 8);
    EXPECT_EQ(doc->Early().TileList[1].GetOwner(), 3);
    EXPECT_TRUE(doc->Early().TileList[1].Data.viewsImage());
}

// A record edited owns its bytes, so a copy of it outlives the document; one that was
// not edited views the image the document keeps. Under the sanitizers: a copy of an
// edited record that still pointed into the image reads freed memory here.
TEST(KeptImageTest, EditedRecordsOwnTheirBytesBeyondTheDocument)
{
    const SavePlan plan = standardSave();
    const ScratchSave file(buildSave(plan));
    auto doc = file.open();
    doc->Early().TileList[1].SetOwner(4);
    doc->Early().UnitList[0].SetOwner(2);
    const CTILE tile = doc->Early().TileList[1];
    const CUNIT unit = doc->Early().UnitList[0];
    ASSERT_FALSE(tile.Data.viewsImage() || unit.Data.viewsImage());
    doc.reset();
    EXPECT_EQ(savedBytes(tile), tileOwnerSection(4));
    EXPECT_EQ(CUNIT(unit).GetOwner(), 2);
}

// A document that opens a file again drops its old records with their image; the new
// ones view the new image and write what the file holds.
TEST(KeptImageTest, OpeningAgainViewsTheNewImage)
{
    const SavePlan plan = standardSave();
    const ScratchSave file(buildSave(plan));
    auto doc = file.open();
    doc->Early().TileList[1].SetOwner(4);
    CollectingSink sink;
    ASSERT_TRUE(doc->OpenFile(file.path(), sink));
    const Image image = doc->KeptImageBytes();
    ASSERT_EQ(doc->Early().TileList.size(), plan.tiles.size());
    for (std::size_t i = 0; i < plan.tiles.size(); ++i) {
        const auto section = doc->Early().TileList[i].unchangedSection();
        ASSERT_FALSE(section.empty()) << "tile " << i;
        EXPECT_TRUE(section.data() >= image.data() && section.data() + section.size() <= image.data() + image.size())
            << "tile " << i;
        EXPECT_EQ(savedBytes(doc->Early().TileList[i]), plan.tiles[i]) << "tile " << i;
    }
}

// The copy of a record whose body ends the image must not read past it.
TEST(KeptImageTest, CopyOnWriteOfTheLastSectionOfTheImage)
{
    struct Case {
        const char* what;
        ByteVector section;
        std::function<void(CTILE&)> edit;
        ByteVector expected;
    };
    const std::vector<Case> cases = {
        {"owner tile", tileOwnerSection(3), [](CTILE& t) { t.SetOwner(8); }, tileOwnerSection(8)},
        {"mask tile", tileMaskSection({0b0010, 0, 0, 0b0110}), [](CTILE& t) { t.ExchangeSlotBits(1, 2); },
         tileMaskSection({0b0100, 0, 0, 0b0110})},
    };
    constexpr std::size_t kHeaderSize = 10;  // "CIV3", a zero byte, the rest zeros too
    for (const auto& c : cases) {
        ByteVector save(kHeaderSize + c.section.size(), 0);
        std::memcpy(save.data(), "CIV3", 4);
        std::copy(c.section.begin(), c.section.end(), save.begin() + kHeaderSize);
        const ScratchSave file(save);
        CollectingSink sink;
        // Kept as read from the file, and copied from a passing buffer.
        std::vector<std::pair<const char*, std::unique_ptr<CMarrowDoc>>> docs;
        docs.emplace_back("opened", file.open());
        docs.emplace_back("read from a buffer", loadSave(save, sink));
        for (auto& [how, doc] : docs) {
            ASSERT_EQ(doc->Early().TileList.size(), 1u) << c.what << ", " << how;
            CTILE& tile = doc->Early().TileList[0];
            const Image image = doc->KeptImageBytes();
            ASSERT_EQ(tile.Data.end(), image.data() + image.size()) << c.what << ", " << how;
            c.edit(tile);
            EXPECT_EQ(savedBytes(tile), c.expected) << c.what << ", " << how;
            EXPECT_EQ(imageOf(*doc), save) << c.what << ", " << how;
            const ByteVector written = writeSave(*doc);
            const std::size_t at = findTag(written, "TILE");
            ASSERT_LT(at, written.size()) << c.what << ", " << how;
            EXPECT_EQ(ByteVector(written.begin() + static_cast<std::ptrdiff_t>(at),
                                 written.begin() + static_cast<std::ptrdiff_t>(at + c.expected.size())),
                      c.expected)
                << c.what << ", " << how;
        }
    }
}

} // namespace
} // namespace marrow
