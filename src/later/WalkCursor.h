#pragma once
// A cursor for walking a later-generation file piece by piece. Every step checks that
// its bytes lie before the end; a step that does not fit, or a piece that is not what the
// layout expects, stops the walk with the offset and what was expected there.

#include "savefile/ByteOrder.h"
#include "savefile/Tags.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace marrow::later {

struct WalkStopped {
    std::size_t offset = 0;
    std::string what;

    [[nodiscard]] std::string describe() const
    {
        return "at byte " + std::to_string(offset) + ": " + what;
    }
};

// Four printable ASCII characters, as every tag of the format is.
[[nodiscard]] constexpr bool isTagText(std::uint32_t word) noexcept
{
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<std::uint8_t>(word >> (8 * i));
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

[[nodiscard]] inline std::string tagText(std::uint32_t word)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<char>(word >> (8 * i));
        text += (c >= 0x20 && c <= 0x7E) ? c : '?';
    }
    return text;
}

class WalkCursor {
public:
    explicit WalkCursor(std::span<const std::uint8_t> bytes, std::size_t offset = 0) noexcept
        : bytes_(bytes), offset_(offset) {}

    [[nodiscard]] std::size_t offset() const noexcept { return offset_; }
    [[nodiscard]] std::size_t remaining() const noexcept { return bytes_.size() - offset_; }
    [[nodiscard]] bool atEnd() const noexcept { return offset_ >= bytes_.size(); }

    [[noreturn]] void stop(std::string what) const { throw WalkStopped{offset_, std::move(what)}; }
    [[noreturn]] static void stopAt(std::size_t offset, std::string what) { throw WalkStopped{offset, std::move(what)}; }

    // Stops unless count elements of size bytes remain; the product cannot overflow.
    void require(std::uint64_t count, std::uint64_t size, const char* what) const
    {
        if (size != 0 && count > remaining() / size)
            stop(std::string("the file ends inside ") + what);
    }
    void skip(std::uint64_t count, std::uint64_t size, const char* what)
    {
        require(count, size, what);
        offset_ += static_cast<std::size_t>(count * size);
    }
    [[nodiscard]] std::span<const std::uint8_t> bytes(std::uint64_t count, const char* what = "a record")
    {
        require(count, 1, what);
        const auto view = bytes_.subspan(offset_, static_cast<std::size_t>(count));
        offset_ += static_cast<std::size_t>(count);
        return view;
    }
    [[nodiscard]] std::uint32_t u32(const char* what)
    {
        require(1, 4, what);
        const std::uint32_t value = le::load32(bytes_.data() + offset_);
        offset_ += 4;
        return value;
    }
    [[nodiscard]] std::int32_t i32(const char* what) { return static_cast<std::int32_t>(u32(what)); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_;
};

} // namespace marrow::later
