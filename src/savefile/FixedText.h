#pragma once
// Text in a fixed-size field of a record: it ends at its first zero byte, or with the
// field when it fills it, or with the bytes given when they end first.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace marrow {

[[nodiscard]] inline std::string fixedText(std::span<const std::uint8_t> bytes, std::size_t fieldSize)
{
    const auto field = bytes.first(std::min(bytes.size(), fieldSize));
    return std::string(field.begin(), std::find(field.begin(), field.end(), std::uint8_t{0}));
}

} // namespace marrow
