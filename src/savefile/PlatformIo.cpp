#include "PlatformIo.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace marrow::platform {

namespace {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Smaller blocks gain nothing from a mapping of their own.
constexpr std::size_t kMapAtLeast = kHugePage;
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it and fault as usual
#endif

// Maps size bytes at a huge-page boundary; nullptr when the system refuses. The mapping
// ends at the page after the last byte: whole huge pages get huge pages, the rest small
// ones, so that a file just above a multiple of 2 MiB costs no memory beyond its size.
std::uint8_t* mapAligned(std::size_t size, std::size_t& mapped) noexcept
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    if (page == 0 || (page & (page - 1)) != 0 || size > SIZE_MAX - 2 * kHugePage)
        return nullptr;
    const std::size_t length = (size + page - 1) & ~(page - 1);
    void* const raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t(kHugePage) - 1);
    if (aligned != start)
        ::munmap(raw, aligned - start);
    const std::uintptr_t tail = start + length + kHugePage - (aligned + length);
    if (tail != 0)
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    auto* const data = reinterpret_cast<std::uint8_t*>(aligned);
    (void)::madvise(data, length, MADV_HUGEPAGE);
    // One call faults the whole block in; the read that follows then copies into it
    // without faulting. A refusal (an old kernel) leaves the faults to the read.
    (void)::madvise(data, length, MADV_POPULATE_WRITE);
    mapped = length;
    return data;
}
#endif

} // namespace

ImageBuffer::ImageBuffer(std::size_t size)
    : size_(size)
{
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    if (size >= kMapAtLeast) {
        data_ = mapAligned(size, mapped_);
        if (data_ != nullptr)
            return;
    }
#endif
    // Default-initialised: no zero-fill pass that the read would overwrite anyway.
    data_ = std::allocator<std::uint8_t>().allocate(size == 0 ? 1 : size);
}

ImageBuffer::~ImageBuffer()
{
    reset();
}

ImageBuffer::ImageBuffer(ImageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
    , mapped_(std::exchange(other.mapped_, 0))
{
}

ImageBuffer& ImageBuffer::operator=(ImageBuffer&& other) noexcept
{
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void ImageBuffer::reset() noexcept
{
    if (data_ == nullptr)
        return;
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    if (mapped_ != 0)
        ::munmap(data_, mapped_);
    else
#endif
        std::allocator<std::uint8_t>().deallocate(data_, size_ == 0 ? 1 : size_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

} // namespace marrow::platform
