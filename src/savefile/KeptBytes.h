#pragma once
// Arrays that records carry as they were read: a view of them in the kept file image,
// or an array of the record's own when they were read from a buffer nobody keeps, or
// once they change (copy on write). A large save holds thousands of such arrays; a view
// costs nothing beyond the image.

#include "ByteOrder.h"
#include "ByteReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace marrow {

class KeptBytes {
public:
    KeptBytes() noexcept = default;
    KeptBytes(const KeptBytes& other);
    KeptBytes& operator=(const KeptBytes& other);
    KeptBytes(KeptBytes&&) noexcept = default;
    KeptBytes& operator=(KeptBytes&&) noexcept = default;
    ~KeptBytes() = default;

    // Bytes viewed in a kept image, or copied (view false) out of a passing buffer.
    [[nodiscard]] static KeptBytes of(std::span<const std::uint8_t> bytes, bool view);
    // Reads count elements of elementSize bytes at the reader's position and moves past
    // them. When they do not fit, the reader fails as for any read and nothing is held.
    [[nodiscard]] static KeptBytes read(ByteReader& reader, std::size_t count, std::size_t elementSize, bool view);

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] const std::uint8_t* data() const noexcept { return bytes_; }
    [[nodiscard]] const std::uint8_t* begin() const noexcept { return bytes_; }
    [[nodiscard]] const std::uint8_t* end() const noexcept { return bytes_ + size_; }
    [[nodiscard]] std::uint8_t operator[](std::size_t i) const noexcept { return bytes_[i]; }
    [[nodiscard]] std::span<const std::uint8_t> span() const noexcept { return {bytes_, size_}; }
    [[nodiscard]] bool viewsImage() const noexcept { return bytes_ != nullptr && !owned_; }
    // Writable bytes: copies them first unless they are the holder's own.
    [[nodiscard]] std::span<std::uint8_t> mutableBytes();
    void clear() noexcept;

    friend bool operator==(const KeptBytes& a, std::span<const std::uint8_t> b) noexcept
    {
        return a.size() == b.size() && std::equal(b.begin(), b.end(), a.begin());
    }

private:
    void own(std::span<const std::uint8_t> bytes);

    std::unique_ptr<std::uint8_t[]> owned_;
    const std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
};

// 32-bit little-endian words, held as KeptBytes.
class KeptWords {
public:
    KeptWords() noexcept = default;
    // Words of the holder's own.
    KeptWords(std::initializer_list<std::uint32_t> words);

    [[nodiscard]] static KeptWords read(ByteReader& reader, std::size_t count, bool view)
    {
        KeptWords words;
        words.bytes_ = KeptBytes::read(reader, count, 4, view);
        return words;
    }

    [[nodiscard]] std::size_t size() const noexcept { return bytes_.size() / 4; }
    [[nodiscard]] bool empty() const noexcept { return bytes_.empty(); }
    [[nodiscard]] std::uint32_t operator[](std::size_t i) const noexcept { return le::load32(bytes_.data() + 4 * i); }
    // The words as the file stores them.
    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return bytes_.span(); }
    [[nodiscard]] bool viewsImage() const noexcept { return bytes_.viewsImage(); }
    // Changes one word (none past the end), copying the words first unless they are the
    // holder's own.
    void set(std::size_t i, std::uint32_t value);
    void clear() noexcept { bytes_.clear(); }

    friend bool operator==(const KeptWords& a, const std::vector<std::uint32_t>& b) noexcept;

private:
    KeptBytes bytes_;
};

} // namespace marrow
