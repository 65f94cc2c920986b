#pragma once
// A change to bytes of a kept image, recorded so that it can be taken back exactly.
// Only the bits that changed are recorded: two patches of the same byte that change
// other bits (two victory conditions in one flags word) can be taken back in any order.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace marrow {

struct BytePatch {
    std::size_t offset = 0;
    std::uint8_t before = 0;
    std::uint8_t after = 0;

    [[nodiscard]] std::uint8_t changedBits() const noexcept { return before ^ after; }
};

using BytePatches = std::vector<BytePatch>;

// Records the bytes that differ between old and new at offset; nothing for equal bytes.
inline void recordPatch(BytePatches& patches, std::size_t offset, std::span<const std::uint8_t> old,
                        std::span<const std::uint8_t> fresh)
{
    for (std::size_t i = 0; i < old.size() && i < fresh.size(); ++i) {
        if (old[i] != fresh[i])
            patches.push_back({offset + i, old[i], fresh[i]});
    }
}

// Sets the changed bits of each patch to their state after (forward) or before it.
// Patches outside the image are skipped: an image never shrinks under its patches, but
// a stray offset must not write past it.
inline void applyPatches(std::span<std::uint8_t> image, const BytePatches& patches, bool forward) noexcept
{
    const auto set = [image, forward](const BytePatch& patch) {
        if (patch.offset >= image.size())
            return;
        std::uint8_t& byte = image[patch.offset];
        const std::uint8_t bits = patch.changedBits();
        byte = static_cast<std::uint8_t>((byte & ~bits) | ((forward ? patch.after : patch.before) & bits));
    };
    if (forward) {
        for (const BytePatch& patch : patches)
            set(patch);
    } else {
        for (auto it = patches.rbegin(); it != patches.rend(); ++it)
            set(*it);
    }
}

// A value to store in an image: width bytes (1, 2 or 4), little-endian, at a file offset.
struct ImageStore {
    std::size_t at = 0;
    std::uint8_t width = 4;
    std::uint32_t value = 0;
};

// Stores each value in turn and records the bytes that changed. Stores outside the image
// are skipped, like patches. The patches are reserved first: nothing fails halfway.
inline BytePatches storeAll(std::span<std::uint8_t> image, const std::vector<ImageStore>& stores)
{
    BytePatches patches;
    std::size_t bytes = 0;
    for (const ImageStore& store : stores)
        bytes += store.width;
    patches.reserve(bytes);
    for (const ImageStore& store : stores) {
        if (store.width > 4 || store.at > image.size() || store.width > image.size() - store.at)
            continue;
        for (std::size_t i = 0; i < store.width; ++i) {
            const auto fresh = static_cast<std::uint8_t>(store.value >> (8 * i));
            std::uint8_t& byte = image[store.at + i];
            if (byte != fresh) {
                patches.push_back({store.at + i, byte, fresh});
                byte = fresh;
            }
        }
    }
    return patches;
}

} // namespace marrow
