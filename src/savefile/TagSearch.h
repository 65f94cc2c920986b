#pragma once
// Finds where one of a few tags stands in a file image. Most bytes of a save start no
// tag the reader acts on, so a scan that looks at every byte spends its time here; this
// looks at 32 positions a step where the processor offers that, and at one position a
// step through a cheap filter elsewhere. Both give the same answer.

#include "ByteReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace marrow {

class TagFinder {
public:
    static constexpr std::size_t kMaxTags = 16;

    // At most kMaxTags tags (words as Tags.h makes them); more are ignored.
    constexpr explicit TagFinder(std::span<const std::uint32_t> tags) noexcept
    {
        for (const std::uint32_t t : tags) {
            if (count_ == kMaxTags)
                break;
            // One tag per bucket bit: a byte matches a bucket only when both of its
            // nibbles are that tag's, so the vector filter is exact.
            const std::size_t group = count_ / 8;
            const auto bit = static_cast<std::uint8_t>(1u << (count_ % 8));
            for (std::size_t k = 0; k < 4; ++k) {
                const auto byte = static_cast<std::uint8_t>(t >> (8 * k));
                lowNibbles_[group][k][byte & 0x0F] |= bit;
                highNibbles_[group][k][byte >> 4] |= bit;
            }
            const std::uint32_t h = hash(t);
            filter_[h >> 6] |= std::uint64_t(1) << (h & 63);
            tags_[count_++] = t;
        }
    }

    // The first position at or after from where one of the tags starts (all four bytes
    // inside image); image.size() when there is none.
    [[nodiscard]] std::size_t find(Image image, std::size_t from) const noexcept;

    // The same, one position a step: what find does where no vector code is offered.
    [[nodiscard]] std::size_t findScalar(Image image, std::size_t from) const noexcept;

private:
    using NibbleTable = std::array<std::uint8_t, 16>;

    static constexpr std::uint32_t hash(std::uint32_t word) noexcept { return (word * 0x9E3779B1u) >> 24; }
    [[nodiscard]] bool isTag(std::uint32_t word) const noexcept;

    std::array<std::array<NibbleTable, 4>, 2> lowNibbles_{};
    std::array<std::array<NibbleTable, 4>, 2> highNibbles_{};
    std::array<std::uint64_t, 4> filter_{};  // one bit per hash value of a tag
    std::array<std::uint32_t, kMaxTags> tags_{};
    std::size_t count_ = 0;

    friend struct TagFinderVector;
};

} // namespace marrow
