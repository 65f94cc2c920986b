/*
 * Turns four-character literals into 32-bit constants at compile time, so a tag test is one
 * integer comparison; TagFinder takes the same words apart again, lowest byte first.
 */
#pragma once
// A tag is four ASCII characters in file order, compared as one little-endian word.

#include <cstdint>

namespace marrow {

// The array of five is four characters plus the terminating zero, so a literal of another length
// does not compile. "GAME" (47 41 4D 45 in hex) gives 0x454D4147.
[[nodiscard]] consteval std::uint32_t makeTag(const char (&text)[5])
{
    // Each character goes through uint8_t before widening: where char is signed, a byte from 0x80
    // up would otherwise set the higher bits too.
    return std::uint32_t(std::uint8_t(text[0])) | (std::uint32_t(std::uint8_t(text[1])) << 8)
        | (std::uint32_t(std::uint8_t(text[2])) << 16) | (std::uint32_t(std::uint8_t(text[3])) << 24);
}

namespace tag {
// The space is the fourth byte: 0x20434942.
inline constexpr std::uint32_t BIC_ = makeTag("BIC ");
inline constexpr std::uint32_t BINF = makeTag("BINF");
inline constexpr std::uint32_t BITM = makeTag("BITM");
inline constexpr std::uint32_t CITY = makeTag("CITY");
inline constexpr std::uint32_t CLNY = makeTag("CLNY");
inline constexpr std::uint32_t CNSL = makeTag("CNSL");
inline constexpr std::uint32_t CONT = makeTag("CONT");
inline constexpr std::uint32_t CTZN = makeTag("CTZN");
inline constexpr std::uint32_t CULT = makeTag("CULT");
inline constexpr std::uint32_t ESPN = makeTag("ESPN");
inline constexpr std::uint32_t FAXX = makeTag("FAXX");
inline constexpr std::uint32_t GAME = makeTag("GAME");
inline constexpr std::uint32_t HIST = makeTag("HIST");
inline constexpr std::uint32_t LEAD = makeTag("LEAD");
inline constexpr std::uint32_t PALV = makeTag("PALV");
inline constexpr std::uint32_t POPD = makeTag("POPD");
inline constexpr std::uint32_t RPLE = makeTag("RPLE");
inline constexpr std::uint32_t RPLS = makeTag("RPLS");
inline constexpr std::uint32_t RPLT = makeTag("RPLT");
inline constexpr std::uint32_t TILE = makeTag("TILE");
inline constexpr std::uint32_t TUTR = makeTag("TUTR");
inline constexpr std::uint32_t UNIT = makeTag("UNIT");
inline constexpr std::uint32_t WRLD = makeTag("WRLD");
} // namespace tag

} // namespace marrow
