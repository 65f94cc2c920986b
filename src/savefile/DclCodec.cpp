#include "DclCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

// The stream after the two header bytes is read least significant bit first. Each item
// starts with one bit: 0 for a literal, followed in binary mode by the byte's 8 bits;
// 1 for a repetition: a Huffman-coded length (16 codes, some with extra bits), then a
// Huffman-coded distance code (64 codes) giving the distance's upper bits, then its lower
// bits: 2 of them after a length of 2, else as many as the dictionary's header byte says.
// The length 519, which no repetition has, marks the end. The Huffman codes are fixed;
// the method publishes them as bit lengths of a canonical code whose bits are stored
// inverted, first bit first.

namespace marrow {

namespace {

constexpr std::uint8_t kBinaryMode = 0;
constexpr unsigned kLengthCodes = 16;
constexpr unsigned kDistanceCodes = 64;
constexpr unsigned kLongestLengthCode = 7;
constexpr unsigned kLongestDistanceCode = 8;
constexpr unsigned kShortestRepetition = 2;
// The longest repetition the game's coder writes; the length codes would allow 518.
constexpr unsigned kLongestRepetition = 516;
constexpr unsigned kEndMarker = 519;
// A repetition of 2 bytes carries only 2 lower distance bits, so it reaches 256 bytes back.
constexpr unsigned kShortRepetitionReach = kDistanceCodes << 2;

// Length code i stands for lengths kLengthBase[i] .. kLengthBase[i] + 2^kLengthExtra[i] - 1.
constexpr std::array<std::uint16_t, kLengthCodes> kLengthBase{2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
constexpr std::array<std::uint8_t, kLengthCodes> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<std::uint8_t, kLengthCodes> kLengthBits{3, 2, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};

constexpr std::array<std::uint8_t, kDistanceCodes> distanceBits()
{
    std::array<std::uint8_t, kDistanceCodes> bits{};
    // 1 code of 2 bits, 2 of 4, 4 of 5, 15 of 6, 26 of 7, 16 of 8.
    constexpr std::pair<unsigned, std::uint8_t> runs[] = {{1, 2}, {2, 4}, {4, 5}, {15, 6}, {26, 7}, {16, 8}};
    unsigned i = 0;
    for (const auto& [count, length] : runs)
        for (unsigned k = 0; k < count; ++k)
            bits[i++] = length;
    return bits;
}
constexpr std::array<std::uint8_t, kDistanceCodes> kDistanceBits = distanceBits();

// The codes as they appear in the stream, read least significant bit first. Canonical
// codes in the order of the symbols within each bit length, shortest first.
template <std::size_t N>
constexpr std::array<std::uint16_t, N> streamCodes(const std::array<std::uint8_t, N>& bits, const std::array<unsigned, N>& order)
{
    std::array<std::uint16_t, N> codes{};
    unsigned code = 0;
    unsigned length = bits[order[0]];
    for (std::size_t k = 0; k < N; ++k) {
        const unsigned symbol = order[k];
        code <<= bits[symbol] - length;
        length = bits[symbol];
        // Inverted, and the first (most significant) bit goes first into the stream.
        unsigned stored = 0;
        for (unsigned b = 0; b < length; ++b)
            stored |= ((~code >> (length - 1 - b)) & 1u) << b;
        codes[symbol] = static_cast<std::uint16_t>(stored);
        ++code;
    }
    return codes;
}

// Symbols sorted by code length, stable, so the canonical order within a length is the
// symbols' order. For lengths that is 3 (the only 2-bit code), then 2, 4, 5, ...
template <std::size_t N>
constexpr std::array<unsigned, N> canonicalOrder(const std::array<std::uint8_t, N>& bits)
{
    std::array<unsigned, N> order{};
    std::size_t k = 0;
    for (unsigned length = 1; length <= 8; ++length)
        for (unsigned symbol = 0; symbol < N; ++symbol)
            if (bits[symbol] == length)
                order[k++] = symbol;
    return order;
}

constexpr std::array<std::uint16_t, kLengthCodes> kLengthCode = streamCodes(kLengthBits, canonicalOrder(kLengthBits));
constexpr std::array<std::uint16_t, kDistanceCodes> kDistanceCode =
    streamCodes(kDistanceBits, canonicalOrder(kDistanceBits));

// Decoding table: the next `width` bits of the stream give the symbol and its code length.
struct DecodeEntry {
    std::uint8_t symbol = 0;
    std::uint8_t length = 0;
};

template <unsigned Width, std::size_t N>
constexpr std::array<DecodeEntry, 1u << Width> decodeTable(const std::array<std::uint16_t, N>& codes,
                                                           const std::array<std::uint8_t, N>& bits)
{
    std::array<DecodeEntry, 1u << Width> table{};
    for (std::size_t symbol = 0; symbol < N; ++symbol)
        for (unsigned rest = 0; rest < (1u << (Width - bits[symbol])); ++rest)
            table[codes[symbol] | (rest << bits[symbol])] = {static_cast<std::uint8_t>(symbol), bits[symbol]};
    return table;
}

constexpr auto kLengthTable = decodeTable<kLongestLengthCode>(kLengthCode, kLengthBits);
constexpr auto kDistanceTable = decodeTable<kLongestDistanceCode>(kDistanceCode, kDistanceBits);

// Reads bits least significant first. Past the input it yields zeros but counts them as
// missing, so one check after an item tells whether the item was whole.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    // The next n (<= 32) bits, without consuming them.
    std::uint32_t peek(unsigned n) noexcept
    {
        if (count_ < n)
            refill();
        return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
    }
    void skip(unsigned n) noexcept
    {
        if (count_ < n) {  // only past the input
            missing_ = true;
            buffer_ = 0;
            count_ = 0;
            return;
        }
        buffer_ >>= n;
        count_ -= n;
    }
    std::uint32_t take(unsigned n) noexcept
    {
        const std::uint32_t value = peek(n);
        skip(n);
        return value;
    }
    [[nodiscard]] bool overran() const noexcept { return missing_; }
    // Bytes holding the bits consumed so far, the last one partly.
    [[nodiscard]] std::size_t bytesUsed() const noexcept { return position_ - count_ / 8; }

private:
    void refill() noexcept
    {
        if (position_ + 8 <= bytes_.size()) {
            std::uint64_t word = 0;
            for (unsigned i = 0; i < 8; ++i)
                word |= std::uint64_t{bytes_[position_ + i]} << (8 * i);
            // Take whole bytes up to 56 bits in the buffer.
            const unsigned taken = (63 - count_) / 8;
            buffer_ |= (taken == 8 ? word : word & ((std::uint64_t{1} << (8 * taken)) - 1)) << count_;
            position_ += taken;
            count_ += 8 * taken;
            return;
        }
        while (count_ <= 56 && position_ < bytes_.size()) {
            buffer_ |= std::uint64_t{bytes_[position_++]} << count_;
            count_ += 8;
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0;
    bool missing_ = false;
};

// Output that grows geometrically but never past the limit.
class ExpandedBytes {
public:
    explicit ExpandedBytes(std::size_t limit, std::size_t expected) : limit_(limit)
    {
        bytes_.resize(std::min(limit, expected));
    }
    // Room for n more bytes; false when that would pass the limit.
    bool reserve(std::size_t n)
    {
        if (n <= bytes_.size() - size_)
            return true;
        if (n > limit_ - size_)
            return false;
        const std::size_t doubled = bytes_.size() > limit_ / 2 ? limit_ : 2 * bytes_.size();
        bytes_.resize(std::max(size_ + n, doubled));
        return true;
    }
    std::uint8_t* end() noexcept { return bytes_.data() + size_; }
    void grow(std::size_t n) noexcept { size_ += n; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    std::vector<std::uint8_t> take()
    {
        bytes_.resize(size_);
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t size_ = 0;
    std::size_t limit_;
};

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) noexcept : out_(out) {}
    void put(std::uint32_t value, unsigned n)
    {
        buffer_ |= std::uint64_t{value} << count_;
        count_ += n;
        while (count_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(buffer_));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    void flush()
    {
        if (count_ > 0)
            out_.push_back(static_cast<std::uint8_t>(buffer_));
        buffer_ = 0;
        count_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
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

// How many of the first kLongestRepetition bytes agree, given that the first two do;
// both must have that many bytes. Eight at a time.
unsigned commonLength(const std::uint8_t* a, const std::uint8_t* b) noexcept
{
    unsigned length = 2;
    while (length + 8 <= kLongestRepetition) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + length, 8);
        std::memcpy(&y, b + length, 8);
        if (x != y) {
            // The first differing byte in memory order.
            const std::uint64_t diff = x ^ y;
            if constexpr (std::endian::native == std::endian::little)
                return length + static_cast<unsigned>(std::countr_zero(diff)) / 8;
            else
                return length + static_cast<unsigned>(std::countl_zero(diff)) / 8;
        }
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

bool isDclStream(std::span<const std::uint8_t> bytes) noexcept
{
    return bytes.size() >= 2 && bytes[0] == kBinaryMode
        && bytes[1] >= static_cast<std::uint8_t>(DclDictionary::Size1024)
        && bytes[1] <= static_cast<std::uint8_t>(DclDictionary::Size4096);
}

std::size_t dclOutputLimit(std::size_t compressedSize, std::size_t maxOutput) noexcept
{
    if (compressedSize > maxOutput / kDclMaxExpansion)
        return maxOutput;
    return compressedSize * kDclMaxExpansion;
}

std::optional<std::vector<std::uint8_t>> explodeDcl(std::span<const std::uint8_t> stream, std::size_t maxOutput,
                                                    std::size_t* streamSize)
{
    if (!isDclStream(stream))
        return std::nullopt;
    const unsigned dictionaryBits = stream[1];
    BitReader in(stream.subspan(2));
    // Saves compress about 10 to 1; start there rather than at the worst case.
    ExpandedBytes out(maxOutput, std::min<std::size_t>(stream.size(), maxOutput / 16 + 1) * 16);

    for (;;) {
        if (in.take(1) == 0) {
            const auto literal = static_cast<std::uint8_t>(in.take(8));
            if (in.overran() || !out.reserve(1))
                return std::nullopt;
            *out.end() = literal;
            out.grow(1);
            continue;
        }
        const DecodeEntry lengthCode = kLengthTable[in.peek(kLongestLengthCode)];
        in.skip(lengthCode.length);
        const unsigned length = kLengthBase[lengthCode.symbol] + in.take(kLengthExtra[lengthCode.symbol]);
        if (in.overran())
            return std::nullopt;
        if (length == kEndMarker)
            break;
        const DecodeEntry distanceCode = kDistanceTable[in.peek(kLongestDistanceCode)];
        in.skip(distanceCode.length);
        const unsigned lowBits = length == kShortestRepetition ? 2 : dictionaryBits;
        const std::size_t distance = ((std::size_t{distanceCode.symbol} << lowBits) | in.take(lowBits)) + 1;
        if (in.overran() || distance > out.size() || !out.reserve(length))
            return std::nullopt;
        std::uint8_t* to = out.end();
        const std::uint8_t* from = to - distance;
        if (distance >= length) {
            std::memcpy(to, from, length);
        } else {
            for (unsigned i = 0; i < length; ++i)
                to[i] = from[i];
        }
        out.grow(length);
    }
    if (streamSize != nullptr)
        *streamSize = 2 + in.bytesUsed();
    return out.take();
}

std::vector<std::uint8_t> implodeDcl(std::span<const std::uint8_t> bytes, DclDictionary dictionary)
{
    const unsigned dictionaryBits = static_cast<unsigned>(dictionary);
    const std::size_t window = std::size_t{64} << dictionaryBits;

    std::vector<std::uint8_t> stream;
    stream.reserve(bytes.size() / 4 + 16);
    stream.push_back(kBinaryMode);
    stream.push_back(static_cast<std::uint8_t>(dictionary));
    BitWriter out(stream);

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
    const auto chainOf = [chainBits, chainPerPair](const std::uint8_t* at) {
        const std::uint32_t pair = at[0] | (std::uint32_t{at[1]} << 8);
        return chainPerPair ? pair : (pair * 0x9E3779B1u) >> (32 - chainBits);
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
    std::copy(bytes.begin(), bytes.end(), padded.begin());
    for (std::size_t p = std::max(size, kGameBlock); p < padded.size(); ++p)
        padded[p] = padded[p - kGameBlock];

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
        for (; from != kEnd && from + 2 <= at; from = following[from]) {
            const std::uint8_t* const there = padded.data() + from;
            if (!chainPerPair && (there[0] != here[0] || there[1] != here[1]))
                continue;
            if (best.length > 2 && there[best.length - 1] != here[best.length - 1])
                continue;
            const unsigned length = commonLength(there, here);
            const std::size_t distance = at - from;
            if (length >= best.length && (length > kShortestRepetition || distance <= kShortRepetitionReach)) {
                best = {length, distance};
                if (length == kLongestRepetition)
                    break;
            }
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
