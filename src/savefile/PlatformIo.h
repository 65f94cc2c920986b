#pragma once
// The few operating-system calls that make reading a large save cheap, behind one small
// interface. Where the system lacks them (the browser build among others) the portable
// fallback does the same work the ordinary way.

#include <cstddef>
#include <cstdint>

namespace marrow::platform {

// Memory for a whole file image. On Linux a large block is aligned to huge pages, asked
// for them and populated in one call: filling fresh memory otherwise costs one page
// fault per 4 KiB, and on virtual machines those faults cost more than reading the file.
// Elsewhere the bytes come from the heap. The bytes start undefined either way.
class ImageBuffer {
public:
    ImageBuffer() noexcept = default;
    // Throws std::bad_alloc.
    explicit ImageBuffer(std::size_t size);
    ~ImageBuffer();
    ImageBuffer(ImageBuffer&& other) noexcept;
    ImageBuffer& operator=(ImageBuffer&& other) noexcept;
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    [[nodiscard]] std::uint8_t* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] explicit operator bool() const noexcept { return data_ != nullptr; }
    void reset() noexcept;

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // bytes of the mapping behind data_; 0 for heap memory
};

} // namespace marrow::platform
