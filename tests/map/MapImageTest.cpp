// The map of a later save: a small world composed by the builder with known terrain, a
// river, owned land, a city and a colony, read back square by square and drawn; maps the
// walk or the reader refuse; and every real later save drawn whole.

#include "map/MapImage.h"
#include "map/WorldMap.h"
#include "savefile/ByteOrder.h"
#include "savefile/ImageFile.h"
#include "support/DocTesting.h"
#include "support/LaterSaveBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace marrow {
namespace {

using map::Rgba;
using map::Terrain;
using test::ByteVector;

constexpr std::int32_t kWidth = 8;
constexpr std::int32_t kHeight = 6;
constexpr std::int32_t kScale = 8;

// A builder save with every square patched: ocean, nobody's, no river, no resource,
// unless a test says otherwise.
class SmallWorld {
public:
    SmallWorld()
    {
        plan_.width = kWidth;
        plan_.height = kHeight;
        bytes_ = test::buildLaterSave(plan_);
        offsets_ = test::laterOffsets(plan_);
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = y % 2; x < kWidth; x += 2)
                square(x, y, Terrain::Ocean);
    }

    void square(std::int32_t x, std::int32_t y, Terrain terrain, std::uint8_t owner = 0, std::uint8_t rivers = 0,
                std::int32_t resource = -1)
    {
        const auto& tiles = offsets_.tiles.at(static_cast<std::size_t>(y * (kWidth / 2) + x / 2));
        std::uint8_t* main = bytes_.data() + tiles[0];
        main[0] = rivers;
        main[1] = owner;
        le::store32(main + 4, static_cast<std::uint32_t>(resource));
        std::uint8_t* detail = bytes_.data() + tiles[1];
        le::store32(detail, 0);
        detail[5] = static_cast<std::uint8_t>(static_cast<int>(terrain) << 4 | 1);  // base terrain in the low nibble
    }
    void city(std::int32_t x, std::int32_t y, std::uint8_t owner, const std::string& name)
    {
        std::uint8_t* record = bytes_.data() + offsets_.cityRecords.at(0);
        le::store16(record + 4, static_cast<std::uint16_t>(x));
        le::store16(record + 6, static_cast<std::uint16_t>(y));
        record[8] = owner;
        record[9] = 'Z';  // leftover text after the owner byte, as real saves hold
        std::uint8_t* text = bytes_.data() + offsets_.cityNames.at(0);
        std::fill_n(text, 24, std::uint8_t{0});
        std::copy(name.begin(), name.end(), text);
    }
    void colony(std::int32_t x, std::int32_t y, std::int32_t owner)
    {
        std::uint8_t* record = bytes_.data() + offsets_.colonies.at(0);
        le::store32(record + 4, static_cast<std::uint32_t>(x));
        le::store32(record + 8, static_cast<std::uint32_t>(y));
        le::store32(record + 12, static_cast<std::uint32_t>(owner));
    }
    void worldSize(std::int32_t width, std::int32_t height)
    {
        le::store32(bytes_.data() + offsets_.worldBody + 4, static_cast<std::uint32_t>(width));
        le::store32(bytes_.data() + offsets_.worldBody + 24, static_cast<std::uint32_t>(height));
    }

    [[nodiscard]] const ByteVector& bytes() const { return bytes_; }

private:
    test::LaterSavePlan plan_;
    ByteVector bytes_;
    test::LaterOffsets offsets_;
};

