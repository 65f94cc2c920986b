#include "TagSearch.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MARROW_TAG_SEARCH_X86 1
#include <immintrin.h>
#endif

namespace marrow {

// In missing_[p[0]] << 48 | missing_[p[1]] << 32 | missing_[p[2]] << 16 | missing_[p[3]],
// lane 3 (the top 16 bits) has tag t's bit clear only where all four bytes are tag t's:
// a tag starts at p when that lane is not all ones, that is when the whole is below this.
constexpr std::uint64_t kNoTagEnds = 0xFFFF'0000'0000'0000;

bool TagFinder::isTagAt(const std::uint8_t* p) const noexcept
{
    return ((missing_[p[0]] << 48) | (missing_[p[1]] << 32) | (missing_[p[2]] << 16) | missing_[p[3]]) < kNoTagEnds;
}

std::size_t TagFinder::findPortable(Image image, std::size_t from) const noexcept
{
    const std::size_t size = image.size();
    if (size < 4 || from > size - 4)
        return size;
    const std::uint8_t* const data = image.data();
    // Shifting in one byte's lanes at a time keeps, in lane 3, the tags that the word
    // ending at that byte misses. Each shift waits for the one before, so a round runs
    // four such chains side by side over runs of positions that follow one another (each
    // chain primed with its run's first three bytes), and one branch asks whether any
    // position of the round holds a tag.
    constexpr std::size_t kRun = 16;
    constexpr std::size_t kRound = 4 * kRun;
    const auto prime = [this](const std::uint8_t* run) {
        return (missing_[run[0]] << 32) | (missing_[run[1]] << 16) | missing_[run[2]];
    };
    std::size_t at = from;
    while (size - at >= kRound + 3) {
        const std::uint8_t* const p = data + at;
        std::uint64_t a = prime(p), b = prime(p + kRun), c = prime(p + 2 * kRun), d = prime(p + 3 * kRun);
        std::uint64_t all = ~std::uint64_t(0);
        for (std::size_t j = 3; j < kRun + 3; ++j) {
            a = (a << 16) | missing_[p[j]];
            b = (b << 16) | missing_[p[kRun + j]];
            c = (c << 16) | missing_[p[2 * kRun + j]];
            d = (d << 16) | missing_[p[3 * kRun + j]];
            all &= (a & b) & (c & d);
        }
        if (all < kNoTagEnds)
            break;  // a tag in this round: the single chain below finds the first
        at += kRound;
    }
    std::uint64_t missing = (missing_[data[at]] << 32) | (missing_[data[at + 1]] << 16) | missing_[data[at + 2]];
    for (std::size_t end = at + 3; end < size; ++end) {
        missing = (missing << 16) | missing_[data[end]];
        if (missing < kNoTagEnds)
            return end - 3;
    }
    return size;
}

#ifdef MARROW_TAG_SEARCH_X86

// Each vector path looks at positions from `from` on, a step at a time, while a whole
// step's loads lie inside size, and returns the first position of a tag (found true) or
// where the steps stopped; the portable path takes the last positions, fewer than a step.
struct TagFinderVector {
    __attribute__((target("avx2"))) static std::size_t findAvx2(const TagFinder& finder, const std::uint8_t* data,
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

    // One two-register table lookup per byte of the word and group of tags: the whole
    // byte at once instead of two nibbles, twice the positions a step. Only for tags of
    // bytes below 0x80 (the lookup sees 7 bits).
    struct VbmiTables {
        __m512i below[2][4];  // entries for bytes 0x00-0x3F
        __m512i above[2][4];  // and 0x40-0x7F
    };

    // The positions p..p+63 where a tag starts, one bit each.
    __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) static inline __mmask64 hitsAvx512Vbmi(
        const VbmiTables& t, const std::uint8_t* p) noexcept
    {
        constexpr int kOr3 = 0xFE;   // a | b | c
        constexpr int kAnd3 = 0x80;  // a & b & c
        __m512i b0 = _mm512_loadu_si512(p);
        __m512i b1 = _mm512_loadu_si512(p + 1);
        __m512i b2 = _mm512_loadu_si512(p + 2);
        __m512i b3 = _mm512_loadu_si512(p + 3);
        // Each byte indexes two tables, and the lookup overwrites its index register;
        // without this the compiler loads each again rather than copying it, and the
        // loads then bound the step.
        asm("" : "+v"(b0), "+v"(b1), "+v"(b2), "+v"(b3));
        // A byte >= 0x80 starts or continues no tag here, whatever its low 7 bits.
        const __mmask64 ascii = _mm512_testn_epi8_mask(_mm512_ternarylogic_epi32(b0, b1, _mm512_or_si512(b2, b3), kOr3),
                                                       _mm512_set1_epi8(static_cast<char>(0x80)));
        // Bit b of a lane is set where bytes 0-2 of the word there are tag b's; the test
        // against byte 3's bits finishes the word.
        const __m512i first = _mm512_ternarylogic_epi32(_mm512_permutex2var_epi8(t.below[0][0], b0, t.above[0][0]),
                                                        _mm512_permutex2var_epi8(t.below[0][1], b1, t.above[0][1]),
                                                        _mm512_permutex2var_epi8(t.below[0][2], b2, t.above[0][2]), kAnd3);
        const __m512i second = _mm512_ternarylogic_epi32(_mm512_permutex2var_epi8(t.below[1][0], b0, t.above[1][0]),
                                                         _mm512_permutex2var_epi8(t.below[1][1], b1, t.above[1][1]),
                                                         _mm512_permutex2var_epi8(t.below[1][2], b2, t.above[1][2]), kAnd3);
        return _mm512_mask_test_epi8_mask(ascii, first, _mm512_permutex2var_epi8(t.below[0][3], b3, t.above[0][3]))
            | _mm512_mask_test_epi8_mask(ascii, second, _mm512_permutex2var_epi8(t.below[1][3], b3, t.above[1][3]));
    }

