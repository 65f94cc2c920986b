/*
 * Checks that a reader over a fixed byte array decodes little-endian numbers and, once a read does
 * not fit, returns zeros and stays failed.
 */
#include "savefile/ByteReader.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace marrow {
namespace {

const std::array<std::uint8_t, 6> kBytes = {0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB};

TEST(ByteReaderTest, ReadsLittleEndianAndStopsAtTheEnd)
{
    ByteReader reader(kBytes, 0);
    EXPECT_EQ(reader.u32(), 0x04030201u);
    EXPECT_EQ(reader.u16(), 0xBBAAu);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.u8(), 0u);  // nothing left
    EXPECT_FALSE(reader.ok());
}

TEST(ByteReaderTest, FirstFailureSticksAndKeepsThePosition)
{
    ByteReader reader(kBytes, 4);
    EXPECT_EQ(reader.u32(), 0u);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.offset(), 4u);
    EXPECT_EQ(reader.u8(), 0u);  // later reads do nothing, even one that would fit
    EXPECT_EQ(reader.offset(), 4u);
    EXPECT_NE(reader.errorText().find("offset 4"), std::string::npos);
}

TEST(ByteReaderTest, BulkReadsCheckCountTimesSizeWithoutOverflow)
{
    std::vector<std::uint32_t> words;
    ByteReader reader(kBytes, 0);
    // With a 64-bit size this is 2^63, and times 4 it wraps to 0, so comparing the product with
    // the bytes left would wrongly pass.
    EXPECT_FALSE(reader.fits(std::numeric_limits<std::size_t>::max() / 2 + 1, 4));
    reader.words32(words, 0x40000000);  // times 4 overflows 32 bits
    EXPECT_TRUE(words.empty());
    EXPECT_FALSE(reader.ok());
}

TEST(ByteReaderTest, StartPastTheEndIsAFailure)
{
    // Offset 7 lies past the six bytes; remaining() must give 0 rather than wrap around from 6 -
    // 7.
    ByteReader reader(kBytes, 7);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.remaining(), 0u);
}

} // namespace
} // namespace marrow
