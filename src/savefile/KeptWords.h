#pragma once
// Arrays of 32-bit little-endian words that records carry as they were read: a view of
// them in the kept file image, or an array of the record's own when they were read from
// a buffer nobody keeps, or once one of them changes (copy on write). A large save holds
// thousands of such arrays; a view costs nothing beyond the image.

#include "ByteOrder.h"
#include "ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace marrow {

class KeptWords {
public:
    KeptWords() noexcept = default;
    // Words of the holder's own.
    KeptWords(std::initializer_list<std::uint32_t> words);
    KeptWords(const KeptWords& other);
    KeptWords& operator=(const KeptWords& other);
    KeptWords(KeptWords&&) noexcept = default;
    KeptWords& operator=(KeptWords&&) noexcept = default;
    ~KeptWords() = default;

    // Reads count words at the reader's position and moves past them, viewing them when
    // the reader's image is kept (view), copying them otherwise. When they do not fit,
    // the reader fails as for any read and the words are empty.
    [[nodiscard]] static KeptWords read(ByteReader& reader, std::size_t count, bool view);

    [[nodiscard]] std::size_t size() const noexcept { return count_; }
    [[nodiscard]] bool empty() const noexcept { return count_ == 0; }
    [[nodiscard]] std::uint32_t operator[](std::size_t i) const noexcept { return le::load32(bytes_ + 4 * i); }
    // The words as the file stores them.
    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return {bytes_, 4 * count_}; }
    [[nodiscard]] bool viewsImage() const noexcept { return bytes_ != nullptr && !owned_; }
    // Changes one word, copying the words first unless they are the holder's own.
    void set(std::size_t i, std::uint32_t value);
    void clear() noexcept;

    friend bool operator==(const KeptWords& a, const std::vector<std::uint32_t>& b) noexcept;

private:
    void own(std::span<const std::uint8_t> bytes);

    std::unique_ptr<std::uint8_t[]> owned_;
    const std::uint8_t* bytes_ = nullptr;
    std::size_t count_ = 0;
};

} // namespace marrow