// The world the picture tests look at. Slot 1 (Romans) owns a grassland with a city and
// a river along its south-east edge, the plains across that river and the grassland to
// its south-west; slot 2 (Greeks) has a colony on unowned hills.
SmallWorld populatedWorld()
{
    SmallWorld world;
    world.square(2, 2, Terrain::Grassland, 1, map::river::kSouthEast);
    world.square(3, 3, Terrain::Plains, 1, map::river::kNorthWest);
    world.square(1, 3, Terrain::Grassland, 1);
    world.square(5, 3, Terrain::Hills);
    world.square(4, 2, Terrain::Desert, 0, 0, 0);
    world.square(1, 1, Terrain::Forest);
    world.square(6, 2, Terrain::Tundra);
    world.square(4, 4, Terrain::Mountains);
    world.square(6, 4, Terrain::Grassland);
    world.square(0, 0, Terrain::Coast);
    world.city(2, 2, 1, "Roma");
    world.colony(5, 3, 2);
    return world;
}

struct Opened {
    std::unique_ptr<CMarrowDoc> doc;
    map::MapReading reading;
};

Opened open(const ByteVector& bytes)
{
    CollectingSink sink;
    bool accepted = false;
    Opened opened;
    opened.doc = test::loadSave(bytes, sink, &accepted);
    EXPECT_TRUE(accepted);
    opened.reading = map::readWorldMap(*opened.doc);
    return opened;
}

// The pixel a little west of a square's centre: inside it, clear of its edges and of a
// city's mark.
Rgba besideCentre(const map::MapPicture& picture, std::int32_t x, std::int32_t y)
{
    return picture.pixel(kScale * (x + 1) - kScale / 2 - 1, kScale * (y + 1));
}

bool between(std::uint8_t value, std::uint8_t a, std::uint8_t b)
{
    return value >= std::min(a, b) && value <= std::max(a, b);
}

TEST(MapImageTest, DrawsTerrainRiversTerritoryCityAndColony)
{
    const SmallWorld world = populatedWorld();
    const Opened opened = open(world.bytes());
    ASSERT_TRUE(opened.reading.map) << opened.reading.why;
    const map::WorldMap& world0 = *opened.reading.map;
    const auto picture = map::renderMap(world0, kScale);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, kScale * (kWidth + 1));
    EXPECT_EQ(picture->height, kScale * (kHeight + 1));

    // Unowned squares show their terrain's colour.
    for (const auto& [x, y, terrain] : std::vector<std::tuple<int, int, Terrain>>{
             {1, 1, Terrain::Forest}, {6, 2, Terrain::Tundra}, {4, 4, Terrain::Mountains}, {6, 4, Terrain::Grassland},
             {0, 0, Terrain::Coast}, {7, 5, Terrain::Ocean}, {4, 2, Terrain::Desert}}) {
        SCOPED_TRACE(testing::Message() << "square " << x << "," << y);
        EXPECT_EQ(besideCentre(*picture, x, y), map::terrainColour(terrain));
    }

    // Owned grassland is tinted towards the owner's colour; the same grassland unowned is not.
    const Rgba grass = map::terrainColour(Terrain::Grassland);
    const Rgba own = map::ownerColour(1);
    const Rgba tinted = besideCentre(*picture, 1, 3);
    EXPECT_NE(tinted, grass);
    EXPECT_TRUE(between(tinted.r, grass.r, own.r) && between(tinted.g, grass.g, own.g) && between(tinted.b, grass.b, own.b));
    // A solid line where the territory ends (towards the ocean at 3,1), none inside it
    // (towards 1,3, also slot 1's).
    EXPECT_EQ(picture->pixel(27, 20), own);
    EXPECT_EQ(picture->pixel(20, 27), tinted);

    // The river on the edge 2,2 | 3,3, drawn from both sides; not on the edge 2,2 | 1,3.
    EXPECT_EQ(picture->pixel(27, 27), map::kRiverColour);
    EXPECT_EQ(picture->pixel(28, 28), map::kRiverColour);
    EXPECT_NE(picture->pixel(20, 27), map::kRiverColour);

    // The city's and the colony's marks at their squares' centres.
    EXPECT_EQ(picture->pixel(kScale * 3, kScale * 3), map::kCityColour);
    EXPECT_EQ(picture->pixel(kScale * 6, kScale * 4), map::kColonyColour);
    EXPECT_NE(picture->pixel(kScale * 7, kScale * 3), map::kCityColour);

    // Outside every square the picture is transparent.
    EXPECT_EQ(picture->pixel(0, 0).a, 0);
    EXPECT_EQ(picture->pixel(picture->width - 1, 0).a, 0);

    // Reading and drawing changed nothing.
    EXPECT_FALSE(opened.doc->IsModified());
    EXPECT_EQ(test::writeSave(*opened.doc), world.bytes());
}

