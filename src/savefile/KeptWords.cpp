/*
 * Keeps an array of little-endian words as a view of the reader's memory or as an owned copy,
 * going from the first to the second when set changes a word. bytes_ serves reads in both states,
 * and count_ counts words, not bytes.
 */
#include "KeptWords.h"

#include "ForOverwrite.h"

#include <algorithm>
#include <cstring>

namespace marrow {

KeptWords::KeptWords(std::initializer_list<std::uint32_t> words)
{
    // An empty list still allocates one byte, so bytes_ is not null.
    owned_ = makeUniqueForOverwrite<std::uint8_t>(std::max<std::size_t>(4 * words.size(), 1));
    std::size_t i = 0;
    for (const std::uint32_t word : words)
        le::store32(owned_.get() + 4 * i++, word);
    bytes_ = owned_.get();
    count_ = words.size();
}

KeptWords::KeptWords(const KeptWords& other)
    : bytes_(other.bytes_)
    , count_(other.count_)
{
    // Without this the copy would point into an array that the other holder frees.
    if (other.owned_)
        own(other.bytes());
}

KeptWords& KeptWords::operator=(const KeptWords& other)
{
    if (this != &other)
        *this = KeptWords(other);
    return *this;
}

KeptWords KeptWords::read(ByteReader& reader, std::size_t count, bool view)
{
    KeptWords words;
    const auto bytes = reader.view(count, 4);
    // count_ is still 0 here, so a failed read gives empty words.
    if (!reader.ok())
        return words;
    words.count_ = count;
    if (view)
        words.bytes_ = bytes.data();
    else
        words.own(bytes);
    return words;
}

void KeptWords::own(std::span<const std::uint8_t> bytes)
{
    // Never empty, so that the words of the holder's own always have an address.
    auto copy = makeUniqueForOverwrite<std::uint8_t>(std::max<std::size_t>(bytes.size(), 1));
    if (!bytes.empty())
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    owned_ = std::move(copy);
    bytes_ = owned_.get();
}

void KeptWords::set(std::size_t i, std::uint32_t value)
{
    // Checked before the copy, so an index past the end allocates nothing.
    if (i >= count_)
        return;
    if (!owned_)
        own(bytes());
    // Word 3 lies at bytes 12 to 15.
    le::store32(owned_.get() + 4 * i, value);
}

void KeptWords::clear() noexcept
{
    owned_.reset();
    bytes_ = nullptr;
    count_ = 0;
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
