#pragma once
// Reads a whole file into one buffer: the file image of a save, or the default rules
// file. Refuses anything but a regular file, and a file larger than a signed 32-bit
// count can address, before allocating for it. A file that holds a compressed stream,
// as the game stores some, is expanded, so callers see the same bytes either way.

#include "DclCodec.h"
#include "PlatformIo.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace marrow {

inline constexpr std::uint64_t kMaxImageSize = 0x7FFFFFFF;

struct FileImage {
    // The bytes as read, in memory that is cheap to fill (see PlatformIo.h).
    platform::ImageBuffer read;
    std::size_t readSize = 0;
    // The expanded bytes of a compressed file (then `read` is released).
    std::vector<std::uint8_t> bytes;
    bool compressed = false;  // the file held a compressed stream that was expanded
    DclDictionary dictionary = DclDictionary::Size4096;  // that stream's, to write it back alike
    std::size_t trailingBytes = 0;  // bytes of the file after the end of that stream
    std::vector<std::uint8_t> trailing;  // those bytes, kept to be written after a new stream

    // The image, whichever form holds it.
    [[nodiscard]] std::span<const std::uint8_t> view() const noexcept
    {
        return read ? std::span<const std::uint8_t>(read.data(), readSize) : std::span<const std::uint8_t>(bytes);
    }
    [[nodiscard]] std::span<std::uint8_t> mutableView() noexcept
    {
        return read ? std::span<std::uint8_t>(read.data(), readSize) : std::span<std::uint8_t>(bytes);
    }
};

// Throws FileError (not found, access denied, not a regular file, too large, ...). A
// damaged or oversized compressed stream is returned as read and not marked compressed;
// its first bytes are no valid header, so the caller refuses it as it would any other.
[[nodiscard]] FileImage readFileImage(const std::filesystem::path& path);

// The first `size` bytes of `stored`, as a file held them, made an image the way
// readFileImage makes one: for bytes that are already in memory (the page's). Throws
// std::bad_alloc when a compressed stream cannot be expanded for want of memory.
[[nodiscard]] FileImage imageFromStoredBytes(platform::ImageBuffer stored, std::size_t size);

} // namespace marrow
