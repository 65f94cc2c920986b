#pragma once
// Helpers shared by the record tests: exact-size images (so the sanitizer build catches
// any read past the end), saving a record to bytes, patching composed bytes, and a probe
// for the largest single allocation made while loading.

#include "savefile/ByteReader.h"
#include "savefile/Output.h"
#include "support/SaveBuilder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace marrow::test {

// A copy of some bytes in a heap block of exactly their size.
class ExactImage {
public:
    explicit ExactImage(std::span<const std::uint8_t> bytes)
        : size_(bytes.size())
        , data_(std::make_unique<std::uint8_t[]>(bytes.size()))
    {
        if (!bytes.empty())
            std::memcpy(data_.get(), bytes.data(), bytes.size());
    }
    [[nodiscard]] Image image() const { return {data_.get(), size_}; }

private:
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> data_;
};

template <typename Record, typename... Args>
[[nodiscard]] ByteVector savedBytes(const Record& record, Args... args)
{
    MemoryOutput out;
    record.Save(out, args...);
    return out.bytes;
}

[[nodiscard]] inline ByteVector withWord(ByteVector bytes, std::size_t offset, std::uint32_t value)
{
    if (offset + 4 > bytes.size())
        throw std::out_of_range("withWord outside the bytes");
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

[[nodiscard]] inline std::uint32_t wordAt(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (offset + 4 > bytes.size())
        throw std::out_of_range("wordAt outside the bytes");
    return std::uint32_t(bytes[offset]) | (std::uint32_t(bytes[offset + 1]) << 8)
        | (std::uint32_t(bytes[offset + 2]) << 16) | (std::uint32_t(bytes[offset + 3]) << 24);
}

// Offset of the first occurrence of a four-character tag at or after from.
[[nodiscard]] inline std::size_t findTag(const ByteVector& bytes, const char* tag, std::size_t from = 0)
{
    for (std::size_t i = from; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, tag, 4) == 0)
            return i;
    }
    throw std::out_of_range(std::string("tag not found: ") + tag);
}

// Counts that lie: too large for any image, and ones whose byte size wraps to a small
// number in 32-bit arithmetic (x 4, x 12, x 16).
inline constexpr std::uint32_t kLyingCounts[] = {0x7FFFFFFF, 0xFFFFFFFF, 0x40000000, 0x15555556, 0x10000000};

// Records the largest single allocation between construction and destruction.
class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;
    [[nodiscard]] std::size_t largest() const;
};

// Far more than any test image; a load that allocates this much trusted a count.
inline constexpr std::size_t kLargeAllocation = std::size_t(1) << 20;

} // namespace marrow::test
