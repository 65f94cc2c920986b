/*
 * Holds a record's bytes either as a pointer into memory kept elsewhere or in an array of its own;
 * KeptWords puts 32-bit words on top. bytes_ points at the current bytes in both cases, and owned_
 * is set once they are the holder's own. A view needs its image to outlive it.
 */
#include "KeptBytes.h"

#include "ForOverwrite.h"

#include <cstring>

namespace marrow {

KeptBytes::KeptBytes(const KeptBytes& other)
    : bytes_(other.bytes_)
    , size_(other.size_)
{
    // A copy of a view shares the image; owned bytes are copied, as the other holder frees its
    // array.
    if (other.owned_)
        own(other.span());
}

KeptBytes& KeptBytes::operator=(const KeptBytes& other)
{
    // The copy is made before anything here changes, so a failed allocation leaves the old bytes
    // in place.
    if (this != &other)
        *this = KeptBytes(other);
    return *this;
}

KeptBytes KeptBytes::of(std::span<const std::uint8_t> bytes, bool view)
{
    KeptBytes kept;
    kept.size_ = bytes.size();
    if (view)
        kept.bytes_ = bytes.data();
    else
        kept.own(bytes);
    return kept;
}

KeptBytes KeptBytes::read(ByteReader& reader, std::size_t count, std::size_t elementSize, bool view)
{
    const auto bytes = reader.view(count, elementSize);
    return reader.ok() ? of(bytes, view) : KeptBytes();
}

// Sets bytes_ but not size_, which the callers have already set.
void KeptBytes::own(std::span<const std::uint8_t> bytes)
{
    // Never empty, so that bytes of the holder's own always have an address.
    auto copy = makeUniqueForOverwrite<std::uint8_t>(std::max<std::size_t>(bytes.size(), 1));
    if (!bytes.empty())
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    owned_ = std::move(copy);
    bytes_ = owned_.get();
}

std::span<std::uint8_t> KeptBytes::mutableBytes()
{
    if (!owned_)
        own(span());
    return {owned_.get(), size_};
}

void KeptBytes::clear() noexcept
{
    owned_.reset();
    bytes_ = nullptr;
    size_ = 0;
}

KeptWords::KeptWords(std::initializer_list<std::uint32_t> words)
{
    // The words 1 and 2 become the bytes 01 00 00 00 02 00 00 00.
    std::vector<std::uint8_t> bytes(4 * words.size());
    std::size_t i = 0;
    for (const std::uint32_t word : words)
        le::store32(bytes.data() + 4 * i++, word);
    bytes_ = KeptBytes::of(bytes, false);
}

void KeptWords::set(std::size_t i, std::uint32_t value)
{
    // Checked first, so that an index past the end causes no copy.
    if (i < size())
        le::store32(bytes_.mutableBytes().data() + 4 * i, value);
}

bool operator==(const KeptWords& a, const std::vector<std::uint32_t>& b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace marrow
