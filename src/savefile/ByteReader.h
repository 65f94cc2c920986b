#pragma once
// Bounds-checked little-endian reader over the file image.
//
// Every read checks that its whole span fits before the image's end. A failed read
// returns zero, leaves the position where it was and records the first failure, so a
// run of fields is checked once with ok(). Bulk reads check count x size against the
// bytes that remain before anything is allocated.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace marrow {

using Image = std::span<const std::uint8_t>;

class ByteReader {
public:
    ByteReader(Image image, std::size_t offset) noexcept;

    [[nodiscard]] std::uint8_t u8();
    [[nodiscard]] std::uint16_t u16();
    [[nodiscard]] std::uint32_t u32();
    [[nodiscard]] std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    // True when count elements of elementSize bytes lie between the position and the end.
    [[nodiscard]] bool fits(std::size_t count, std::size_t elementSize) const noexcept;
    [[nodiscard]] bool fits(std::size_t bytes) const noexcept { return fits(bytes, 1); }

    // Bulk reads into a container: replaced by count elements, or left empty on failure.
    void bytes(std::vector<std::uint8_t>& out, std::size_t count);
    void words16(std::vector<std::uint16_t>& out, std::size_t count);
    void words32(std::vector<std::uint32_t>& out, std::size_t count);

    void skip(std::size_t count);
    // The next count elements of elementSize bytes as a view of the image, moving past
    // them; empty (and the reader failed) when they do not fit.
    [[nodiscard]] std::span<const std::uint8_t> view(std::size_t count, std::size_t elementSize);

    // A view of the next count bytes without moving; empty when they do not fit.
    [[nodiscard]] std::span<const std::uint8_t> peek(std::size_t count) const noexcept;

    [[nodiscard]] bool ok() const noexcept { return !failed_; }
    [[nodiscard]] std::size_t offset() const noexcept { return offset_; }
    [[nodiscard]] std::size_t remaining() const noexcept { return image_.size() - offset_; }
    [[nodiscard]] Image image() const noexcept { return image_; }
    // Names the offset and the range of the first failed read; empty while ok().
    [[nodiscard]] std::string errorText() const;

private:
    bool take(std::size_t count, std::size_t elementSize);

    Image image_;
    std::size_t offset_;
    bool failed_ = false;
    std::size_t failedOffset_ = 0;
    std::size_t failedBytes_ = 0;
};

} // namespace marrow
