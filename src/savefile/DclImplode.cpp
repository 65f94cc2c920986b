// The compressor, apart from the expander: the fuzz build leaves its search out of
// comparison tracing, which guides nothing there and costs most of its time.

#include "DclCodec.h"

#include "DclFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

namespace marrow {

namespace {

using namespace dcl;

// Bits least significant first, stored a few bytes at a time into room made ahead.
class BitWriter {
public:
    // Appends to out, with room for `expected` bytes to start with.
    BitWriter(std::vector<std::uint8_t>& out, std::size_t expected) : out_(out), used_(out.size())
    {
        out_.resize(used_ + expected);
    }
    // n <= 32.
    void put(std::uint32_t value, unsigned n)
    {
        buffer_ |= std::uint64_t{value} << count_;
        count_ += n;
        if (count_ >= 32)
            store();
    }
    // Writes the last bits, the unused ones of their byte zero, and drops the room left.
    void flush()
    {
        store();  // leaves room for one more byte
        if (count_ > 0)
            out_[used_++] = static_cast<std::uint8_t>(buffer_);
        out_.resize(used_);
        buffer_ = 0;
        count_ = 0;
    }

private:
    // Whole bytes out of the buffer, at most 7, with room for 8.
    void store()
    {
        if (out_.size() - used_ < 8)
            out_.resize(std::max(2 * out_.size(), used_ + 8));
        for (; count_ >= 8; count_ -= 8, buffer_ >>= 8)
            out_[used_++] = static_cast<std::uint8_t>(buffer_);
    }

