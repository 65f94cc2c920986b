#pragma once
// The name inside one RACE record's data, the same in the rules of both generations:
//
//   0         4       count A, then A x 24 bytes
//   4+24A     4       count B, then B x 32 bytes
//   ..        128     leader, title and other texts
//   136+24A+32B  ..   the name
//
// The generations differ in where a name ends: the early one reads it as a NUL-terminated
// text, which runs on to the end of its record; the later one keeps it in a 40-byte field,
// NUL-terminated unless it fills the field.

#include <cstdint>
#include <span>
#include <string>

namespace marrow {

enum class RaceNameEnd {
    NulOrRecordEnd,  // the early generation's rules
    Field40,         // the later generation's
};

// A name whose start lies outside the record (inner counts that point past its end) is
// empty; a name never runs past its record.
[[nodiscard]] std::string raceNameInRecord(std::span<const std::uint8_t> record, RaceNameEnd end);

} // namespace marrow
