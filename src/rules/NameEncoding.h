#pragma once
// The code page of a rules block's race names. The game stores them in the code page of
// the Windows that wrote the rules, with no marker, so the code page is guessed from the
// names themselves and the user may choose another for an open document. Decoding is left
// to each face (Qt's decoders, the browser's TextDecoder), which know the web label.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrow {

// The code pages a Windows program of the game's time may have written, in menu order.
enum class NameEncoding { Windows1252, Windows1251, Gbk, Windows1250, ShiftJis, EucKr, Big5 };

inline constexpr std::array<NameEncoding, 7> kNameEncodings = {
    NameEncoding::Windows1252, NameEncoding::Windows1251, NameEncoding::Gbk, NameEncoding::Windows1250,
    NameEncoding::ShiftJis,    NameEncoding::EucKr,       NameEncoding::Big5};

// The encoding's label of the WHATWG Encoding Standard ("windows-1251"), which both Qt's
// and the browser's decoders accept.
[[nodiscard]] std::string_view webLabel(NameEncoding encoding) noexcept;
// The name a menu shows ("Cyrillic (Windows-1251)").
[[nodiscard]] std::string_view menuLabel(NameEncoding encoding) noexcept;
// The encoding whose web label this is, ignoring ASCII case; nullopt for any other text.
[[nodiscard]] std::optional<NameEncoding> nameEncodingFromWebLabel(std::string_view label) noexcept;

// The guess for a set of names:
// - Windows1251 when the names hold at least one byte above 0x7F, every such byte is a
//   Cyrillic letter in Windows-1251, and no word mixes them with ASCII letters (Latin
//   text has its accented letters among plain ones: "Français"; Cyrillic names do not);
// - otherwise Gbk when every name is well-formed GBK, at least one holds a double-byte
//   character, and every double-byte character lies in the range both of whose bytes are
//   0xA1..0xFE (where the Chinese characters of names lie);
// - otherwise Windows1252.
[[nodiscard]] NameEncoding detectNameEncoding(const std::vector<std::string>& names) noexcept;

} // namespace marrow
