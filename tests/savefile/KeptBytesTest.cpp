// Word arrays that view the kept image until changed, or copy what a passing buffer held.

#include "savefile/KeptBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace marrow {
namespace {

const std::vector<std::uint8_t> kImage = {0xAA, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xBB};

TEST(KeptWordsTest, ViewsOrCopiesAndChangesOnlyItsOwnWords)
{
    for (const bool view : {true, false}) {
        SCOPED_TRACE(view ? "viewing" : "copying");
        std::vector<std::uint8_t> image = kImage;
        ByteReader reader(image, 1);
        KeptWords words = KeptWords::read(reader, 3, view);
        ASSERT_TRUE(reader.ok());
        EXPECT_EQ(reader.offset(), 13u);
        EXPECT_EQ(words, (std::vector<std::uint32_t>{1, 2, 3}));
        EXPECT_EQ(words.viewsImage(), view);

        const KeptWords before = words;
        words.set(1, 0x01020304);
        words.set(3, 9);  // past the end: nothing
        EXPECT_EQ(words, (std::vector<std::uint32_t>{1, 0x01020304, 3}));
        EXPECT_EQ(before, (std::vector<std::uint32_t>{1, 2, 3}));
        EXPECT_EQ(image, kImage);
        EXPECT_FALSE(words.viewsImage());

        // A copy of changed words is a copy, not a second name for them.
        KeptWords copy = words;
        copy.set(0, 7);
        EXPECT_EQ(words[0], 1u);
        EXPECT_EQ(copy.bytes().size(), 12u);
    }
}

TEST(KeptWordsTest, WordsThatDoNotFitFailTheReaderAndAreEmpty)
{
    for (const std::size_t count : {std::size_t{4}, std::size_t{0x4000000000000001}}) {
        ByteReader reader(kImage, 1);
        const KeptWords words = KeptWords::read(reader, count, true);
        EXPECT_FALSE(reader.ok()) << count;
        EXPECT_TRUE(words.empty()) << count;
        EXPECT_EQ(reader.offset(), 1u) << count;
    }
}

} // namespace
} // namespace marrow