TEST(MapImageTest, DescribesEachSquareForItsTooltip)
{
    const Opened opened = open(populatedWorld().bytes());
    ASSERT_TRUE(opened.reading.map) << opened.reading.why;
    const map::WorldMap& world = *opened.reading.map;

    const auto city = world.describe(2, 2);
    ASSERT_TRUE(city);
    EXPECT_EQ(city->terrain, Terrain::Grassland);
    EXPECT_EQ(city->owner, 1);
    EXPECT_EQ(city->ownerName, "Romans");
    EXPECT_TRUE(city->hasCity);
    EXPECT_EQ(city->cityName, "Roma");
    EXPECT_FALSE(city->hasColony);

    const auto colony = world.describe(5, 3);
    ASSERT_TRUE(colony);
    EXPECT_EQ(colony->owner, 0);
    EXPECT_TRUE(colony->hasColony);
    EXPECT_EQ(colony->colonyOwner, 2);
    EXPECT_EQ(colony->colonyOwnerName, "Greeks");

    const auto resource = world.describe(4, 2);
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->resource, 0);
    EXPECT_EQ(resource->resourceName, "Resource0");
    EXPECT_EQ(world.describe(6, 2)->resource, -1);

    // Only squares of the grid exist.
    EXPECT_FALSE(world.describe(3, 2));
    EXPECT_FALSE(world.describe(-1, 1));
    EXPECT_FALSE(world.describe(kWidth, 0));
    EXPECT_FALSE(world.describe(0, kHeight));

    // The legend's civilisations: the city's and the territory's owner, and the colony's.
    ASSERT_EQ(world.owners().size(), 2u);
    EXPECT_EQ(world.owners()[0].slot, 1);
    EXPECT_EQ(world.owners()[1].name, "Greeks");
}

TEST(MapImageTest, EverySquareIsFoundUnderItsOwnPixels)
{
    const Opened opened = open(populatedWorld().bytes());
    ASSERT_TRUE(opened.reading.map);
    const map::WorldMap& world = *opened.reading.map;

    // At one pixel per half square each square has exactly two pixels: none shared, none lost.
    const auto small = map::renderMap(world, 1);
    ASSERT_TRUE(small);
    int opaque = 0;
    for (std::int32_t y = 0; y < small->height; ++y)
        for (std::int32_t x = 0; x < small->width; ++x)
            opaque += small->pixel(x, y).a != 0 ? 1 : 0;
    EXPECT_EQ(opaque, kWidth * kHeight);

    // The point under the mouse finds the square drawn there, its centre and near its corners.
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = y % 2; x < kWidth; x += 2) {
            for (const auto& [du, dv] : std::vector<std::pair<double, double>>{{0, 0}, {0.9, 0}, {0, -0.9}, {-0.45, 0.45}}) {
                const auto found = map::squareAtPoint(world, x + 1 + du, y + 1 + dv);
                ASSERT_TRUE(found) << x << "," << y;
                EXPECT_EQ(found->x, x);
                EXPECT_EQ(found->y, y);
            }
        }
    }
    EXPECT_FALSE(map::squareAtPoint(world, 0.1, 0.1));
    EXPECT_FALSE(map::squareAtPoint(world, kWidth + 0.9, 0.2));
    EXPECT_FALSE(map::squareAtPoint(world, 1e300, -1e300));

    EXPECT_FALSE(map::renderMap(world, 0));
    EXPECT_FALSE(map::renderMap(world, map::kMaximumScale + 1));
}

