#pragma once
// The game stores some files compressed with the PKWARE DCL "implode" method. This is
// the one place that expands and compresses such streams, in memory. Compression makes
// the game's own choices, so a file goes back as the game would have written it.
//
// A stream begins with two header bytes: the literal mode (0 = binary) and the
// dictionary size as a power of two (4, 5, 6 for 1024, 2048, 4096 bytes). Only binary
// streams are recognised; the game writes nothing else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace marrow {

enum class DclDictionary : std::uint8_t { Size1024 = 4, Size2048 = 5, Size4096 = 6 };

// The most a stream can expand: a 518-byte repetition costs at least 22 bits (1024-byte
// dictionary), about 188 to 1. The limit leaves a margin over that.
inline constexpr std::size_t kDclMaxExpansion = 256;

// True when bytes begin with the header of a binary DCL stream.
[[nodiscard]] bool isDclStream(std::span<const std::uint8_t> bytes) noexcept;

// The largest output that a genuine stream of compressedSize bytes can have, capped at
// maxOutput.
[[nodiscard]] std::size_t dclOutputLimit(std::size_t compressedSize, std::size_t maxOutput) noexcept;

// Expands a whole stream. nullopt when the header is not a binary DCL header, the stream
// is damaged or ends before its end marker, or it expands past maxOutput bytes; output
// beyond maxOutput is never held. Throws std::bad_alloc when memory runs out. streamSize,
// when given, receives the bytes up to the end marker; anything after it is not the stream's.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> explodeDcl(std::span<const std::uint8_t> stream,
                                                                 std::size_t maxOutput,
                                                                 std::size_t* streamSize = nullptr);

// Compresses bytes as the game writes them: binary mode, with a 4096-byte dictionary
// unless told otherwise. Throws std::bad_alloc when memory runs out, std::length_error
// for an input of 4 GB or more.
[[nodiscard]] std::vector<std::uint8_t> implodeDcl(std::span<const std::uint8_t> bytes,
                                                   DclDictionary dictionary = DclDictionary::Size4096);

} // namespace marrow
