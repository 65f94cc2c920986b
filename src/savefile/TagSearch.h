#pragma once
// Finds where one of a few tags stands in a file image. Most bytes of a save start no
// tag the reader acts on, so a scan that looks at every byte spends its time here; this
// looks at 64 or 32 positions a step where the processor offers that, and at one
// position a step through a cheap filter elsewhere. Every way gives the same answer.

#include "ByteReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace marrow {

// The ways the finder can look, the portable one first and the fastest last.
enum class TagSearchPath {
    Portable,    // one position a step: a hash filter, then a compare
    Avx2,        // 32 positions a step: each byte's nibbles through 16-entry tables
    Avx512Vbmi,  // 64 positions a step: each byte through 128-entry tables
};

class TagFinder {
public:
    static constexpr std::size_t kMaxTags = 16;

    // At most kMaxTags tags (words as Tags.h makes them); more are ignored.
    constexpr explicit TagFinder(std::span<const std::uint32_t> tags) noexcept
    {
        for (const std::uint32_t t : tags) {
            if (count_ == kMaxTags)
                break;
            // One tag per bucket bit: a byte matches a bucket only when the whole byte
            // (both of its nibbles) is that tag's, so the vector steps are exact.
            const std::size_t group = count_ / 8;
            const auto bit = static_cast<std::uint8_t>(1u << (count_ % 8));
            for (std::size_t k = 0; k < 4; ++k) {
                const auto byte = static_cast<std::uint8_t>(t >> (8 * k));
                lowNibbles_[group][k][byte & 0x0F] |= bit;
                highNibbles_[group][k][byte >> 4] |= bit;
                if (byte < 0x80)
                    asciiBytes_[group][k][byte] |= bit;
                else
                    asciiTags_ = false;
            }
            const std::uint32_t h = hash(t);
            filter_[h >> 6] |= std::uint64_t(1) << (h & 63);
            tags_[count_++] = t;
        }
    }

    // The first position at or after from where one of the tags starts (all four bytes
    // inside image); image.size() when there is none. Takes the fastest path offered.
    [[nodiscard]] std::size_t find(Image image, std::size_t from) const noexcept;

    // The same by the given path, or by the portable one where this processor (or these
    // tags) cannot take it.
    [[nodiscard]] std::size_t find(Image image, std::size_t from, TagSearchPath path) const noexcept;

    // Whether this processor runs the path; the portable one always.
    [[nodiscard]] static bool offers(TagSearchPath path) noexcept;

private:
    using NibbleTable = std::array<std::uint8_t, 16>;
    using ByteTable = std::array<std::uint8_t, 128>;

    static constexpr std::uint32_t hash(std::uint32_t word) noexcept { return (word * 0x9E3779B1u) >> 24; }
    [[nodiscard]] bool isTag(std::uint32_t word) const noexcept;
    [[nodiscard]] std::size_t findPortable(Image image, std::size_t from) const noexcept;
    // find by a path this processor offers.
    [[nodiscard]] std::size_t findBy(Image image, std::size_t from, TagSearchPath path) const noexcept;

    // [group of 8 tags][byte k of the word][nibble or byte]: the tags of the group whose
    // byte k that is, one bit each.
    std::array<std::array<NibbleTable, 4>, 2> lowNibbles_{};
    std::array<std::array<NibbleTable, 4>, 2> highNibbles_{};
    std::array<std::array<ByteTable, 4>, 2> asciiBytes_{};
    bool asciiTags_ = true;  // no tag byte >= 0x80, so asciiBytes_ covers every tag
    std::array<std::uint64_t, 4> filter_{};  // one bit per hash value of a tag
    std::array<std::uint32_t, kMaxTags> tags_{};
    std::size_t count_ = 0;

    friend struct TagFinderVector;
};

} // namespace marrow
