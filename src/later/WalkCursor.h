#pragma once
// A cursor for walking a later-generation file piece by piece. Every step checks that
// its bytes lie before the end; a step that does not fit, or a piece that is not what the
// layout expects, stops the walk with a reason: what did not fit, and where.

#include "ReadOnlyReason.h"
#include "savefile/ByteOrder.h"
#include "savefile/Tags.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace marrow::later {

struct WalkStopped {
    ReadOnlyReason reason;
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

// A tag as text for messages: a byte that is not printable ASCII is written as a \xNN
// escape, so that a player can tell "\x00\x1f/n" from "??/n" or from a real question mark.
[[nodiscard]] inline std::string tagText(std::uint32_t word)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<std::uint8_t>(word >> (8 * i));
        if (c >= 0x20 && c <= 0x7E) {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += kHex[c >> 4];
            text += kHex[c & 0xF];
        }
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

    // The file ends inside piece, which starts at the cursor.
    [[noreturn]] void endsInside(std::string piece) const
    {
        throw WalkStopped{{ReadOnlyReason::Kind::FileEnds, offset_, std::move(piece), {}, 0}};
    }
    // Where piece should start at offset stands found.
    [[noreturn]] static void unexpected(std::size_t offset, std::string piece, std::string found)
    {
        throw WalkStopped{{ReadOnlyReason::Kind::UnexpectedContent, offset, std::move(piece), std::move(found), 0}};
    }
    // The field at offset holds a value the layout cannot be followed by.
    [[noreturn]] static void valueNotFollowed(std::size_t offset, std::string field, std::int64_t value)
    {
        throw WalkStopped{{ReadOnlyReason::Kind::ValueNotFollowed, offset, std::move(field), {}, value}};
    }
    [[noreturn]] static void stop(ReadOnlyReason reason) { throw WalkStopped{std::move(reason)}; }

    // Stops unless count elements of size bytes remain; the product cannot overflow.
    void require(std::uint64_t count, std::uint64_t size, const char* what) const
    {
        if (!fits(count, size))
            endsInside(what);
    }
    void skip(std::uint64_t count, std::uint64_t size, const char* what)
    {
        require(count, size, what);
        offset_ += static_cast<std::size_t>(count * size);
    }
    // As skip, for a piece whose name is built only when the walk stops there.
    template <class NamePiece>
    void skipNamed(std::uint64_t count, std::uint64_t size, const NamePiece& piece)
    {
        if (!fits(count, size))
            endsInside(piece());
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
    [[nodiscard]] bool fits(std::uint64_t count, std::uint64_t size) const noexcept
    {
        return size == 0 || count <= remaining() / size;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_;
};

} // namespace marrow::later
