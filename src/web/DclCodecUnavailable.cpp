// The page's stand-in for the compressed-stream codec until one exists without
// libstorm: compressed files are recognised, never expanded, and the page refuses them
// with its own message before the document sees them.
#include "savefile/DclCodec.h"

#include <stdexcept>

namespace marrow {

bool isDclStream(std::span<const std::uint8_t> bytes) noexcept
{
    return bytes.size() >= 2 && bytes[0] == 0 && bytes[1] >= static_cast<std::uint8_t>(DclDictionary::Size1024)
        && bytes[1] <= static_cast<std::uint8_t>(DclDictionary::Size4096);
}

std::size_t dclOutputLimit(std::size_t compressedSize, std::size_t maxOutput) noexcept
{
    return compressedSize > maxOutput / kDclMaxExpansion ? maxOutput : compressedSize * kDclMaxExpansion;
}

std::optional<std::vector<std::uint8_t>> explodeDcl(std::span<const std::uint8_t>, std::size_t, std::size_t*)
{
    return std::nullopt;
}

std::vector<std::uint8_t> implodeDcl(std::span<const std::uint8_t>, DclDictionary)
{
    throw std::runtime_error("compressed saves cannot be written here");
}

} // namespace marrow
