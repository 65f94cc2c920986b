/*
 * Reads little-endian values one after another from a byte image. Each consuming read first asks
 * take whether its bytes are there, and moves the offset only if they are. The first failure
 * sticks: later reads give zero or nothing and leave the offset alone, so a caller can make a run
 * of reads and check once afterwards. peek asks fits directly and so never causes a failure.
 */
#include "ByteReader.h"

#include "ByteOrder.h"

#include <cstring>
#include <limits>

namespace marrow {

ByteReader::ByteReader(Image image, std::size_t offset) noexcept
    : image_(image)
    , offset_(offset)
{
    // Starting exactly at the end is allowed; only a start beyond it fails at once, with the
    // offset pulled back to the end.
    if (offset_ > image_.size()) {
        failed_ = true;
        failedOffset_ = offset_;
        offset_ = image_.size();
    }
}

bool ByteReader::fits(std::size_t count, std::size_t elementSize) const noexcept
{
    if (failed_)
        return false;
    // Dividing avoids a product that wraps: with a 32-bit size_t, 0x40000001 elements of 4 bytes
    // would come out as 4 and seem to fit.
    if (elementSize != 0 && count > std::numeric_limits<std::size_t>::max() / elementSize)
        return false;
    return count * elementSize <= remaining();
}

bool ByteReader::take(std::size_t count, std::size_t elementSize)
{
    // Returning before anything is recorded keeps the details of the first failure for errorText.
    if (failed_)
        return false;
    if (!fits(count, elementSize)) {
        failed_ = true;
        failedOffset_ = offset_;
        // A size too large to express is reported as the largest size_t.
        failedBytes_ = (elementSize != 0 && count > std::numeric_limits<std::size_t>::max() / elementSize)
            ? std::numeric_limits<std::size_t>::max()
            : count * elementSize;
        return false;
    }
    return true;
}

std::uint8_t ByteReader::u8()
{
    if (!take(1, 1))
        return 0;
    return image_[offset_++];
}

std::uint16_t ByteReader::u16()
{
    if (!take(2, 1))
        return 0;
    const auto v = le::load16(image_.data() + offset_);
    offset_ += 2;
    return v;
}

std::uint32_t ByteReader::u32()
{
    if (!take(4, 1))
        return 0;
    const auto v = le::load32(image_.data() + offset_);
    offset_ += 4;
    return v;
}

void ByteReader::bytes(std::vector<std::uint8_t>& out, std::size_t count)
{
    // Cleared before the check, so a failed read leaves no old contents behind.
    out.clear();
    if (!take(count, 1))
        return;
    out.assign(image_.begin() + static_cast<std::ptrdiff_t>(offset_),
               image_.begin() + static_cast<std::ptrdiff_t>(offset_ + count));
    offset_ += count;
}

void ByteReader::words16(std::vector<std::uint16_t>& out, std::size_t count)
{
    out.clear();
    if (!take(count, 2))
        return;
    // Sized only after take has accepted the count, so a corrupt huge count allocates nothing.
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = le::load16(image_.data() + offset_ + 2 * i);
    offset_ += 2 * count;
}

void ByteReader::words32(std::vector<std::uint32_t>& out, std::size_t count)
{
    out.clear();
    if (!take(count, 4))
        return;
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = le::load32(image_.data() + offset_ + 4 * i);
    offset_ += 4 * count;
}

std::span<const std::uint8_t> ByteReader::view(std::size_t count, std::size_t elementSize)
{
    if (!take(count, elementSize))
        return {};
    const auto bytes = image_.subspan(offset_, count * elementSize);
    offset_ += bytes.size();
    return bytes;
}

void ByteReader::skip(std::size_t count)
{
    if (take(count, 1))
        offset_ += count;
}

std::span<const std::uint8_t> ByteReader::peek(std::size_t count) const noexcept
{
    if (!fits(count, 1))
        return {};
    return image_.subspan(offset_, count);
}

std::string ByteReader::errorText() const
{
    if (!failed_)
        return {};
    return "read of " + std::to_string(failedBytes_) + " bytes at offset " + std::to_string(failedOffset_)
        + " runs past the end of the image (" + std::to_string(image_.size()) + " bytes)";
}

} // namespace marrow
