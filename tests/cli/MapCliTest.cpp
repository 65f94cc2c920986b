// marrow-cli map: the PNG holds exactly the core's picture; saves without a map and bad
// scales are refused, and a refused run leaves the output as it was.

#include "CliRunner.h"
#include "map/MapImage.h"
#include "support/DocTesting.h"
#include "support/LaterSaveBuilder.h"

#include <png.h>

#include <gtest/gtest.h>

namespace {

using namespace marrow::test;
using clitest::CliRun;
using clitest::runCli;

// Runs the map command and decodes its PNG with libpng, to compare size and pixels with the
// picture the core renders from the same save. A decoded file that libpng rejects comes back with
// zero size and no pixels, so the comparison fails without a separate error path. The refusal runs
// put an old file at the output path first and expect its bytes unchanged afterwards.
struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

DecodedPng decodePng(const ByteVector& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    DecodedPng decoded;
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0)
        return decoded;
    // The format must be set before the buffer is sized, because PNG_IMAGE_SIZE works from it:
    // with RGBA, four bytes for each pixel.
    image.format = PNG_FORMAT_RGBA;
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr) == 0) {
        decoded.rgba.clear();
        return decoded;
    }
    decoded.width = image.width;
    decoded.height = image.height;
    return decoded;
}

class MapCliTest : public clitest::CliFolderTest {};

TEST_F(MapCliTest, WritesTheCoresPictureAsPng)
{
    LaterSavePlan plan;
    plan.width = 6;
    plan.height = 4;
    const ByteVector save = buildLaterSave(plan);
    const CliRun run = runCli({"map", file("later.sav", save), "-o", path("map.png"), "--scale", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    marrow::CollectingSink sink;
    const auto doc = loadSave(save, sink);
    const auto reading = marrow::map::readWorldMap(*doc);
    // The map and the picture are both optional, so each is asserted before it is used.
    ASSERT_TRUE(reading.map);
    const auto expected = marrow::map::renderMap(*reading.map, 3);
    ASSERT_TRUE(expected);
    const DecodedPng png = decodePng(readFile(path("map.png").toStdString()));
    // The picture is one unit larger than the 6 by 4 map each way: 3 * 7 = 21 by 3 * 5 = 15
    // pixels.
    EXPECT_EQ(png.width, 3u * 7u);
    EXPECT_EQ(png.height, 3u * 5u);
    EXPECT_EQ(png.rgba, expected->rgba);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct RefusedRun {
    const char* name;
    bool early;          // an early save, which has no map
    QStringList options;
    int exitCode;
    const char* message;
};

// GoogleTest finds this through the type's namespace and prints the name instead of the struct's
// raw bytes.
void PrintTo(const RefusedRun& run, std::ostream* os) { *os << run.name; }

class MapCliRefusalTest : public clitest::CliFolderTest, public testing::WithParamInterface<RefusedRun> {};

TEST_P(MapCliRefusalTest, WritesNothing)
{
    const RefusedRun& refused = GetParam();
    const QString in = file("in.sav", refused.early ? buildSave(standardSave()) : buildLaterSave({}));
    const ByteVector before = {'o', 'l', 'd'};
    const QString out = file("map.png", before);
    const CliRun run = runCli(QStringList{"map", in, "-o", out} + refused.options);
    EXPECT_EQ(run.exitCode, refused.exitCode);
    EXPECT_TRUE(run.err.contains(refused.message)) << run.err.toStdString();
    EXPECT_EQ(readFile(out.toStdString()), before);
}

// 0 and 65 test both ends of the scale, and "big" a value that is no number. These exit with 2,
// the save without a map with 1.
INSTANTIATE_TEST_SUITE_P(Runs, MapCliRefusalTest,
                         testing::Values(RefusedRun{"EarlySave", true, {}, 1, "no map: This save is of the early generation"},
                                         RefusedRun{"ScaleZero", false, {"--scale", "0"}, 2, "--scale takes"},
                                         RefusedRun{"ScaleTooLarge", false, {"--scale", "65"}, 2, "--scale takes"},
                                         RefusedRun{"ScaleNotANumber", false, {"--scale", "big"}, 2, "--scale takes"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapCliTest, NeedsAnOutput)
{
    const CliRun run = runCli({"map", file("later.sav", buildLaterSave({}))});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("expected SAVE and -o OUT"));
}

} // namespace
