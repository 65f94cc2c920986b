#pragma once
// Masks with one bit per player slot (bit p for slot p), as GAME's technology masks and
// the masks of some TILE sections hold them.

#include <cstdint>

namespace marrow {

// Exchanges bits a and b (0..31) when exactly one of them is set; other masks, and slots
// outside 0..31, are left alone.
[[nodiscard]] constexpr std::uint32_t exchangeSlotBits(std::uint32_t mask, int a, int b) noexcept
{
    if (a < 0 || a > 31 || b < 0 || b > 31)
        return mask;
    const std::uint32_t bitA = (mask >> a) & 1u;
    const std::uint32_t bitB = (mask >> b) & 1u;
    if (bitA == bitB)
        return mask;
    return mask ^ ((1u << a) | (1u << b));
}

} // namespace marrow
