#include "Output.h"

#include "ByteOrder.h"

#include <array>
#include <cstring>

namespace marrow {

void Output::writeU16(std::uint16_t value)
{
    std::array<std::uint8_t, 2> b{};
    le::store16(b.data(), value);
    write(b);
}

void Output::writeU32(std::uint32_t value)
{
    std::array<std::uint8_t, 4> b{};
    le::store32(b.data(), value);
    write(b);
}

void Output::writeWords16(std::span<const std::uint16_t> values)
{
    // Chunked so that a long array is a few writes, not one per element. Left unfilled:
    // only what is stored is written, and most arrays are a few words long.
    std::array<std::uint8_t, 4096> chunk;
    std::size_t used = 0;
    for (const auto v : values) {
        le::store16(chunk.data() + used, v);
        used += 2;
        if (used == chunk.size()) {
            write(chunk);
            used = 0;
        }
    }
    if (used != 0)
        write(std::span(chunk.data(), used));
}

void Output::writeWords32(std::span<const std::uint32_t> values)
{
    std::array<std::uint8_t, 4096> chunk;  // as above
    std::size_t used = 0;
    for (const auto v : values) {
        le::store32(chunk.data() + used, v);
        used += 4;
        if (used == chunk.size()) {
            write(chunk);
            used = 0;
        }
    }
    if (used != 0)
        write(std::span(chunk.data(), used));
}

void MemoryOutput::write(std::span<const std::uint8_t> data)
{
    // memcpy, not an insert by element, which the address sanitizer copies a byte at a time.
    if (data.empty())
        return;
    const std::size_t used = bytes.size();
    bytes.resize(used + data.size());
    std::memcpy(bytes.data() + used, data.data(), data.size());
}

} // namespace marrow