struct RefusedMap {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    bool walkStops;  // the walk itself refuses the map, and the save opens read-only
};

void PrintTo(const RefusedMap& c, std::ostream* os) { *os << c.name; }

class RefusedMapTest : public testing::TestWithParam<RefusedMap> {};

TEST_P(RefusedMapTest, ThereIsNoMapAndTheReasonIsGiven)
{
    SmallWorld world;
    world.worldSize(GetParam().width, GetParam().height);
    const Opened opened = open(world.bytes());
    EXPECT_EQ(opened.doc->IsReadOnly(), GetParam().walkStops);
    EXPECT_FALSE(opened.reading.map);
    EXPECT_FALSE(opened.reading.why.empty());
}

// The file holds 8 x 6 / 2 = 24 squares.
INSTANTIATE_TEST_SUITE_P(Sizes, RefusedMapTest,
                         testing::Values(RefusedMap{"WiderThanItsSquares", 10, 6, true},
                                         RefusedMap{"ShorterThanItsSquares", 8, 4, true},
                                         RefusedMap{"NoSquares", 0, 6, true},
                                         RefusedMap{"OddWidthOfTheSameCount", 3, 16, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MapImageTest, AnEarlySaveHasNoMap)
{
    CollectingSink sink;
    const auto early = test::loadSave(test::buildSave(test::standardSave()), sink);
    const map::MapReading reading = map::readWorldMap(*early);
    EXPECT_FALSE(reading.map);
    EXPECT_NE(reading.why.find("early generation"), std::string::npos);
}

// --- The game's own saves -----------------------------------------------------------------

namespace fs = std::filesystem;

class RealMapTest : public testing::TestWithParam<const char*> {};

TEST_P(RealMapTest, DrawsTheWholeMap)
{
    const fs::path path = fs::path(MARROW_REALDATA_DIR) / GetParam();
    if (!fs::exists(path))
        GTEST_SKIP() << "no " << path;
    const FileImage image = readFileImage(path);
    const auto view = image.view();
    const Opened opened = open(ByteVector(view.begin(), view.end()));
    ASSERT_TRUE(opened.reading.map) << opened.reading.why;
    const map::WorldMap& world = *opened.reading.map;
    const auto picture = map::renderMap(world, 1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, world.width() + 1);

    // Every square is drawn once; the world has land and water; every city and colony
    // stands on a square of its own.
    int opaque = 0;
    for (std::size_t i = 3; i < picture->rgba.size(); i += 4)
        opaque += picture->rgba[i] != 0 ? 1 : 0;
    EXPECT_EQ(opaque, world.width() * world.height());
    std::map<Terrain, int> terrains;
    int cities = 0;
    int colonies = 0;
    for (std::int32_t y = 0; y < world.height(); ++y) {
        for (std::int32_t x = y % 2; x < world.width(); x += 2) {
            const map::Square& square = *world.at(x, y);
            ++terrains[square.terrain];
            cities += square.city >= 0 ? 1 : 0;
            colonies += square.colony >= 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(terrains.count(Terrain::Unknown), 0u);
    EXPECT_GT(terrains[Terrain::Ocean], 0);
    EXPECT_GT(terrains[Terrain::Grassland], 0);
    EXPECT_EQ(cities, static_cast<int>(world.cities().size()));
    EXPECT_EQ(colonies, static_cast<int>(world.colonies().size()));
    for (const map::City& city : world.cities()) {
        EXPECT_FALSE(city.name.empty());
        EXPECT_NE(world.at(city.x, city.y)->owner, 0) << city.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RealMapTest,
                         testing::Values("later-format-save.sav", "later-gen-large-map.sav", "later-gen-subversion8.sav",
                                         "later-gen-turn120-colony.sav", "later-gen-turn289.sav",
                                         "later-gen-turn594-victory.sav"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                             return name;
                         });

} // namespace
} // namespace marrow