    __attribute__((target("avx512f,avx512bw,avx512vbmi"))) static std::size_t findAvx512Vbmi(
        const TagFinder& finder, const std::uint8_t* data, std::size_t size, std::size_t from, bool& found) noexcept
    {
        constexpr std::size_t kStep = 64;
        VbmiTables tables;
        for (std::size_t g = 0; g < 2; ++g)
            for (std::size_t k = 0; k < 4; ++k) {
                tables.below[g][k] = _mm512_loadu_si512(finder.asciiBytes_[g][k].data());
                tables.above[g][k] = _mm512_loadu_si512(finder.asciiBytes_[g][k].data() + 64);
            }
        found = false;
        std::size_t at = from;
        // Two steps at a time, one branch for both.
        while (at < size && size - at >= 2 * kStep + 3) {
            const __mmask64 low = hitsAvx512Vbmi(tables, data + at);
            const __mmask64 high = hitsAvx512Vbmi(tables, data + at + kStep);
            if ((low | high) != 0) {
                found = true;
                return at + static_cast<std::size_t>(low != 0 ? __builtin_ctzll(low) : kStep + __builtin_ctzll(high));
            }
            at += 2 * kStep;
        }
        if (at < size && size - at >= kStep + 3) {
            if (const __mmask64 hits = hitsAvx512Vbmi(tables, data + at); hits != 0) {
                found = true;
                return at + static_cast<std::size_t>(__builtin_ctzll(hits));
            }
            at += kStep;
        }
        return at;
    }
};

#endif

bool TagFinder::offers(TagSearchPath path) noexcept
{
    switch (path) {
    case TagSearchPath::Portable:
        return true;
#ifdef MARROW_TAG_SEARCH_X86
    case TagSearchPath::Avx2:
        return __builtin_cpu_supports("avx2");
    case TagSearchPath::Avx512Vbmi:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vbmi");
#else
    case TagSearchPath::Avx2:
    case TagSearchPath::Avx512Vbmi:
        return false;
#endif
    }
    return false;
}

std::size_t TagFinder::findBy(Image image, std::size_t from, TagSearchPath path) const noexcept
{
    // The scan resumes where a record ended, and most often the next one starts right
    // there: look at that word before setting up a vector step.
    if (from < image.size() && image.size() - from >= 4 && isTagAt(image.data() + from))
        return from;
#ifdef MARROW_TAG_SEARCH_X86
    bool found = false;
    std::size_t at = from;
    if (path == TagSearchPath::Avx512Vbmi && asciiTags_)
        at = TagFinderVector::findAvx512Vbmi(*this, image.data(), image.size(), from, found);
    else if (path == TagSearchPath::Avx2)
        at = TagFinderVector::findAvx2(*this, image.data(), image.size(), from, found);
    return found ? at : findPortable(image, at);
#else
    (void)path;
    return findPortable(image, from);
#endif
}

std::size_t TagFinder::find(Image image, std::size_t from, TagSearchPath path) const noexcept
{
    return findBy(image, from, offers(path) ? path : TagSearchPath::Portable);
}

std::size_t TagFinder::find(Image image, std::size_t from) const noexcept
{
    static const TagSearchPath fastest = offers(TagSearchPath::Avx512Vbmi) ? TagSearchPath::Avx512Vbmi
        : offers(TagSearchPath::Avx2)                                        ? TagSearchPath::Avx2
                                                                             : TagSearchPath::Portable;
    // Tags with a byte >= 0x80 are beyond the widest path's tables; every processor with
    // that path has the next.
    return findBy(image, from, fastest == TagSearchPath::Avx512Vbmi && !asciiTags_ ? TagSearchPath::Avx2 : fastest);
}

} // namespace marrow
