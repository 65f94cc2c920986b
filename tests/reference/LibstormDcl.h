#pragma once
// libstorm's DCL coder behind the same calls as the core's own codec, for tests and
// measurements only: the reference that the core's codec is compared with.

#include "savefile/DclCodec.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace marrow::libstorm {

// As explodeDcl.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> explode(std::span<const std::uint8_t> stream,
                                                              std::size_t maxOutput, std::size_t* streamSize = nullptr);
// As implodeDcl.
[[nodiscard]] std::vector<std::uint8_t> implode(std::span<const std::uint8_t> bytes,
                                                DclDictionary dictionary = DclDictionary::Size4096);

} // namespace marrow::libstorm
