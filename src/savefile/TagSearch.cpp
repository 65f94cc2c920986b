#include "TagSearch.h"

#include "ByteOrder.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MARROW_TAG_SEARCH_AVX2 1
#include <immintrin.h>
#endif

namespace marrow {

bool TagFinder::isTag(std::uint32_t word) const noexcept
{
    const std::uint32_t h = hash(word);
    if (((filter_[h >> 6] >> (h & 63)) & 1) == 0)
        return false;
    return std::find(tags_.begin(), tags_.begin() + static_cast<std::ptrdiff_t>(count_), word)
        != tags_.begin() + static_cast<std::ptrdiff_t>(count_);
}

std::size_t TagFinder::findScalar(Image image, std::size_t from) const noexcept
{
    if (image.size() < 4)
        return image.size();
    const std::uint8_t* const data = image.data();
    const std::size_t last = image.size() - 4;
    for (std::size_t at = from; at <= last; ++at)
        if (isTag(le::load32(data + at)))
            return at;
    return image.size();
}

#ifdef MARROW_TAG_SEARCH_AVX2

struct TagFinderVector {
    // Positions from `from` on, 32 a step, while a whole step's four loads lie inside
    // size. Returns the first position of a tag, or where the steps stopped (found false).
    __attribute__((target("avx2"))) static std::size_t find(const TagFinder& finder, const std::uint8_t* data,
                                                            std::size_t size, std::size_t from, bool& found) noexcept
    {
        constexpr std::size_t kStep = 32;
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i zero = _mm256_setzero_si256();
        __m256i low[2][4];
        __m256i high[2][4];
        for (std::size_t g = 0; g < 2; ++g)
            for (std::size_t k = 0; k < 4; ++k) {
                low[g][k] = _mm256_broadcastsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(finder.lowNibbles_[g][k].data())));
                high[g][k] = _mm256_broadcastsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(finder.highNibbles_[g][k].data())));
            }
        found = false;
        std::size_t at = from;
        while (at < size && size - at >= kStep + 3) {
            // Bit b of a lane stays set while every byte of the word there matches tag b.
            __m256i first = _mm256_set1_epi8(-1);
            __m256i second = first;
            for (std::size_t k = 0; k < 4; ++k) {
                const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + k));
                const __m256i lo = _mm256_and_si256(bytes, nibble);
                const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
                first = _mm256_and_si256(
                    first, _mm256_and_si256(_mm256_shuffle_epi8(low[0][k], lo), _mm256_shuffle_epi8(high[0][k], hi)));
                second = _mm256_and_si256(
                    second, _mm256_and_si256(_mm256_shuffle_epi8(low[1][k], lo), _mm256_shuffle_epi8(high[1][k], hi)));
            }
            const __m256i none = _mm256_cmpeq_epi8(_mm256_or_si256(first, second), zero);
            const auto hits = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none));
            if (hits != 0) {
                found = true;
                return at + static_cast<std::size_t>(__builtin_ctz(hits));
            }
            at += kStep;
        }
        return at;
    }
};

#endif

std::size_t TagFinder::find(Image image, std::size_t from) const noexcept
{
#ifdef MARROW_TAG_SEARCH_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        bool found = false;
        const std::size_t at = TagFinderVector::find(*this, image.data(), image.size(), from, found);
        if (found)
            return at;
        // The last few positions, fewer than a step.
        return findScalar(image, at);
    }
#endif
    return findScalar(image, from);
}

} // namespace marrow
