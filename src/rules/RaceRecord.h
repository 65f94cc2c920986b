#pragma once
// The name inside one RACE record's data, the same in the rules of both generations:
//
//   0         4       count A, then A x 24 bytes
//   4+24A     4       count B, then B x 32 bytes
//   ..        128     leader, title and other texts
//   136+24A+32B  40   the name, zero-terminated unless it fills the field

#include <cstdint>
#include <span>
#include <string>

namespace marrow {

// A name whose start lies outside the record (inner counts that point past its end) is
// empty; a name without a NUL ends with its 40-byte field, or with the record when that
// ends first.
[[nodiscard]] std::string raceNameInRecord(std::span<const std::uint8_t> record);

} // namespace marrow
