#pragma once
// Where records write themselves. A failed write throws FileError with its cause;
// that is the one mechanism for write failures throughout the core.

#include <cstdint>
#include <span>
#include <vector>

namespace marrow {

class Output {
public:
    virtual ~Output() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;

    void writeU8(std::uint8_t value) { write(std::span(&value, 1)); }
    void writeU16(std::uint16_t value);
    void writeU32(std::uint32_t value);
    void writeI32(std::int32_t value) { writeU32(static_cast<std::uint32_t>(value)); }
    void writeWords16(std::span<const std::uint16_t> values);
    void writeWords32(std::span<const std::uint32_t> values);
};

// Collects everything in memory; for tests and for compressing a whole save.
class MemoryOutput final : public Output {
public:
    void write(std::span<const std::uint8_t> bytes) override;
    std::vector<std::uint8_t> bytes;
};

} // namespace marrow
