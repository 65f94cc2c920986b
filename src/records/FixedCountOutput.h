#pragma once
// Writes an array at exactly the element count that the file layout calls for: the
// values held, cut or zero-filled to that count, so that what a record writes always
// matches what its Load will read back with the same counts.

#include "savefile/KeptBytes.h"
#include "savefile/Output.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace marrow::detail {

inline void writeZeros(Output& out, std::size_t bytes)
{
    static constexpr std::array<std::uint8_t, 4096> kZeros{};
    while (bytes > 0) {
        const std::size_t n = std::min(bytes, kZeros.size());
        out.write(std::span(kZeros.data(), n));
        bytes -= n;
    }
}

// A count of 0 or less writes nothing.
inline std::size_t elementCount(std::int64_t count)
{
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

inline void writeBytesExactly(Output& out, std::span<const std::uint8_t> values, std::int64_t count)
{
    const std::size_t n = elementCount(count);
    const std::size_t held = std::min(n, values.size());
    out.write(values.first(held));
    writeZeros(out, n - held);
}

inline void writeWords16Exactly(Output& out, std::span<const std::uint16_t> values, std::int64_t count)
{
    const std::size_t n = elementCount(count);
    const std::size_t held = std::min(n, values.size());
    out.writeWords16(values.first(held));
    writeZeros(out, 2 * (n - held));
}

inline void writeWords32Exactly(Output& out, std::span<const std::uint32_t> values, std::int64_t count)
{
    const std::size_t n = elementCount(count);
    const std::size_t held = std::min(n, values.size());
    out.writeWords32(values.first(held));
    writeZeros(out, 4 * (n - held));
}

inline void writeWords32Exactly(Output& out, const KeptWords& words, std::int64_t count)
{
    // The words as stored are little-endian bytes already.
    writeBytesExactly(out, words.bytes(), 4 * std::max<std::int64_t>(count, 0));
}

} // namespace marrow::detail
