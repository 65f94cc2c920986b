#include "DclCodec.h"

#include "DclFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace marrow {

namespace {

using namespace dcl;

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

// Output that grows geometrically but never past the limit. Its room is reserved, and
// filled a step at a time as it is written: a damaged stream often stops long before it
// has used what it was given, and room never written is then never touched.
class ExpandedBytes {
public:
    explicit ExpandedBytes(std::size_t limit, std::size_t expected) : limit_(limit)
    {
        bytes_.reserve(std::min(limit, expected));
    }
    // Room for n more bytes; false when that would pass the limit.
    bool reserve(std::size_t n)
    {
        if (n <= bytes_.size() - size_)
            return true;
        if (n > limit_ - size_)
            return false;
        if (n > bytes_.capacity() - size_) {
            const std::size_t doubled = bytes_.capacity() > limit_ / 2 ? limit_ : 2 * bytes_.capacity();
            bytes_.reserve(std::max(size_ + n, doubled));
        }
        constexpr std::size_t kFillStep = 64 * 1024;
        bytes_.resize(std::max(size_ + n, std::min(bytes_.capacity(), bytes_.size() + kFillStep)));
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

} // namespace marrow
