#pragma once
// The bytes of one record in a later save's image, and where they start in the file.
// Every read is checked against the record: a field that does not fit reads as 0 (or as
// the fallback given), so a view never reads outside its record, whatever the file says.
// Edits go through LaterSave, which takes a field's place in the file from the view.

#include "savefile/ByteOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace marrow::later {

class RecordBytes {
public:
    RecordBytes() = default;
    RecordBytes(std::span<const std::uint8_t> image, std::size_t at, std::size_t size) noexcept
    {
        if (at <= image.size())
            bytes_ = image.subspan(at, std::min(size, image.size() - at));
        at_ = at;
    }
    // The body of a plain section at `at`: its length is the word before it.
    [[nodiscard]] static RecordBytes section(std::span<const std::uint8_t> image, std::size_t at) noexcept
    {
        if (at < 4 || at > image.size())
            return {};
        return {image, at, le::load32(image.data() + at - 4)};
    }

    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
    [[nodiscard]] std::size_t size() const noexcept { return bytes_.size(); }
    [[nodiscard]] std::size_t fileOffset() const noexcept { return at_; }
    [[nodiscard]] bool holds(std::size_t offset, std::size_t width) const noexcept
    {
        return offset <= bytes_.size() && width <= bytes_.size() - offset;
    }

    [[nodiscard]] std::uint32_t u32(std::size_t offset, std::uint32_t fallback = 0) const noexcept
    {
        return holds(offset, 4) ? le::load32(bytes_.data() + offset) : fallback;
    }
    [[nodiscard]] std::int32_t i32(std::size_t offset, std::int32_t fallback = 0) const noexcept
    {
        return static_cast<std::int32_t>(u32(offset, static_cast<std::uint32_t>(fallback)));
    }
    [[nodiscard]] std::uint16_t u16(std::size_t offset) const noexcept
    {
        return holds(offset, 2) ? le::load16(bytes_.data() + offset) : 0;
    }
    [[nodiscard]] std::int16_t i16(std::size_t offset, std::int16_t fallback = 0) const noexcept
    {
        return holds(offset, 2) ? static_cast<std::int16_t>(le::load16(bytes_.data() + offset)) : fallback;
    }
    [[nodiscard]] std::uint8_t u8(std::size_t offset) const noexcept
    {
        return holds(offset, 1) ? bytes_[offset] : 0;
    }
    [[nodiscard]] bool bit(std::size_t offset, std::size_t index) const noexcept
    {
        return (u8(offset + index / 8) >> (index % 8) & 1u) != 0;
    }
    // Where a field of width bytes lies in the file; none when the record does not hold it.
    [[nodiscard]] std::optional<std::size_t> place(std::size_t offset, std::size_t width = 4) const noexcept
    {
        if (!holds(offset, width))
            return std::nullopt;
        return at_ + offset;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

} // namespace marrow::later
