#pragma once
// Finds where one of a few tags stands in a file image. Most bytes of a save start no
// tag the reader acts on, so a scan that looks at every byte spends its time here; this
// looks at 64 or 32 positions a step where the processor offers that, and elsewhere at
// one position a step through tables of the bytes that each tag does not have. Every way
// gives the same answer.

#include "ByteReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace marrow {

// The ways the finder can look, the portable one first and the fastest last.
enum class TagSearchPath {
    Portable,    // one position a step, by 64-bit table words; four runs side by side
    Avx2,        // 32 positions a step: each byte's nibbles through 16-entry tables
    Avx512Vbmi,  // 64 positions a step: each byte through 128-entry tables
};

class TagFinder {
public:
    static constexpr std::size_t kMaxTags = 16;

    // At most kMaxTags tags (words as Tags.h makes them); more are ignored.
    constexpr explicit TagFinder(std::span<const std::uint32_t> tags) noexcept
    {
        missing_.fill(~std::uint64_t(0));
        for (const std::uint32_t t : tags) {
            if (count_ == kMaxTags)
                break;
            // One bit per tag: a byte takes a tag's bit only when the whole byte (both of
            // its nibbles) is that tag's, so every path is exact.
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
                missing_[byte] &= ~(std::uint64_t(1) << (16 * k + count_));
            }
            ++count_;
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

    [[nodiscard]] bool isTagAt(const std::uint8_t* p) const noexcept;
    [[nodiscard]] std::size_t findPortable(Image image, std::size_t from) const noexcept;
    // find by a path this processor offers.
    [[nodiscard]] std::size_t findBy(Image image, std::size_t from, TagSearchPath path) const noexcept;

    // [group of 8 tags][byte k of the word][nibble or byte]: the tags of the group whose
    // byte k that is, one bit each.
    std::array<std::array<NibbleTable, 4>, 2> lowNibbles_{};
    std::array<std::array<NibbleTable, 4>, 2> highNibbles_{};
    std::array<std::array<ByteTable, 4>, 2> asciiBytes_{};
    bool asciiTags_ = true;  // no tag byte >= 0x80, so asciiBytes_ covers every tag
    // [byte]: lane k (16 bits) has the bit of each tag whose byte k is not that byte.
    std::array<std::uint64_t, 256> missing_{};
    std::size_t count_ = 0;

    friend struct TagFinderVector;
};

} // namespace marrow