    std::vector<std::uint8_t>& out_;
    std::size_t used_;
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0;
};

constexpr std::array<std::uint8_t, kEndMarker + 1> lengthSymbols()
{
    std::array<std::uint8_t, kEndMarker + 1> symbols{};
    for (unsigned code = 0; code < kLengthCodes; ++code)
        for (unsigned length = kLengthBase[code]; length < kLengthBase[code] + (1u << kLengthExtra[code]); ++length)
            symbols[length] = static_cast<std::uint8_t>(code);
    return symbols;
}
constexpr std::array<std::uint8_t, kEndMarker + 1> kLengthSymbol = lengthSymbols();

// How many of the eight bytes at a and b agree before the first that differs (8: all).
[[gnu::always_inline]] inline unsigned leadingEqualOf8(const std::uint8_t* a, const std::uint8_t* b) noexcept
{
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    const std::uint64_t diff = x ^ y;  // the first differing byte in memory order:
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<unsigned>(std::countr_zero(diff)) / 8;
    else
        return static_cast<unsigned>(std::countl_zero(diff)) / 8;
}

// How many of the first kLongestRepetition bytes agree, given that the first two do;
// both must have that many bytes. Eight at a time.
// Inlined by force: left to itself, the compiler calls it from the search.
[[gnu::always_inline]] inline unsigned commonLength(const std::uint8_t* a, const std::uint8_t* b) noexcept
{
    unsigned length = 2;
    while (length + 8 <= kLongestRepetition) {
        if (const unsigned equal = leadingEqualOf8(a + length, b + length); equal < 8)
            return length + equal;
        length += 8;
    }
    while (length < kLongestRepetition && a[length] == b[length])
        ++length;
    return length;
}

void putLength(BitWriter& out, unsigned length)
{
    const unsigned code = kLengthSymbol[length];
    out.put(1, 1);
    out.put(kLengthCode[code], kLengthBits[code]);
    out.put(length - kLengthBase[code], kLengthExtra[code]);
}

} // namespace

std::vector<std::uint8_t> implodeDcl(std::span<const std::uint8_t> bytes, DclDictionary dictionary)
{
    const unsigned dictionaryBits = static_cast<unsigned>(dictionary);
    const std::size_t window = std::size_t{64} << dictionaryBits;

    std::vector<std::uint8_t> stream{kBinaryMode, static_cast<std::uint8_t>(dictionary)};
    BitWriter out(stream, bytes.size() / 4 + 16);

    // Every position, chained to the next one that starts with the same two bytes (every
    // repetition is at least two long); a search walks a chain from its oldest position
    // still within reach. A small input has few pairs, so its chains start in a table
    // sized to it, where pairs that hash alike share a chain and a search skips the
    // positions of the others; from 32 KB on there is a chain per pair. Either way a
    // search meets the same positions in the same order.
    constexpr std::uint32_t kEnd = std::numeric_limits<std::uint32_t>::max();
    const std::size_t size = bytes.size();
    if (size >= kEnd)
        throw std::length_error("DCL implode: input too large");
    const std::size_t reach = window - 1;
    constexpr unsigned kPairBits = 16;
    const unsigned chainBits = std::clamp<unsigned>(static_cast<unsigned>(std::bit_width(size)), 8, kPairBits);
    const bool chainPerPair = chainBits == kPairBits;
    // A multiplicative hash; for a chain per pair, one that keeps the pair as it is.
    const std::uint32_t spread = chainPerPair ? 0x10000u : 0x9E3779B1u;
    const auto chainOf = [spread, chainBits](const std::uint8_t* at) {
        const std::uint32_t pair = at[0] | (std::uint32_t{at[1]} << 8);
        return (pair * spread) >> (32 - chainBits);
    };
    std::vector<std::uint32_t> following(size, kEnd);
    std::vector<std::uint32_t> oldest(std::size_t{1} << chainBits, kEnd);
    for (std::size_t p = size; p-- > 1;) {
        std::uint32_t& chain = oldest[chainOf(bytes.data() + p - 1)];
        following[p - 1] = chain;
        chain = static_cast<std::uint32_t>(p - 1);
    }

    // The game's coder compares repetitions past the end of its input with what is left
    // in its buffer there, the input one block earlier, and then cuts them short; that
    // decides which of equally long final repetitions it takes. Doing the same writes
    // the bytes it writes.
    constexpr std::size_t kGameBlock = 4096;
    constexpr unsigned kLookAheadBelow = 8;
    constexpr std::size_t kShortDistance = 129;
    std::vector<std::uint8_t> padded(size + kLongestRepetition, 0);
    if (size != 0)
        std::memcpy(padded.data(), bytes.data(), size);  // std::copy is a byte loop under the sanitizer
    for (std::size_t p = std::max(size, kGameBlock); p < padded.size(); ++p)
        padded[p] = padded[p - kGameBlock];

    // How many bytes from p repeat with period d, at least d: the stretch there that a
    // shift by d leaves as it is, or any length from `enough` on where it is longer (a
    // run of a megabyte is not measured at every search). Eight bytes at a time, within
    // the padded input.
    const auto periodicLength = [&padded](std::size_t p, std::size_t d, std::size_t enough) {
        const std::uint8_t* const data = padded.data();
        std::size_t i = p + d;
        for (; i + 8 <= padded.size() && i - p < enough; i += 8)
            if (const unsigned equal = leadingEqualOf8(data + i, data + i - d); equal < 8)
                return i - p + equal;
        while (i < padded.size() && i - p < enough && data[i] == data[i - d])
            ++i;
        return i - p;
    };

    // Once past its first block, the game's coder keeps only the bytes within one block,
    // less the longest repetition, of where it then is: for a while it reaches less far.
    bool secondBlock = false;
    std::size_t bufferStart = 0;

    struct Match {
        unsigned length = 0;
        std::size_t distance = 0;
    };
    // The longest repetition at `at`: of equal ones the nearest, unless the longest
    // possible is found, which ends the search at the farthest. Searches must come in
    // order of position.
    const auto longestMatch = [&](std::size_t at) {
        Match best;
        if (at + kShortestRepetition > size)
            return best;
        const std::uint8_t* const here = padded.data() + at;
        std::uint32_t& first = oldest[chainOf(here)];
        while (first != kEnd && first + reach < at)
            first = following[first];
        std::uint32_t from = first;
        while (from != kEnd && from < bufferStart)
            from = following[from];
        // Whether `candidate` repeats more than best, or as much and nearer (then it is best);
        // true when nothing can repeat more.
        const auto consider = [&](std::uint32_t candidate) {
            const std::uint8_t* const there = padded.data() + candidate;
            if (best.length > 2 && there[best.length - 1] != here[best.length - 1])
                return false;
            const unsigned length = commonLength(there, here);
            const std::size_t distance = at - candidate;
            if (length >= best.length && (length > kShortestRepetition || distance <= kShortRepetitionReach)) {
                best = {length, distance};
                return length == kLongestRepetition;
            }
            return false;
        };
        // `here` repeats its first byte, or its first two, for r bytes (period d = 1 or 2).
        // A candidate that starts alike and repeats them for e bytes repeats min(e, r) of
        // here's, and more only when e = r. Every d bytes along such a stretch is a candidate
        // whose e is d less, so of them a walk through all keeps, or stops at, only the
        // first or the last whose e is at least r (if it is in reach; else the last in
        // reach, all of them then repeating r): those after it repeat less than the best,
        // and are stepped over with those before it. That keeps long runs of one byte or
        // pattern from costing a walk each. An r of the longest repetition or more is not
        // measured further: every candidate whose e is that long stops the walk at once.
        // A candidate's e needs no such bound: its stretch ends no later than here's.
        const std::size_t period = here[0] == here[1] ? 1 : 2;
        const std::size_t hereLength = periodicLength(at, period, kLongestRepetition);
        for (; from != kEnd && from + 2 <= at; from = following[from]) {
            if (!chainPerPair && (padded[from] != here[0] || padded[from + 1] != here[1]))
                continue;
            if (consider(from))
                break;
            const std::uint8_t* const there = padded.data() + from;
            if (there[2] != there[2 - period] || there[3] != there[3 - period])
                continue;  // a stretch of one or two candidates: nothing to step over
            const std::size_t length = periodicLength(from, period, std::numeric_limits<std::size_t>::max());
            const std::size_t lastInReach = from + std::min(length - 2, at - 2 - from) / period * period;
            if (length > hereLength) {
                const std::size_t next = std::min(from + (length - hereLength) / period * period, lastInReach);
                if (next != from && consider(static_cast<std::uint32_t>(next))) {
                    from = static_cast<std::uint32_t>(next);
                    break;
                }
            }
            from = static_cast<std::uint32_t>(lastInReach);
        }
        best.length = static_cast<unsigned>(std::min<std::size_t>(best.length, size - at));
        if (best.length == kShortestRepetition && best.distance > kShortRepetitionReach)
            best = {};  // cut short to a length whose distance cannot be written
        return best;
    };

    std::size_t at = 0;
    std::optional<Match> lookedAhead;  // the search at `at`, made from the byte before
    while (at < size) {
        if (!secondBlock && at >= kGameBlock - kLongestRepetition && size > kGameBlock) {
            secondBlock = true;
            bufferStart = at - (kGameBlock - kLongestRepetition);
        }
        Match match = lookedAhead ? *lookedAhead : longestMatch(at);
        lookedAhead.reset();
        // A short repetition gives way to a longer one that starts a byte later (this byte
        // then goes as a literal): always to one 2 bytes longer, to one a byte longer
        // only when its own distance is not short. The game's coder does not look ahead
        // from the last place before it reads its next block.
        const bool blockEdge = at % kGameBlock == kGameBlock - kLongestRepetition - 1 && at + kLongestRepetition + 1 <= size;
        if (match.length >= kShortestRepetition && match.length < kLookAheadBelow && at + 1 < size && !blockEdge) {
            const Match next = longestMatch(at + 1);
            if (next.length > match.length + 1 || (next.length == match.length + 1 && match.distance > kShortDistance)) {
                match.length = 0;
                lookedAhead = next;
            }
        }
        if (match.length < kShortestRepetition) {
            out.put(unsigned{bytes[at]} << 1, 9);
            ++at;
            continue;
        }
        putLength(out, match.length);
        const std::size_t distance = match.distance - 1;
        const unsigned lowBits = match.length == kShortestRepetition ? 2 : dictionaryBits;
        const auto code = static_cast<unsigned>(distance >> lowBits);
        out.put(kDistanceCode[code], kDistanceBits[code]);
        out.put(static_cast<std::uint32_t>(distance & ((std::size_t{1} << lowBits) - 1)), lowBits);
        at += match.length;
    }
    putLength(out, kEndMarker);
    out.flush();
    return stream;
}

} // namespace marrow
