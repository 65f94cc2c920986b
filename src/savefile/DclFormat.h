#pragma once
// What the expander and the compressor share of the DCL "implode" format: its fixed
// Huffman codes and its limits.
//
// The stream after the two header bytes is read least significant bit first. Each item
// starts with one bit: 0 for a literal, followed in binary mode by the byte's 8 bits;
// 1 for a repetition: a Huffman-coded length (16 codes, some with extra bits), then a
// Huffman-coded distance code (64 codes) giving the distance's upper bits, then its lower
// bits: 2 of them after a length of 2, else as many as the dictionary's header byte says.
// The length 519, which no repetition has, marks the end. The Huffman codes are fixed;
// the method publishes them as bit lengths of a canonical code whose bits are stored
// inverted, first bit first.

#include <array>
#include <cstdint>
#include <utility>

namespace marrow::dcl {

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

} // namespace marrow::dcl
