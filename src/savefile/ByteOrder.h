#pragma once
// The one place where little-endian integers are taken out of and put into bytes.
// Every record body, array and header goes through these helpers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace marrow::le {

[[nodiscard]] constexpr std::uint16_t load16(const std::uint8_t* p) noexcept
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

[[nodiscard]] constexpr std::uint32_t load32(const std::uint8_t* p) noexcept
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
        | (std::uint32_t(p[3]) << 24);
}

constexpr void store16(std::uint8_t* p, std::uint16_t v) noexcept
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr void store32(std::uint8_t* p, std::uint32_t v) noexcept
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Field access inside a body: nothing outside the span is ever touched.
[[nodiscard]] constexpr std::optional<std::uint32_t> read32(std::span<const std::uint8_t> body,
                                                            std::size_t offset) noexcept
{
    if (offset > body.size() || body.size() - offset < 4)
        return std::nullopt;
    return load32(body.data() + offset);
}

[[nodiscard]] constexpr bool write32(std::span<std::uint8_t> body, std::size_t offset,
                                     std::uint32_t value) noexcept
{
    if (offset > body.size() || body.size() - offset < 4)
        return false;
    store32(body.data() + offset, value);
    return true;
}

// Reads a field that may be absent, giving 0 when the body is too short.
[[nodiscard]] constexpr std::uint32_t read32Or0(std::span<const std::uint8_t> body,
                                                std::size_t offset) noexcept
{
    return read32(body, offset).value_or(0);
}

} // namespace marrow::le
